#!/usr/bin/env python3
"""The links of the user's README and of docs/: each relative link names a file
or folder of the tree, and its #fragment a heading of that file, as GitHub
makes a heading's anchor. Pages are renamed and headings reworded; a link left
behind is found here rather than by a reader. Links to other sites, and text in
code, are not followed."""

import re
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent

FENCE = re.compile(r"^(```|~~~)")
INDENTED_CODE = re.compile(r"^(    |\t)")
CODE_SPAN = re.compile(r"`[^`]*`")
LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def prose_lines(path):
    """The lines of a Markdown file outside code blocks, with code spans cut."""
    in_fence = False
    previous_blank = True
    for line in path.read_text(encoding="utf-8").splitlines():
        if FENCE.match(line):
            in_fence = not in_fence
            continue
        blank = not line.strip()
        # An indented block starts after a blank line; an indented line
        # that goes on a list item is prose.
        if in_fence or (INDENTED_CODE.match(line) and previous_blank):
            continue
        previous_blank = blank
        yield CODE_SPAN.sub("", line)


def anchors(path):
    """The anchors GitHub gives a file's headings: lower case, punctuation
    dropped, spaces as hyphens, a repeated one numbered."""
    seen = {}
    result = set()
    for line in prose_lines(path):
        heading = HEADING.match(line)
        if not heading:
            continue
        slug = re.sub(r"[^\w\- ]", "", heading.group(1).lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        result.add(slug if count == 0 else f"{slug}-{count}")
    return result


def broken_links(pages):
    """(page, target, why) for each link of the pages that leads nowhere."""
    broken = []
    for page in pages:
        for line in prose_lines(page):
            for target in LINK.findall(line):
                if SCHEME.match(target):
                    continue
                name, _, fragment = target.partition("#")
                linked = (page.parent / name).resolve() if name else page
                if not linked.exists():
                    broken.append((page, target, "no such file"))
                elif fragment and (linked.is_dir() or fragment not in anchors(linked)):
                    broken.append((page, target, "no such heading"))
    return broken


def described(broken):
    return "\n".join(f"{page.relative_to(ROOT)}: {target}: {why}" for page, target, why in broken)


class DocLinks(unittest.TestCase):
    def test_readme_and_docs_links_lead_somewhere(self):
        pages = [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]
        broken = broken_links(pages)
        self.assertEqual(broken, [], "\n" + described(broken))

    def test_a_missing_file_and_a_missing_heading_are_found(self):
        # The fixture links a file and headings that are there, others in
        # code and on other sites, and two that are not there.
        fixture = HERE / "fixture" / "page.md"
        found = {(target, why) for _, target, why in broken_links([fixture])}
        self.assertEqual(found, {("gone.md", "no such file"), ("other.md#no-such-part", "no such heading")})


if __name__ == "__main__":
    unittest.main()
