#!/usr/bin/env bash
# The Debian package that `make package` made, checked as a user and Debian's
# tools see it: its metadata and file list, the files themselves, lintian, and
# an installation into a throwaway root whose brantivo then runs. Run by
# `make test-package` (and so by `make test`), and for the arm64 package by
# `make test-arm64`: a package of another architecture than this machine's
# is checked against the libraries of that architecture installed here as
# multiarch packages, and its program runs under qemu-user.
# Usage: deb_test.sh PACKAGE_BUILD_DIR [ARCHITECTURE]
#   ARCHITECTURE  the package's Debian architecture (default: this machine's)
set -uo pipefail

# shellcheck source=package_checks.sh
source "$(dirname "$0")/package_checks.sh"
build=$(realpath "${1:-$root/build-package}")
host_architecture=$(dpkg --print-architecture)
architecture=${2:-$host_architecture}
deb=$build/brantivo_${version}_${architecture}.deb
if [ ! -f "$deb" ]; then
  echo "FAILED no package $deb"
  exit 1
fi
echo "package: $deb"

# Metadata.
field() { dpkg-deb -f "$deb" "$1"; }
expect "Package" "$(field Package)" brantivo
expect "Version" "$(field Version)" "$version"
expect "Architecture" "$(field Architecture)" "$architecture"
expect "Section" "$(field Section)" utils
expect "Priority" "$(field Priority)" optional
# The project's own address, which packaging/changelog's entries are signed
# with, never one taken from the build machine's commit identity.
maintainer="The Brantivo authors <brantivo@users.noreply.github.com>"
expect "Maintainer" "$(field Maintainer)" "$maintainer"
check "Description has a synopsis and a long description" \
  test "$(field Description | wc -l)" -ge 3
check "Description names the licence" grep -q 'MIT licence' <<<"$(field Description)"
# Depends is what dpkg-shlibdeps finds in the packaged program and in
# loaded_libraries, the build's stand-in for the libraries the program loads
# itself, computed afresh here: each package with the least version its
# library's calls need.
depends=$(field Depends)
echo "Depends: $depends"
depends_names=$(tr -d ' ' <<<"$depends" | tr ',' '\n' | sed 's/(.*//')
# The C++ library is linked into the program; OpenAL Soft's package brings the
# shared one for itself.
for library in libc6 libx11-6 libwayland-client0 libgl1 libglut3.12 libglew2.2 libxkbcommon0 libopenal1; do
  check "Depends names $library" grep -qxF -e "$library" <<<"$depends_names"
done
check "Depends gives libc6 a minimum version" grep -qE '(^|, )libc6 \(>= [0-9.]+\)' <<<"$depends"
dpkg-deb -x "$deb" "$work/unpacked"
program=$work/unpacked/usr/bin/brantivo
computed=$(cd "$build/packaging" && DEB_HOST_ARCH=$architecture dpkg-shlibdeps -O "$program" \
  "$build/packaging/loaded_libraries" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
expect "Depends is dpkg-shlibdeps' answer for the program and what it loads" "$depends" "$computed"
# Every library the program names, to link or to load, comes with a package
# in Depends; ALSA aside, which it only quiets where OpenAL Soft brings it.
multiarch=$(dpkg-architecture -a "$architecture" -qDEB_HOST_MULTIARCH 2>/dev/null)
for soname in $(grep -aoE 'lib[A-Za-z0-9_+-]+\.so\.[0-9.]+' "$program" | sort -u | grep -vx 'libasound\.so\.2'); do
  owner=$(dpkg-query -S "*/$multiarch/$soname" 2>/dev/null | head -1 | sed 's/[:,].*//')
  check "$soname comes with a dependency (${owner:-no package})" grep -qxF -e "${owner:-?}" <<<"$depends_names"
done

# The file list: exactly these files, owned by root, with the usual modes.
expected_files="-rwxr-xr-x root/root ./usr/bin/brantivo
-rwxr-xr-x root/root ./usr/bin/brantivo-key
-rw-r--r-- root/root ./usr/share/applications/brantivo.desktop
-rw-r--r-- root/root ./usr/share/kglobalaccel/brantivo.desktop
$(cd "$root/app/key" && for part in default_key desktops/*.sh; do
  echo "-rw-r--r-- root/root ./usr/share/brantivo/key/${part#desktops/}"
done)
-rw-r--r-- root/root ./usr/share/doc/brantivo/README.md
-rw-r--r-- root/root ./usr/share/doc/brantivo/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/brantivo/copyright
-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/brantivo.svg
-rw-r--r-- root/root ./usr/share/man/man1/brantivo-key.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/brantivo.1.gz
-rw-r--r-- root/root ./usr/share/metainfo/io.github.brantivo.brantivo.metainfo.xml"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort)
expect "file list" "$files" "$(sort <<<"$expected_files")"
check "directories are root's, mode 755" \
  test -z "$(dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")')"
# make install puts the same files in place as the package.
DESTDIR=$work/installed cmake --install "$build" --prefix /usr >/dev/null
expect "make install's files are the package's" "$(cd "$work/installed" && find . -type f | sort)" \
  "$(awk '{ print $3 }' <<<"$files" | sort)"

# The files' contents.
unpacked=$work/unpacked
described=$(file -b "$unpacked/usr/bin/brantivo")
check "the program is stripped" grep -q ', stripped' <<<"$described"
case $architecture in
  amd64) machine=x86-64 ;;
  arm64) machine="ARM aarch64" ;;
  *) machine="(no machine known for $architecture)" ;;
esac
check "the program is a 64-bit ELF program for $machine" grep -q "^ELF 64-bit LSB pie executable, $machine," <<<"$described"
check "README is the project's" cmp -s "$unpacked/usr/share/doc/brantivo/README.md" "$root/README.md"
copyright=$unpacked/usr/share/doc/brantivo/copyright
check "copyright is machine-readable and says MIT" grep -qx 'License: MIT' "$copyright"
# The licence text, each line indented and empty lines as " .".
sed -n '/^License: MIT$/,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//' >"$work/licence"
check "copyright holds LICENSE word for word" cmp -s "$work/licence" "$root/LICENSE"
changelog=$(zcat "$unpacked/usr/share/doc/brantivo/changelog.gz")
check "changelog's newest entry is this version" \
  test "$(head -1 <<<"$changelog")" == "brantivo ($version) unstable; urgency=medium"
expect "changelog's entries are signed with the project's address" \
  "$(sed -n 's/^ -- \(.*>\)  .*/\1/p' <<<"$changelog" | sort -u)" "$maintainer"
desktop=$unpacked/usr/share/applications/brantivo.desktop
check "launcher entry starts brantivo by its full path" grep -qx 'Exec=/usr/bin/brantivo' "$desktop"
check "launcher entry shows the icon" grep -qx 'Icon=brantivo' "$desktop"
check "icon is an SVG image" grep -q '<svg ' "$unpacked/usr/share/icons/hicolor/scalable/apps/brantivo.svg"
# KDE Plasma's default key is the Linux default key, in KDE's names; Plasma
# 5.27 reads it from share/kglobalaccel, where the same entry is.
default_key=$(sed -n '/^[^#]/{p;q;}' "$root/app/key/default_key")
expect "launcher entry gives KDE the default key" "$(sed -n 's/^X-KDE-Shortcuts=//p' "$desktop")" "${default_key/Super/Meta}"
check "the entry for Plasma 5 is the launcher entry" cmp -s "$desktop" "$unpacked/usr/share/kglobalaccel/brantivo.desktop"
expect "launcher entry's action binds the key" \
  "$(sed -n '/^\[Desktop Action bind-key\]/,/^\[/{s/^Name=//p;s/^Exec=//p}' "$desktop" | paste -sd'|')" "Bind a key|/usr/bin/brantivo-key bind"
output=$(desktop-file-validate "$desktop" 2>&1)
expect "desktop-file-validate: exit status" "$?" 0
expect "desktop-file-validate: no findings" "$output" ""

# The AppStream metadata: valid, without warnings, for the launcher entry, with
# this version as its newest release, dated as the changelog's entry.
metainfo=$unpacked/usr/share/metainfo/io.github.brantivo.brantivo.metainfo.xml
echo "appstreamcli $(appstreamcli --version | sed 's/^AppStream version: //'):"
appstreamcli validate --no-net "$metainfo" >"$work/appstream" 2>&1
appstream_status=$?
sed 's/^/  /' "$work/appstream"
expect "appstreamcli validate finds no error or warning: exit status" "$appstream_status" 0
check "appstreamcli validate finds no error or warning: none listed" \
  test -z "$(grep -E '^(E|W):' "$work/appstream")"
check "metadata names the launcher entry" \
  grep -qF '<launchable type="desktop-id">brantivo.desktop</launchable>' "$metainfo"
for license in metadata_license project_license; do
  check "metadata's $license is MIT" grep -qF "<$license>MIT</$license>" "$metainfo"
done
check "metadata has a content rating" grep -qF '<content_rating type="oars-1.1"' "$metainfo"
newest_date=$(date -u -d "$(sed -n '0,/^ -- .*>  \(.*\)$/s//\1/p' <<<"$changelog")" +%F)
expect "metadata's newest release" "$(grep -m1 -o '<release [^>]*>' "$metainfo")" \
  "<release version=\"$version\" date=\"$newest_date\">"
expect "metadata has a release for each changelog entry" "$(grep -c '<release ' "$metainfo")" \
  "$(grep -c '^brantivo (' <<<"$changelog")"

# The manual page renders without a warning and covers every option.
page=$unpacked/usr/share/man/man1/brantivo.1.gz
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
expect "manual page renders without warnings" "$warnings" ""
rendered=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
for option in --help --version -display -geometry -iconic -direct -indirect -gldebug -sync; do
  check "manual page covers $option" grep -qe "^ *$option\b" <<<"$rendered"
done
for section in NAME SYNOPSIS DESCRIPTION KEYS TONES OPTIONS 'EXIT STATUS' 'THE CLIPBOARD AFTER EXIT' \
  ENVIRONMENT FILES; do
  check "manual page has $section" grep -qx "$section" <<<"$rendered"
done

# brantivo-key's page too, with each command.
page=$unpacked/usr/share/man/man1/brantivo-key.1.gz
expect "brantivo-key's manual page renders without warnings" "$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)" ""
rendered=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION COMMANDS DESKTOPS 'EXIT STATUS'; do
  check "brantivo-key's manual page has $section" grep -qx "$section" <<<"$rendered"
done

# lintian, as Debian 12 has it: no errors. Its other findings are shown.
echo "lintian $(lintian --version | sed 's/^Lintian v//'):"
lintian --fail-on error --display-info "$deb" >"$work/lintian" 2>&1
lintian_status=$?
grep -v '^running with root privileges' "$work/lintian" | sed 's/^/  /'
expect "lintian finds no errors: exit status" "$lintian_status" 0

# Installed by dpkg into a throwaway root, against the packages this machine
# has installed (less any brantivo): its dependencies must be met, and its
# program runs from there.
instroot=$work/root
admin=$instroot/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates"
awk -v RS= -v ORS='\n\n' '!/(^|\n)Package: brantivo\n/' /var/lib/dpkg/status >"$admin/status"
# (The architectures this machine's dpkg takes besides its own.)
[ ! -f /var/lib/dpkg/arch ] || cp /var/lib/dpkg/arch "$admin/arch"
# The copied database lists no package's files; dpkg's warnings about that
# are left out of what it prints.
dpkg_here() {
  dpkg --instdir="$instroot" --admindir="$admin" --force-not-root --no-triggers "$@" >"$work/dpkg.out" 2>&1
  local status=$?
  grep -v "^dpkg: warning: files list file for package '.*' missing" "$work/dpkg.out" | sed 's/^/  /'
  return $status
}
check "dpkg installs the package, its dependencies met" dpkg_here --install "$deb"
expect "dpkg's status" "$(dpkg-query --admindir="$admin" -W -f='${Status} ${Version}' brantivo)" \
  "install ok installed $version"
installed=$instroot/usr/bin/brantivo
# A program of another architecture runs under qemu-user, with this
# machine's libraries of that architecture.
emulator=()
[ "$architecture" = "$host_architecture" ] ||
  emulator=("qemu-$(dpkg-architecture -a "$architecture" -qDEB_HOST_GNU_CPU 2>/dev/null)-static" -L /)
output=$(env -u DISPLAY "${emulator[@]}" "$installed" --version 2>"$work/version.err")
status=$?
expect "installed brantivo --version: exit status" "$status" 0
expect "installed brantivo --version: output" "$output" "brantivo $version"
expect "installed brantivo --version: nothing on standard error" "$(cat "$work/version.err")" ""
output=$(env -u DISPLAY "${emulator[@]}" "$installed" --help)
expect "installed brantivo --help: exit status" "$?" 0
expect "installed brantivo --help: first line" "$(head -1 <<<"$output")" "Usage: brantivo [TOOLKIT OPTION]..."
# The key command runs from there and finds its default key and parts.
output=$("$instroot/usr/bin/brantivo-key" --version 2>&1)
expect "installed brantivo-key --version" "$output" "brantivo-key $version"
output=$(env -i HOME="$work" XDG_CURRENT_DESKTOP=sway "$instroot/usr/bin/brantivo-key" show 2>&1)
expect "installed brantivo-key show finds the default key" "$output" \
  "no key starts Brantivo on sway (brantivo-key bind binds $default_key)"
check "dpkg removes the package" dpkg_here --remove brantivo
expect "nothing left after removal" "$(find "$instroot" -path "$admin" -prune -o -type f -print)" ""

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
