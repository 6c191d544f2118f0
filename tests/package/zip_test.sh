#!/usr/bin/env bash
# The Windows zip that `make package-windows` made: its three files, the exe
# the one `make test-windows` checked, the README and licence the project's.
# Run by `make test-package-windows` (and so by `make test-windows`).
# Usage: zip_test.sh WINDOWS_BUILD_DIR
set -uo pipefail

# shellcheck source=package_checks.sh
source "$(dirname "$0")/package_checks.sh"
build=$(realpath "${1:-$root/build-win}")
zip=$build/brantivo-$version-win64.zip
release_file zip "$zip"

expect "the zip's files" "$(unzip -Z1 "$zip" | sort)" "$(printf '%s\n' LICENSE README.md brantivo.exe | sort)"
check "the zip is intact" unzip -tqq "$zip"
unzip -q "$zip" -d "$work"
check "brantivo.exe is the one make test-windows checked" cmp -s "$work/brantivo.exe" "$build/app/brantivo.exe"
check "README.md is the project's" cmp -s "$work/README.md" "$root/README.md"
check "LICENSE is the project's" cmp -s "$work/LICENSE" "$root/LICENSE"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
