#!/usr/bin/env bash
# The Windows zips that `make package-windows` made: the program's three
# files, the exe the one `make test-windows` checked, the README and licence
# the project's; and the checks' zip, whose ctest is run.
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

# The checks' zip: the Windows checks and brantivo.exe, for ctest on a Windows
# machine. Unpacked elsewhere, its ctest runs them here, under wine through
# the build's wrapper.
checks_zip=$build/brantivo-$version-win64-checks.zip
release_file "checks' zip" "$checks_zip"
expect "the checks' zip's files" "$(unzip -Z1 "$checks_zip" | sort)" \
  "$(printf '%s\n' CTestTestfile.cmake brantivo.exe brantivo_exe_check.exe clipboard_check.exe clipboard_owner.exe | sort)"
unzip -q "$checks_zip" -d "$work/checks"
check "the checks' brantivo.exe is the one make test-windows checked" cmp -s "$work/checks/brantivo.exe" "$build/app/brantivo.exe"
(cd / && BRANTIVO_CHECKS_RUNNER="bash $root/tests/windows/wine_run.sh $build" \
  ctest --test-dir "$work/checks" --output-on-failure) >"$work/checks.log" 2>&1
checks_status=$?
sed 's/^/  /' "$work/checks.log"
expect "the checks' zip: its ctest passes" "$checks_status" 0
expect "the checks' zip: the checks it runs" "$(sed -n 's/^.*Test *#[0-9]*: \([a-z_]*\) .*$/\1/p' "$work/checks.log" | sort | tr '\n' ' ')" \
  "windows_brantivo_exe windows_clipboard "

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
