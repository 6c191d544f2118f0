#!/usr/bin/env bash
# Cross-builds freeglut, GLEW and OpenAL Soft for 64-bit Windows as static
# libraries, from the upstream tarballs of Debian's source packages, and
# installs them under DEPS_DIR/prefix for cmake/mingw-w64-x86_64.cmake.
# The work is done once: a later run whose pinned versions, patches and build
# files are unchanged finds its stamp and returns at once.
#
# Usage: build-windows-deps.sh [DEPS_DIR]   (default: build-win-deps)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
deps=$(realpath -m "${1:-$root/build-win-deps}")
prefix=$deps/prefix
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=${JOBS:-2}

# Pinned source packages. OpenAL Soft comes from trixie: the mirror no longer
# serves the tarball of bookworm's.
sources=(freeglut=3.4.0-1 glew=2.2.0-4 openal-soft=1:1.24.2-1)
suites=(bookworm trixie)

stamp=$prefix/.stamp
fingerprint=$(cat "$0" "$toolchain" "$root"/scripts/patches/* | sha256sum | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$fingerprint" ]; then
  exit 0
fi

# A private apt configuration that knows only Debian's source indexes: the
# system's own sources stay as they are. The mirror is the one the system
# already uses.
mirror=$({
  sed -n 's/^URIs:[[:space:]]*//p' /etc/apt/sources.list.d/*.sources
  sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]*\).*/\2/p' \
    /etc/apt/sources.list /etc/apt/sources.list.d/*.list
} 2>/dev/null | tr ' ' '\n' | grep -v -e security -e '^$' | head -n 1 || true)
if [ -z "$mirror" ]; then
  echo "build-windows-deps: no Debian mirror found in /etc/apt" >&2
  exit 1
fi

apt_dir=$deps/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
: >"$apt_dir/sources.list"
for suite in "${suites[@]}"; do
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite main" >>"$apt_dir/sources.list"
done
apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o Dir::Etc::SourceParts=/dev/null
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o APT::Sandbox::User=root
)
echo "build-windows-deps: reading Debian's source indexes"
apt-get "${apt_options[@]}" -qq update

# Only each package's upstream tarball is used: Debian's own patches to these
# three concern Linux packaging. apt-helper checks it against the hash in the
# signed source index.
src=$deps/src
mkdir -p "$src"
for package in "${sources[@]}"; do
  read -r uri file _ hash < <(apt-get "${apt_options[@]}" source --print-uris "$package" |
    grep "\.orig\.tar\." | tr -d "'")
  if [ -z "${uri:-}" ]; then
    echo "build-windows-deps: $package is not in the source index" >&2
    exit 1
  fi
  if [ ! -f "$src/$file" ] || ! echo "${hash#SHA256:}  $src/$file" | sha256sum --quiet -c -; then
    /usr/lib/apt/apt-helper "${apt_options[@]}" download-file "$uri" "$src/$file" "$hash"
  fi
done

unpack() { # unpack TARBALL-GLOB DIRECTORY: a fresh tree every build
  rm -rf "${src:?}/$2"
  tar -xf "$src"/$1 -C "$src"
}
unpack 'freeglut_3.4.0.orig.tar.*' freeglut-3.4.0
unpack 'glew_2.2.0.orig.tar.*' glew-2.2.0
unpack 'openal-soft_1.24.2.orig.tar.*' openal-soft-1.24.2
patch -d "$src/openal-soft-1.24.2" -p1 -s <"$root/scripts/patches/openal-soft-cmake-3.25.patch"

rm -rf "$prefix" "$deps/build"
cross=(-G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBRANTIVO_WIN_DEPS="$prefix"
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -Wno-dev)

build() { # build NAME SOURCE-DIR TARGET CMAKE-OPTIONS...
  local name=$1 dir=$2 target=$3
  shift 3
  local log=$deps/build-$name.log
  echo "build-windows-deps: $name (log: $log)"
  if ! {
    cmake -S "$dir" -B "$deps/build/$name" "${cross[@]}" "$@" &&
      cmake --build "$deps/build/$name" --target "$target" -j "$jobs" &&
      cmake --install "$deps/build/$name"
  } >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "build-windows-deps: $name failed" >&2
    exit 1
  fi
}

# As a replacement for GLUT, freeglut installs GL/glut.h and names its library
# libglut.a, which is what FindGLUT looks for.
build freeglut "$src/freeglut-3.4.0" freeglut_static \
  -DFREEGLUT_BUILD_SHARED_LIBS=OFF -DFREEGLUT_BUILD_STATIC_LIBS=ON -DFREEGLUT_BUILD_DEMOS=OFF \
  -DFREEGLUT_REPLACE_GLUT=ON

build glew "$src/glew-2.2.0/build/cmake" glew_s \
  -DBUILD_SHARED_LIBS=OFF -DBUILD_UTILS=OFF

build openal-soft "$src/openal-soft-1.24.2" OpenAL \
  -DLIBTYPE=STATIC -DALSOFT_UTILS=OFF -DALSOFT_EXAMPLES=OFF -DALSOFT_TESTS=OFF \
  -DALSOFT_INSTALL_CONFIG=OFF -DALSOFT_INSTALL_HRTF_DATA=OFF -DALSOFT_INSTALL_AMBDEC_PRESETS=OFF \
  -DALSOFT_INSTALL_EXAMPLES=OFF -DALSOFT_INSTALL_UTILS=OFF -DALSOFT_UPDATE_BUILD_VERSION=OFF

echo "$fingerprint" >"$stamp"
echo "build-windows-deps: installed in $prefix"
