#!/usr/bin/env bash
# vardeln-fmt as a user runs it, one case a run:
#   fmt_e2e.sh CASE VARDELN_FMT VARDELN FIXTURES WORKDIR
set -u
case_name=$1 fmt=$2 vardeln=$3 fixtures=$4 work=$5
# shellcheck source=case_dir.sh
. "$(dirname "$0")/case_dir.sh"

case $case_name in
patch_applies)
  # patch -p0 and git apply turn each table into exactly what vardeln writes
  # for it, whatever its name holds.
  printf '@TABLE\r\nb 1\r\na 2' >no_newline.tbl
  for f in sorted unsorted lf drops count; do cp "$fixtures/$f.tbl" "$f.tbl"; done
  cp "$fixtures/unsorted.tbl" 'a space.tbl'
  cp "$fixtures/unsorted.tbl" 'trailing .tbl '
  cp "$fixtures/unsorted.tbl" "$(printf 'tab\there.tbl')"
  cp "$fixtures/unsorted.tbl" "$(printf 'new\nline.tbl')"
  cp "$fixtures/unsorted.tbl" 'q"uote\.tbl'
  for f in *.tbl*; do
    "$vardeln" "$f" >want
    cp "$f" before
    "$fmt" --diff "$f" >diff 2>err
    status=$?
    [ ! -s err ] || fail "$f: stderr: $(cat err)"
    if cmp -s want "$f"; then
      [ $status = 0 ] && [ ! -s diff ] || fail "$f: a diff for a sorted table"
      continue
    fi
    [ $status = 1 ] || fail "$f: status $status"
    patch -p0 --quiet <diff || fail "$f: patch failed"
    cmp -s want "$f" || fail "$f: patched table differs from vardeln's output"
    if command -v git >/dev/null; then
      cp before "$f"
      git apply --unsafe-paths --whitespace=nowarn -p0 diff || fail "$f: git apply failed"
      cmp -s want "$f" || fail "$f: table applied by git differs from vardeln's output"
    fi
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
file_size_limit)
  # A size limit makes the write fail: trouble, and no temporary left.
  { printf '@TABLE\r\nz 1\r\n'; head -c 200000 /dev/zero | tr '\0' x; printf '\r\na 2\r\n'; } >t.tbl
  cp t.tbl before
  (ulimit -f 100 && exec "$fmt" t.tbl) >out 2>err
  status=$?
  [ $status = 2 ] || fail "status $status"
  [ "$(cat err)" = "vardeln-fmt: t.tbl: cannot write: File too large" ] || fail "stderr: $(cat err)"
  cmp -s t.tbl before || fail "the table changed"
  [ "$(ls -A)" = "$(printf 'before\nerr\nout\nt.tbl')" ] || fail "left behind: $(ls -A)"
  ;;
standard_input)
  # /dev/stdin on a pipe is a link to a file without a name: refused, and
  # the link is left as it was.
  cp "$fixtures/unsorted.tbl" t.tbl
  cat t.tbl | "$fmt" /dev/stdin >out 2>err
  [ $? = 2 ] || fail "status $?"
  [ "$(cat err)" = "vardeln-fmt: /dev/stdin: not a regular file" ] || fail "stderr: $(cat err)"
  [ -L /dev/stdin ] || [ -c /dev/stdin ] || fail "/dev/stdin was replaced"
  # A FIFO without a writer is refused at once.
  mkfifo pipe.tbl
  timeout 10 "$fmt" pipe.tbl >out 2>err
  [ $? = 2 ] || fail "FIFO: status $? (124: it waited)"
  [ -p pipe.tbl ] || fail "the FIFO was replaced"
  ;;
*)
  fail "no such case"
  ;;
esac
exit 0
