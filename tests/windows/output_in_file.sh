#!/usr/bin/env bash
# Runs a check with its standard output and error in a file, and prints the
# file once the check has ended. A background process that the check starts
# by accident (a wine helper, say) inherits the file, not ctest's pipe, so it
# cannot keep ctest waiting after the check itself has ended.
# Usage: output_in_file.sh COMMAND [ARGUMENT...]
output=$(mktemp)
"$@" >"$output" 2>&1 </dev/null
status=$?
cat "$output"
rm -f "$output"
exit $status
