#!/usr/bin/env bash
# What goes wrong around the program, one case a run:
#   faults.sh CASE VARDELN GEN CHECK_ORDER WORKDIR
# Each case checks what the program wrote and its status, never its time.
set -u
case_name=$1 vardeln=$2 gen=$3 check_order=$4 work=$5
# A limit of memory for each case, as ctest gives one of time; the cases
# that read 4.3 GB stream it, and those that limit memory set their own.
# Under the sanitizers, whose shadow memory needs terabytes, none.
[ -n "${VARDELN_SANITIZED:-}" ] || ulimit -S -v $((1024 * 1024))
# shellcheck source=case_dir.sh
. "$(dirname "$0")/case_dir.sh"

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
ctrl_z_late_file)
  # A Ctrl-Z well past the first block that the program reads still ends
  # the input.
  head -c 6000000 /dev/zero | tr '\0' '\n' >t.tbl
  printf '@TABLE\nb 1\na 2\n\032c 3\n@END\n' >>t.tbl
  { head -c 6000000 /dev/zero | tr '\0' '\n'; printf '@TABLE\na 2\nb 1\n; table 2 lines\n@END\n'; } |
    crlf >want
  "$vardeln" t.tbl >out 2>err || fail "status $?"
  cmp -s out want || fail "output differs"
  ;;
ctrl_z_late_pipe)
  # The same from a pipe whose writer stays open: the Ctrl-Z ends the input,
  # so the program must not wait for more.
  mkfifo pipe
  { head -c 300000 /dev/zero | tr '\0' '\n'; printf '@TABLE\nb 1\na 2\n\032c 3\n'; exec sleep 30; } >pipe &
  writer=$!
  timeout 10 "$vardeln" pipe >out 2>err
  status=$?
  kill $writer 2>/dev/null
  [ $status = 0 ] || fail "status $status (124: it waited for the writer)"
  { head -c 300000 /dev/zero | tr '\0' '\n'; printf '@TABLE\na 2\nb 1\n; table 2 lines\n@END\n'; } | crlf >want
  cmp -s out want || fail "output differs"
  ;;
write_error_pipe)
  # A write that fails ends the run while the writer of the pipe still
  # holds it open with nothing more to say.
  mkfifo pipe
  { head -c 1000000 /dev/zero | tr '\0' '\n'; exec sleep 30; } >pipe &
  writer=$!
  timeout 10 "$vardeln" pipe >/dev/full 2>err
  status=$?
  kill $writer 2>/dev/null
  [ $status = 1 ] || fail "status $status (124: it went on reading)"
  [ "$(cat err)" = "vardeln: write error: No space left on device" ] || fail "stderr: $(cat err)"
  ;;
sparse_terabyte)
  # A file far larger than memory whose table ends early is sorted without
  # running out of memory.
  printf 'pre\n@TABLE\nb 1\na 2\n@END\n' >t.tbl
  truncate -s 1T t.tbl || fail "no sparse files here"
  "$vardeln" t.tbl >out 2>err || fail "status $?: $(cat out | tail -c 100)"
  printf 'pre\n@TABLE\na 2\nb 1\n; table 2 lines\n@END\n' | crlf >want
  cmp -s out want || fail "output differs"
  ;;
past_4gib)
  # A line of 4.3 GB of zero bytes: the offsets of the lines behind it do
  # not fit in 32 bits, and the line must still come out whole.
  zeros=4300000000
  # vardeln holds the line whole, as it holds every table: 5 GiB here.
  ulimit -S -v $((5 * 1024 * 1024))
  printf '@TABLE\nz ' >t.tbl
  truncate -s $((9 + zeros)) t.tbl || fail "no sparse files here"
  printf '\na 1\n@END\n' >>t.tbl
  "$vardeln" t.tbl 2>err | cmp -s - <(printf '@TABLE\r\na 1\r\nz '; head -c $zeros /dev/zero
    printf '\r\n; table 2 lines\r\n@END\r\n') || fail "output differs"
  [ ! -s err ] || fail "stderr: $(cat err)"
  ;;
alloc_while_writing)
  # Wherever memory runs out, nothing of the sorted body comes out before
  # "Alloc error": the output is the whole table or the preamble and the
  # message.
  "$gen" 100000 >t.tbl || fail "gen"
  head=$'; morv opcode table\r\n; generated\r\n@TABLE\r\nAlloc error\r'
  failed=0
  for kb in $(seq 4000 1000 40000); do
    (ulimit -v $kb && exec "$vardeln" t.tbl) >out 2>/dev/null
    if [ "$(tail -c 13 out)" = $'Alloc error\r' ]; then
      failed=$((failed + 1))
      [ "$(cat out)" = "$head" ] || fail "under ulimit -v $kb: $(head -c 200 out | od -c | head -5)"
    fi
  done
  [ $failed -gt 0 ] || fail "memory never ran out"
  ;;
input_is_output)
  # The table as the program's own standard output: nothing is written to
  # it, whether it was opened to append or was emptied by the shell.
  printf '@TABLE\nb 1\na 2\n' >t.tbl
  cp t.tbl before
  "$vardeln" t.tbl >>t.tbl 2>err
  [ $? = 1 ] || fail "status when appending"
  [ "$(cat err)" = "vardeln: t.tbl: input file is output file" ] || fail "stderr: $(cat err)"
  cmp -s t.tbl before || fail "the table changed"
  printf 'no table here\n' >plain
  "$vardeln" plain >>plain 2>err
  [ $? = 1 ] || fail "status for a file without a table"
  [ "$(cat plain)" = "no table here" ] || fail "the file grew"
  "$vardeln" t.tbl >t.tbl 2>err
  [ $? = 1 ] || fail "status when emptied"
  [ "$(cat err)" = "vardeln: t.tbl: input file is output file" ] || fail "stderr: $(cat err)"
  [ ! -s t.tbl ] || fail "something was written"
  ;;
closed_stdout)
  # With standard output closed, the table must not take its descriptor:
  # the write fails as a write to a closed descriptor does.
  printf '@TABLE\nb 1\na 2\n@END\n' >t.tbl
  "$vardeln" t.tbl >&- 2>err
  [ $? = 1 ] || fail "status"
  [ "$(cat err)" = "vardeln: write error: Bad file descriptor" ] || fail "stderr: $(cat err)"
  "$vardeln" /dev/null >/dev/null 2>err || fail "/dev/null to /dev/null: status $?"
  [ ! -s err ] || fail "stderr: $(cat err)"
  ;;
file_size_limit)
  # A size limit is a write error like any other, not a signal that kills
  # the program.
  "$gen" 100000 >t.tbl || fail "gen"
  (ulimit -f 100 && exec "$vardeln" t.tbl) >out 2>err
  status=$?
  [ $status = 1 ] || fail "status $status"
  [ "$(cat err)" = "vardeln: write error: File too large" ] || fail "stderr: $(cat err)"
  ;;
*)
  fail "no such case"
  ;;
esac
exit 0
