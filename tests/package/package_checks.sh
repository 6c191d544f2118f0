# What the release checks share; sourced. Sets $root (the checkout), $version
# (the one in the project() line of CMakeLists.txt), $work (a scratch folder,
# removed on exit), the checks' counting helpers and release_file.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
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

version=$(sed -n 's/^project(brantivo VERSION \([^ )]*\).*/\1/p' "$root/CMakeLists.txt")
if [ -z "$version" ]; then
  echo "FAILED no version in the project() line of CMakeLists.txt"
  exit 1
fi

# release_file WHAT PATH: says which file is checked; ends the check when make
# has not made it.
release_file() {
  if [ ! -f "$2" ]; then
    echo "FAILED no $1 $2"
    exit 1
  fi
  echo "$1: $2"
}
