#!/usr/bin/env bash
# vardeln-fmt as a user runs it, one case a run:
#   fmt_e2e.sh CASE VARDELN_FMT VARDELN FIXTURES WORKDIR
set -u
case_name=$1 fmt=$2 vardeln=$3 fixtures=$4 work=$5
# shellcheck source=case_dir.sh
. "$(dirname "$0")/case_dir.sh"

case $case_name in
patch_applies)
  # patch -p0 turns each table into exactly what vardeln writes for it.
  for f in sorted unsorted lf drops count; do
    cp "$fixtures/$f.tbl" "$f.tbl"
    "$vardeln" "$f.tbl" >want
    "$fmt" --diff "$f.tbl" >diff 2>err
    status=$?
    [ ! -s err ] || fail "$f: stderr: $(cat err)"
    if cmp -s want "$f.tbl"; then
      [ $status = 0 ] && [ ! -s diff ] || fail "$f: a diff for a sorted table"
      continue
    fi
    [ $status = 1 ] || fail "$f: status $status"
    patch -p0 --quiet <diff || fail "$f: patch failed"
    cmp -s want "$f.tbl" || fail "$f: patched table differs from vardeln's output"
  done
  ;;
command_line)
  "$fmt" --help >out 2>err || fail "--help: status $?"
  grep -q -- "--check" out || fail "--help does not name --check"
  [ ! -s err ] || fail "--help wrote to stderr"
  "$fmt" --bogus x.tbl >out 2>err
  [ $? = 2 ] || fail "an unknown option: status $?"
  [ ! -s out ] || fail "an unknown option wrote to stdout"
  ;;
read_only_fs)
  # A table on a read-only file system is left alone, with the system's
  # reason. Mounting one takes the superuser; elsewhere the case is skipped.
  mkdir ro
  mount -t tmpfs -o size=1m tmpfs ro 2>/dev/null || exit 77
  trap 'umount "$PWD/ro"; cd .. && rm -rf "$t"' EXIT
  cp "$fixtures/unsorted.tbl" ro/t.tbl
  mount -o remount,ro ro || fail "cannot remount read-only"
  "$fmt" ro/t.tbl >out 2>err
  [ $? = 2 ] || fail "status $?"
  [ "$(cat err)" = "vardeln-fmt: ro/t.tbl: cannot write: Read-only file system" ] ||
    fail "stderr: $(cat err)"
  cmp -s ro/t.tbl "$fixtures/unsorted.tbl" || fail "the table changed"
  ;;
*)
  fail "no such case"
  ;;
esac
exit 0
