# Sourced by the shell tests: runs the case in a new directory of its own
# under $work, removed at the end, and gives fail(), which ends the case.
mkdir -p "$work" && cd "$work" || exit 1
t=$(mktemp -d "./$case_name.XXXXXX") && cd "$t" || exit 1
trap 'cd .. && rm -rf "$t"' EXIT

fail() {
  echo "$case_name: $*" >&2
  exit 1
}
