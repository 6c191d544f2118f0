// The X clipboard's text types (see text_types_x11.hpp).

#include "text_types_x11.hpp"

#include "compound_text.hpp"

#include <X11/Xatom.h>

#include <algorithm>

std::vector<Atom> text_targets_among(const atoms& atom, const std::vector<Atom>& offered)
{
    std::vector<Atom> found;
    for (const Atom type : {atom.text_plain_utf8, atom.compound_text, atom.text, Atom{XA_STRING}}) {
        if (std::find(offered.begin(), offered.end(), type) != offered.end())
            found.push_back(type);
    }
    return found;
}

bool answer_as_text(Display* display, const atoms& atom, property& answer, std::string& text)
{
    const Atom type = answer.type;
    const bool as_it_is =
        type == atom.utf8_string || type == atom.text_plain_utf8 || type == XA_STRING || type == atom.text;
    if (answer.format != 8 || (!as_it_is && type != atom.compound_text))
        return false;
    answer.bytes.resize(std::min(answer.bytes.size(), answer.bytes.find('\0')));
    if (type == atom.compound_text && !compound_text_to_utf8(display, atom.compound_text, answer.bytes))
        return false;
    text = std::move(answer.bytes);
    return true;
}
