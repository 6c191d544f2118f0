#!/usr/bin/env bash
# The Windows zip that `make package-windows` made: its three files, the exe
# the one `make test-windows` checked, the README and licence the project's.
# Run by `make test-package-windows` (and so by `make test-windows`).
# Usage: zip_test.sh WINDOWS_BUILD_DIR
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$root/build-win}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
pass() { echo "ok     $1"; passed=$((passed + 1)); }
fail() { echo "FAILED $1"; failed=$((failed + 1)); }
expect() { # expect NAME GOT EXPECTED
  if [ "$2" == "$3" ]; then pass "$1"; else fail "$1: expected '$3', got '$2'"; fi
}
check() { # check NAME COMMAND...: passes when the command succeeds
  local name=$1
  shift
  if "$@"; then pass "$name"; else fail "$name"; fi
}

# The version is set in one place, the project() line of CMakeLists.txt.
version=$(sed -n 's/^project(brantivo VERSION \([^ )]*\).*/\1/p' "$root/CMakeLists.txt")
if [ -z "$version" ]; then
  echo "FAILED no version in the project() line of CMakeLists.txt"
  exit 1
fi
zip=$build/brantivo-$version-win64.zip
if [ ! -f "$zip" ]; then
  echo "FAILED no zip $zip"
  exit 1
fi
echo "zip: $zip"

expect "the zip's files" "$(unzip -Z1 "$zip" | sort)" "$(printf '%s\n' LICENSE README.md brantivo.exe | sort)"
check "the zip is intact" unzip -tqq "$zip"
unzip -q "$zip" -d "$work"
check "brantivo.exe is the one make test-windows checked" cmp -s "$work/brantivo.exe" "$build/app/brantivo.exe"
check "README.md is the project's" cmp -s "$work/README.md" "$root/README.md"
check "LICENSE is the project's" cmp -s "$work/LICENSE" "$root/LICENSE"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
