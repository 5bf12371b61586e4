#!/usr/bin/env bash
# What goes wrong around the program, one case a run:
#   faults.sh CASE VARDELN GEN CHECK_ORDER WORKDIR
# Each case checks what the program wrote and its status, never its time.
set -u
case_name=$1 vardeln=$2 gen=$3 check_order=$4 work=$5
mkdir -p "$work" && cd "$work" || exit 1
t=$(mktemp -d "./$case_name.XXXXXX") && cd "$t" || exit 1
trap 'cd .. && rm -rf "$t"' EXIT

fail() {
  echo "$case_name: $*" >&2
  exit 1
}

# Runs the program with standard output on /dev/full and checks the status
# and the one line on standard error.
expect_write_error() {
  "$vardeln" "$@" >/dev/full 2>err
  status=$?
  [ $status = 1 ] || fail "status $status on /dev/full"
  [ "$(cat err)" = "vardeln: write error: No space left on device" ] || fail "stderr: $(cat err)"
  [ "$(wc -l <err)" = 1 ] || fail "more than one line on stderr"
}

crlf() { sed 's/$/\r/'; }

case $case_name in
dev_full_small)
  printf '@TABLE\nmov 1\nadd 2\n@END\n' >t.tbl
  expect_write_error t.tbl
  expect_write_error t.tbl -d2
  expect_write_error # the banner
  ;;
dev_full_large)
  "$gen" 200000 >t.tbl || fail "gen"
  expect_write_error t.tbl
  expect_write_error t.tbl -d
  ;;
out_of_memory)
  # Little enough address space that the table cannot be held.
  "$gen" 1000000 >t.tbl || fail "gen"
  (ulimit -v 40000 && exec "$vardeln" t.tbl) >out 2>err
  status=$?
  [ $status = 1 ] || fail "status $status"
  [ "$(tail -c 13 out)" = $'Alloc error\r' ] || fail "last line: $(tail -c 40 out | od -c | head -3)"
  [ ! -s err ] || fail "stderr: $(cat err)"
  ;;
huge_lines)
  # Lines of 20 MB in the preamble and in the body are kept whole.
  x=$(head -c 20000000 /dev/zero | tr '\0' x)
  printf '%s\n@TABLE\nb 1\na %s\n@END\n' "$x" "$x" >t.tbl
  printf '%s\n@TABLE\na %s\nb 1\n; table 2 lines\n@END\n' "$x" "$x" | crlf >want
  "$vardeln" t.tbl >out 2>err || fail "status $?"
  cmp -s out want || fail "output differs"
  [ ! -s err ] || fail "stderr"
  ;;
ten_million)
  "$gen" 10000000 >t.tbl || fail "gen"
  "$vardeln" t.tbl >out 2>err
  [ $? = 1 ] || fail "status" # far more than 512 element lines
  rm t.tbl
  "$check_order" out 10000000 || fail "the output is not the sorted table"
  ;;
fifo)
  # The writer keeps the pipe open after the end marker; the program must
  # not wait for it.
  mkfifo pipe
  (printf '@TABLE\nb 1\na 2\n@END\n'; exec sleep 30) >pipe &
  writer=$!
  timeout 10 "$vardeln" pipe >out 2>err
  status=$?
  kill $writer 2>/dev/null
  [ $status = 0 ] || fail "status $status (124: it waited for the writer)"
  printf '@TABLE\na 2\nb 1\n; table 2 lines\n@END\n' | crlf >want
  cmp -s out want || fail "output differs"
  ;;
*)
  fail "no such case"
  ;;
esac
exit 0
