#!/usr/bin/env bash
# vardeln-fmt as a user runs it, one case a run:
#   fmt_e2e.sh CASE VARDELN_FMT VARDELN FIXTURES WORKDIR SOURCE
set -u
case_name=$1 fmt=$2 vardeln=$3 fixtures=$4 work=$5 source=$6
# A limit of memory for everything a case runs, as ctest gives one of time:
# 1 GiB of address space, which the editors and pre-commit's Python need.
# Under the sanitizers, whose shadow memory needs terabytes, none.
[ -n "${VARDELN_SANITIZED:-}" ] || ulimit -S -v $((1024 * 1024))
# shellcheck source=case_dir.sh
. "$(dirname "$0")/case_dir.sh"

# An editor's set-up as the README gives it: the indented block after the
# line of the Editors section that begins with $1; the manual's block for
# the same editor, in its section $2, must be the same.
editor_setup() {
  local readme manual
  readme=$(sed -n '/^## Editors/,/^## Building/p' "$source/README.md" |
    awk -v start="$1" 'index($0, start) == 1 { found = 1; next }
      found && /^    / { block = 1; print substr($0, 5); next }
      found && block && !/^$/ { exit }')
  manual=$(sed -n "/^\.Ss $2\$/,/^\.Ed/p" "$source/doc/vardeln-fmt.1" |
    sed -n '/^\.Bd/,/^\.Ed/p' | sed '1d;$d' | sed 's/\\e/\\/g')
  [ -n "$readme" ] || fail "no set-up for $2 in the README"
  [ "$readme" = "$manual" ] || fail "the README and the manual set $2 up differently"
  printf '%s\n' "$readme"
}

# The tables that every language client is tried on: one to sort (u), one
# a rewrite refuses (c, conflict markers), one with a line that ends in LF
# alone (m), one typed into (t), a table typed anew in a new file (n) and
# in an empty one (e), and one with a stray CR (s, a line b^M), where a z is
# typed at the start of the next line and then the CR's line deleted. Each
# is kept as it was, or as it is typed, to compare.
editor_tables() {
  cp "$fixtures/unsorted.tbl" u.tbl
  cp "$fixtures/conflict.tbl" c.tbl
  cp "$fixtures/unsorted.tbl" t.tbl
  printf '; opcodes\r\n@TABLE\nmov 1\r\nadd 2\r\n; table 2 lines\r\n@END\r\n' >m.tbl
  for f in u c m; do cp $f.tbl $f.before; done
  # t: a line "cmp 3" typed at the end of line 3; n: three lines typed.
  { head -n 3 u.before && printf 'cmp 3\r\n' && tail -n +4 u.before; } >t.before
  printf '@TABLE\r\nb 1\r\na 2\r\n' >n.before
  : >e.tbl
  cp n.before e.before
  printf '@TABLE\r\nb\r\r\nmov 1\r\nadd 2\r\n@END\r\n' >s.tbl
  printf '@TABLE\r\nzmov 1\r\nadd 2\r\n@END\r\n' >s.before
}

# The script each editor runs on a table: what it does with t and n.
editor_runs() {
  for f in u c t m n e s; do "$@" $f.tbl </dev/null >/dev/null 2>&1 || fail "$3 $f.tbl: status $?"; done
}

# What an editor must have done: shown the findings where the buffer has
# them, as it was typed, sorted each table to vardeln's bytes, left the
# refused one as it was, saying why, and shown no CR on screen. A client
# that sorts by the code action ($2 = action) sees no refusal and records
# no findings after. A client that counts the stray CR otherwise than the
# protocol does (STRAY_CR=refused) has its formatting refused, and saves the
# table as typed: no line lost either way.
editor_results() {
  grep -q "key 'add' sorts before 'mov', the key above it" u.diagnostics ||
    fail "$1: the finding is not shown: $(cat u.diagnostics)"
  # The CR LF lines are the file's; so is a LF alone, which is written CR LF.
  for f in u m; do
    ! grep -q "line ends are not CR LF" $f.diagnostics || fail "$1: $f: line ends: $(cat $f.diagnostics)"
  done
  # Sorted, the buffer shows no finding: the server followed the edits.
  [ "${2:-}" = action ] || [ "$(wc -l <u.diagnostics)" = 1 ] || fail "$1: after sorting: $(cat u.diagnostics)"
  grep -Eq "^4:1: .*key 'cmp' sorts before 'mov'" t.typed && grep -Eq "^6:1: .*key 'add' sorts before 'cmp'" t.typed ||
    fail "$1: as typed: $(cat t.typed)"
  for f in u m t n e; do
    "$vardeln" $f.before | cmp -s - $f.tbl || fail "$1: $f: not vardeln's bytes: $(od -c $f.tbl | head)"
  done
  if [ "${STRAY_CR:-}" = refused ]; then
    cmp -s s.before s.tbl || fail "$1: s: not as typed: $(od -c s.tbl | head)"
    grep -q "sends it whole again" s.diagnostics || fail "$1: s: no refusal shown: $(cat s.diagnostics)"
  else
    "$vardeln" s.before | cmp -s - s.tbl || fail "$1: s: not vardeln's bytes: $(od -c s.tbl | head) $(cat s.diagnostics)"
  fi
  grep -q "a merge conflict marker" c.diagnostics || fail "$1: no marker shown: $(cat c.diagnostics)"
  [ "${2:-}" = action ] || grep -q "merge conflict markers, line 3; resolve them first" c.diagnostics ||
    fail "$1: the refusal is not shown: $(cat c.diagnostics)"
  cmp -s c.before c.tbl || fail "$1: the refused buffer changed: $(od -c c.tbl | head)"
  for f in u c t m n e s; do
    [ "$(cat $f.shown)" = "dos 0" ] || fail "$1: $f: the buffer is '$(cat $f.shown)', not DOS text with no CR shown"
  done
}

# Names of files that read as the options of the lines that git runs.
OPTION_NAMES="--name --merge --marker-size --textconv --check --diff3 -"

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
    # Only a diff that drops lines says so.
    case $f in
    drops.tbl) grep -q "^drops.tbl:3:1: error: a comment line" err || fail "$f: stderr: $(cat err)" ;;
    *) [ ! -s err ] || fail "$f: stderr: $(cat err)" ;;
    esac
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
  # What cannot be written is a failure, whatever the mode.
  if [ -w /dev/full ]; then
    cp "$fixtures/unsorted.tbl" u.tbl
    for mode in --list --diff "--check --format=json" --help; do
      # shellcheck disable=SC2086
      "$fmt" $mode -- u.tbl >/dev/full 2>err
      [ $? = 2 ] && grep -q "write error" err || fail "$mode into a full device: $? $(cat err)"
    done
  fi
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
  # An editor's filter, as the manual gives it: the buffer through "-".
  "$fmt" - <t.tbl >out 2>err || fail "-: status $?"
  "$vardeln" t.tbl | cmp -s - out || fail "-: not the sorted table"
  [ ! -s err ] || fail "-: stderr: $(cat err)"
  # A FIFO without a writer is refused at once.
  mkfifo pipe.tbl
  timeout 10 "$fmt" pipe.tbl >out 2>err
  [ $? = 2 ] || fail "FIFO: status $? (124: it waited)"
  [ -p pipe.tbl ] || fail "the FIFO was replaced"
  ;;
git_merge)
  # git merge with the driver set up as the README says: each case is a
  # base, the change on a branch, the change on main, and what the merge
  # must leave, with its status.
  command -v git >/dev/null || exit 77
  export PATH="$(dirname "$fmt"):$(dirname "$vardeln"):$PATH"
  export GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@t GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@t
  readme=$(sed -n '/^## Tables in git/,/^## Building/p' "$source/README.md")
  attributes=$(grep -E '^    \*\.\[tT\]\[bB\]\[lL\] ' <<<"$readme" | sed 's/^    //')
  [ -n "$attributes" ] || fail "no .gitattributes line in the README"
  crlf() { printf '%s\r\n' "$@"; }
  # A table of the given body lines, counted as the sorter counts them.
  table() {
    n=0
    for l in "$@"; do [ "${l#;}" = "$l" ] && n=$((n + 1)); done
    crlf '; opcodes' '@TABLE' "$@" "; table $n lines" '@END'
  }
  # Merges the branch "side" (the table in side) into main (main) from base,
  # and expects the table in want and the status.
  # The table is t.tbl, or the file named third.
  run_merge() {
    name=$1 status_want=$2 file=./${3:-t.tbl}
    rm -rf repo && git init -q repo && cd repo || fail "git init"
    git config init.defaultBranch main
    printf '%s\n' "$attributes" >.gitattributes
    while read -r line; do eval "$line" || fail "$name: $line"; done < <(grep -E '^    git config' <<<"$readme" | sed 's/^    //')
    [ -z "${driver:-}" ] || git config merge.vardeln.driver "$driver"
    [ -z "${style:-}" ] || git config merge.conflictStyle "$style"
    cat ../base >"$file" && git add . && git commit -qm base && git branch -q side
    cat ../main >"$file" && git commit -qam main
    git checkout -q side && cat ../side >"$file" && git commit -qam side
    git checkout -q main 2>/dev/null || git checkout -q master
    # Untracked files named as the driver line's options change nothing.
    [ -z "${option_files:-}" ] || for f in $OPTION_NAMES; do printf 'x\n' >./"$f"; done
    git merge -q side -m merge >../merge.out 2>&1
    status=$?
    cd ..
    [ $status = "$status_want" ] || fail "$name: git merge status $status: $(cat merge.out)"
    cmp -s "repo/$file" want || fail "$name: merged table:$(od -c "repo/$file" | head -20)"
  }
  table 'add 1' 'mov 2' 'sub 3' >base
  table 'add 1' 'and 4' 'mov 2' 'sub 3' >side
  table 'add 1' 'cmp 5' 'mov 2' 'sub 3' >main
  table 'add 1' 'and 4' 'cmp 5' 'mov 2' 'sub 3' >want
  run_merge "additions next to each other" 0
  # Names that read as options reach the driver as names.
  run_merge "a table named -x.tbl" 0 -x.tbl
  run_merge "a table named --check.tbl" 0 --check.tbl
  # The driver line of an earlier README still merges.
  driver='vardeln-fmt --merge %O %A %B --marker-size %L --name %P' run_merge "an earlier driver line" 0
  option_files=1 run_merge "beside files named as options" 0
  # A line that both add among its key's lines, at other places, is a
  # conflict, not written twice.
  table 'ld a' >base
  table 'ld a' 'ld new' >side
  table 'ld new' 'ld a' >main
  { crlf '; opcodes' '@TABLE' '<<<<<<< ours' 'ld new' 'ld a' '=======' 'ld a' 'ld new' '>>>>>>> theirs'
    crlf '; table 4 lines' '@END'; } >want
  run_merge "one line added by both among its key's lines" 1
  # An entry renamed on both sides, to other keys, is one conflict, as git
  # would make it, not written twice.
  table 'mvo r1, r2' >base
  table 'move r1, r2' >side
  table 'mov r1, r2' >main
  { crlf '; opcodes' '@TABLE' '<<<<<<< ours' 'mov r1, r2' '=======' 'move r1, r2' '>>>>>>> theirs'
    crlf '; table 1 lines' '@END'; } >want
  run_merge "one entry renamed on both sides" 1
  grep -q "ours and theirs both changed 'mvo r1, r2', each otherwise" merge.out ||
    fail "the renames are not named: $(cat merge.out)"
  # A deletion is not undone by the other side's reordering.
  table 'ld r1' 'ld r2' >base
  table 'ld r2' >side
  table 'ld r2' 'ld r1' >main
  { crlf '; opcodes' '@TABLE' 'ld r2' '<<<<<<< ours' 'ld r1' '=======' '>>>>>>> theirs'
    crlf '; table 2 lines' '@END'; } >want
  run_merge "a deletion against a reordering" 1
  table 'add 1' 'mov 2' 'sub 3' >base
  table 'add 1' 'and 4' 'mov 2' 'sub 3' >side
  table 'add 1' 'cmp 5' 'mov 2' 'sub 3' >main
  table 'add 1' 'and 4' 'cmp 5' 'mov 2' 'sub 3' >want
  table 'add 1' 'mov 21' 'sub 3' 'xor 9' >side
  table 'add 1' 'mov 20' 'sub 3' >main
  { crlf '; opcodes' '@TABLE' 'add 1' '<<<<<<< ours' 'mov 20' '=======' 'mov 21' '>>>>>>> theirs'
    crlf 'sub 3' 'xor 9' '; table 5 lines' '@END'; } >want
  run_merge "one key changed on both sides" 1
  # The user's conflict style, which git hands no driver, is taken from
  # git's config: diff3 shows the base; zdiff3 takes out what both sides
  # begin and end with alike.
  { crlf '; opcodes' '@TABLE' 'add 1' '<<<<<<< ours' 'mov 20' '||||||| base' 'mov 2' '=======' 'mov 21'
    crlf '>>>>>>> theirs' 'sub 3' 'xor 9' '; table 6 lines' '@END'; } >want
  style=diff3 run_merge "one key changed on both sides, diff3" 1
  table 'ld 1' 'ld 2' >base
  table 'ld 0' 'ld 5' 'ld 2' >side
  table 'ld 0' 'ld 6' 'ld 2' >main
  { crlf '; opcodes' '@TABLE' 'ld 0' '<<<<<<< ours' 'ld 6' '||||||| base' 'ld 1' '=======' 'ld 5'
    crlf '>>>>>>> theirs' 'ld 2' '; table 5 lines' '@END'; } >want
  style=zdiff3 run_merge "zdiff3" 1
  { crlf '; opcodes' '@TABLE' '<<<<<<< ours' 'ld 0' 'ld 6' '||||||| base' 'ld 1' '=======' 'ld 0' 'ld 5'
    crlf '>>>>>>> theirs' 'ld 2' '; table 6 lines' '@END'; } >want
  style=diff3 run_merge "diff3, not zdiff3" 1
  # --diff3 on the driver line wins over git's merge.conflictStyle.
  style=zdiff3 driver='vardeln-fmt --merge --diff3 --marker-size %L --name %P -- %O %A %B' \
    run_merge "--diff3 over zdiff3" 1
  table 'add 1' 'mov 2' 'sub 3' >base
  table 'add 1' 'and 4' 'mov 2' 'sub 3' >side
  table 'add 1' 'mov 2' >main
  table 'add 1' 'and 4' 'mov 2' >want
  run_merge "a deletion and an addition" 0
  table 'mov 1' 'mov 2' >base
  table 'mov 1' 'mov 2' 'mov y' >side
  table 'mov 1' 'mov x' 'mov 2' >main
  table 'mov 1' 'mov x' 'mov 2' 'mov y' >want
  run_merge "one key's lines at different places" 0
  table 'add 1' 'mov 2' >base
  table 'add 1' '; the move' 'mov 2' >side
  table 'add 1' 'mov 2' 'tst 7' >main
  table 'add 1' '; the move' 'mov 2' 'tst 7' >want
  run_merge "a comment changed on one side" 0
  { crlf '; opcodes, v2' '@TABLE' 'add 1' 'mov 2' '; table 2 lines' '@END'; } >side
  table 'add 1' 'mov 2' 'tst 7' >main
  { crlf '; opcodes, v2' '@TABLE' 'add 1' 'mov 2' 'tst 7' '; table 3 lines' '@END'; } >want
  run_merge "a preamble edit and a body edit" 0
  { table 'add 1' 'mov 2'; crlf 'trailer'; } >side
  table 'add 1' 'mov 2' 'tst 7' >main
  { table 'add 1' 'mov 2' 'tst 7'; crlf 'trailer'; } >want
  run_merge "a trailer after @END" 0
  grep -q "merged line by line" merge.out || fail "the line merge was not named: $(cat merge.out)"
  # A table of 600 element lines is merged line by line, as git would.
  body() { for i in $(seq "$1" "$2"); do printf 'k%04d 1\r\n' "$i"; done; }
  { crlf '@TABLE'; body 1 600; crlf '; table 600 lines' '@END'; } >base
  { crlf '@TABLE'; body 1 100; crlf 'k0100a side'; body 101 600; crlf '; table 600 lines' '@END'; } >side
  { crlf '@TABLE'; body 1 500; crlf 'k0500a main'; body 501 600; crlf '; table 600 lines' '@END'; } >main
  { crlf '@TABLE'; body 1 100; crlf 'k0100a side'; body 101 500; crlf 'k0500a main'; body 501 600
    crlf '; table 600 lines' '@END'; } >want
  run_merge "600 element lines" 1
  grep -q "the merge has 602 element lines, more than 512" merge.out ||
    fail "600 element lines: not said: $(cat merge.out)"
  # Both cut a base of 600 element lines to the same 500, and each adds one:
  # merged line by line, its count line counts what the merge holds.
  { crlf '@TABLE'; body 1 600; crlf '; table 600 lines' '@END'; } >base
  { crlf '@TABLE'; body 1 250; crlf 'k0250x 1'; body 251 500; crlf '; table 501 lines' '@END'; } >side
  { crlf '@TABLE' 'a0 1'; body 1 500; crlf '; table 501 lines' '@END'; } >main
  { crlf '@TABLE' 'a0 1'; body 1 250; crlf 'k0250x 1'; body 251 500; crlf '; table 502 lines' '@END'; } >want
  run_merge "both cut to 500, each adds one" 0
  "$fmt" --check -- repo/t.tbl >check.out 2>&1 || fail "the merged table fails --check: $(cat check.out)"
  # A merge that is OURS as it is leaves OURS alone: a hard link to it
  # stays one, and the file keeps its inode.
  table 'add 1' 'mov 2' >base && table 'add 1' 'mov 2' 'sub 3' >ours && cp base theirs
  ln ours ours.link
  "$fmt" --merge -- base ours theirs 2>merge.out || fail "a merge equal to ours: $? $(cat merge.out)"
  [ "$(stat -c %h:%i ours)" = "$(stat -c %h:%i ours.link)" ] && [ "$(stat -c %h ours)" = 2 ] ||
    fail "a merge equal to ours rewrote it"
  rm -f ours ours.link theirs
  # Both branches add the table: a merge from an empty base.
  : >base
  table 'add 1' 'mov 2' >side
  table 'add 1' 'sub 3' >main
  table 'add 1' 'mov 2' 'sub 3' >want
  rm -rf repo && git init -q repo && cd repo || fail "git init"
  printf '%s\n' "$attributes" >.gitattributes
  while read -r line; do eval "$line"; done < <(grep -E '^    git config' <<<"$readme" | sed 's/^    //')
  git add . && git commit -qm base && git branch -q side
  cat ../main >t.tbl && git add t.tbl && git commit -qm main
  git checkout -q side && cat ../side >t.tbl && git add t.tbl && git commit -qm side
  git checkout -q main 2>/dev/null || git checkout -q master
  git merge -q side -m merge >../merge.out 2>&1 || fail "both added: git merge failed: $(cat ../merge.out)"
  cd ..
  cmp -s repo/t.tbl want || fail "both added: merged table:$(od -c repo/t.tbl | head -20)"
  # A file that is no table merges through the driver as git's own merge
  # merges it without: the histogram diff, and conflicts joined only over
  # three lines or fewer; each the same bytes but for the markers' labels,
  # which git gives a driver only from 2.44 on, and the same status.
  three_ways=(
    'a x b b|a x|b x'
    'a } } } } b|A } } } } B|A2 } } } } B2'
    'k1 } x } k2 } k3|k1 } x } K2 } k3|k1 } X } k2 } k3 }'
  )
  for three in "${three_ways[@]}"; do
    IFS='|' read -r b m s <<<"$three"
    for how in driver text; do
      rm -rf repo && git init -q repo && cd repo || fail "git init"
      if [ $how = driver ]; then
        printf '%s\n' "$attributes" >.gitattributes
        while read -r line; do eval "$line"; done < <(grep -E '^    git config' <<<"$readme" | sed 's/^    //')
      fi
      printf '%s\n' $b >n.tbl && git add . && git commit -qm base && git branch -q side
      printf '%s\n' $m >n.tbl && git commit -qam main
      git checkout -q side && printf '%s\n' $s >n.tbl && git commit -qam side
      git checkout -q main 2>/dev/null || git checkout -q master
      git merge -q side -m merge >/dev/null 2>&1
      echo "status $?" >../merged.$how
      sed -E 's/^(<<<<<<<|>>>>>>>) .*/\1/' n.tbl >>../merged.$how
      cd ..
    done
    cmp -s merged.driver merged.text ||
      fail "$three: with the driver:$(cat merged.driver); without:$(cat merged.text)"
  done
  # A file that is no table gets markers as short as git's attribute asks,
  # so that git's own check sees them.
  rm -rf repo && git init -q repo && cd repo || fail "git init"
  printf '%s\n' "$attributes" '*.tbl conflict-marker-size=3' >.gitattributes
  while read -r line; do eval "$line"; done < <(grep -E '^    git config' <<<"$readme" | sed 's/^    //')
  printf 'a\n' >n.tbl && git add . && git commit -qm base && git branch -q side
  printf 'b\n' >n.tbl && git commit -qam main
  git checkout -q side && printf 'c\n' >n.tbl && git commit -qam side
  git checkout -q main 2>/dev/null || git checkout -q master
  git merge -q side -m merge >../merge.out 2>&1 && fail "no table: merged clean: $(cat ../merge.out)"
  [ "$(cat n.tbl)" = "$(printf '<<< ours\nb\n===\nc\n>>> theirs')" ] || fail "no table: $(cat n.tbl)"
  [ "$(git diff --check | grep -c 'leftover conflict marker')" = 3 ] ||
    fail "git diff --check: $(git diff --check)"
  cd ..
  ;;
git_view)
  # git as the README sets it up hides nothing: a commit that moves a line
  # out of sorted order shows in git show, git blame -L numbers the file's
  # own lines, and names that read as options work in every git command.
  # The diff filter that the README offers, set up as it gives it, shows a
  # pure sort as no change, every other change, and takes such names too.
  command -v git >/dev/null || exit 77
  export PATH="$(dirname "$fmt"):$(dirname "$vardeln"):$PATH"
  export GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@t GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@t
  # The README's set-up lines, and the manual gives the same.
  manual=$(sed -n '/^\.Sh TABLES IN GIT/,/^\.Sh EDITORS/p' "$source/doc/vardeln-fmt.1" |
    grep -E '^(\*\.\[tT\]\[bB\]\[lL\] |git config)')
  readme=$(sed -n '/^## Tables in git/,/^## Editors/p' "$source/README.md" |
    grep -E '^    (\*\.\[tT\]\[bB\]\[lL\] |git config)' | sed 's/^    //')
  [ "$manual" = "$readme" ] || fail "the README and the manual set git up differently"
  filter=$(sed -n '/^## Tables in git/,/^## Editors/p' "$source/README.md" |
    grep -E "^    echo '\*\.\[tT\]\[bB\]\[lL\] diff=tbl'" | sed 's/^    //')
  [ -n "$filter" ] || fail "the README gives no diff filter to add"
  git init -q repo && cd repo || fail "git init"
  grep -E '^\*\.\[tT\]\[bB\]\[lL\] ' <<<"$readme" >.gitattributes
  [ -s .gitattributes ] || fail "no .gitattributes line in the README"
  while read -r line; do eval "$line"; done < <(grep -E '^git config' <<<"$readme")
  [ -z "$(git config diff.tbl.textconv)" ] || fail "the README's set-up sets a diff filter"
  "$vardeln" "$fixtures/unsorted.tbl" >t.tbl
  for f in -x.tbl --check.tbl; do cp t.tbl ./$f; done
  git add . && git commit -qm sorted
  # The commit that un-sorts the tables shows, with the file's line numbers.
  for f in t.tbl -x.tbl --check.tbl; do cp "$fixtures/unsorted.tbl" ./$f; done
  git diff -- -x.tbl >../out 2>&1 || fail "git diff -- -x.tbl: $(cat ../out)"
  grep -q '^+mov 1' ../out || fail "git diff hides the move: $(cat ../out)"
  git add . && git diff --cached -- --check.tbl >../out 2>&1 || fail "git diff --cached: $(cat ../out)"
  grep -q '^+mov 1' ../out || fail "git diff --cached hides the move: $(cat ../out)"
  git commit -qm unsorted
  git show >../out 2>&1 || fail "git show: $(cat ../out)"
  [ "$(grep -c '^+mov 1' ../out)" = 3 ] || fail "git show hides the move: $(cat ../out)"
  for f in t.tbl -x.tbl --check.tbl; do
    line=$(git blame -L 5,5 --porcelain -- "$f" 2>../out | tail -1) || fail "git blame $f: $(cat ../out)"
    [ "$line" = "$(printf '\t')$(sed -n 5p ./"$f")" ] || fail "git blame -L 5,5 $f: '$line'"
  done
  # The diff filter, added as the README gives it.
  eval "$filter"
  [ "$(git config diff.tbl.textconv)" = "vardeln-fmt --textconv --" ] || fail "no filter: $filter"
  git add .gitattributes && git commit -qm filter
  { printf '@TABLE\r\n'; for i in $(seq 600 -1 1); do printf 'k%04d 1\r\n' "$i"; done
    printf '; table 600 lines\r\n@END\r\n'; } >long.tbl
  git add . && git commit -qm long
  for f in t.tbl -x.tbl; do "$vardeln" ./$f >sorted && mv sorted ./$f; done
  git commit -qam sorted
  [ -z "$(git diff HEAD~1 HEAD)" ] || fail "a pure sort shows a diff: $(git diff HEAD~1 HEAD)"
  # Each edit shows, line ends and what sorting drops included.
  edit() {
    cp -- "$4" before
    eval "$1"
    git diff >../diff 2>&1 || fail "$2: git diff failed: $(cat ../diff)"
    grep -q "$3" ../diff || fail "$2: the change does not show: $(cat ../diff)"
    cp before ./"$4"
  }
  edit "sed -i 's/^mov 1/zzz 9\r\nmov 1/' ./-x.tbl" "a new line" '^+zzz 9' -x.tbl
  edit "printf 'trailer\r\n' >>t.tbl" "a trailer" '^+trailer' t.tbl
  edit "sed -i 's/table 2 lines/table 7 lines/' t.tbl" "a count line" '^+; table 7 lines' t.tbl
  edit "sed -i 's/^add 2\r$/add 2/' t.tbl" "a line end" '^+add 2$' t.tbl
  edit "sed -i 's/^add 2\r$/<<<<<<< ours\r\nadd 3\r\n=======\r\nadd 2\r\n>>>>>>> theirs\r/' t.tbl" \
    "conflict markers" '^+<<<<<<< ours' t.tbl
  printf 'trailer\r\n' >>t.tbl && sed -i 's/^k0300 1/k0300 2/' long.tbl && git commit -qam more
  # Untracked files named as the filter's options change nothing.
  for f in $OPTION_NAMES; do printf 'x\n' >./"$f"; done
  for cmd in "diff HEAD~1" "log -p" "show" "blame t.tbl" "blame -- -x.tbl" "blame -- --check.tbl" \
      "blame long.tbl" "diff --check HEAD~1" "diff HEAD~4 -- -x.tbl"; do
    git $cmd >../out 2>&1 || fail "git $cmd: status $?: $(head -5 ../out)"
  done
  git log -p | grep -q '^+trailer' || fail "git log -p hides the trailer"
  git show | grep -q '^+k0300 2' || fail "git show hides the long table's change"
  # A table in upper case is a table to git too: under text=auto its CR LF
  # lines come back in a clone as they were committed.
  cd .. && rm -rf upper && git init -q upper && cd upper || fail "git init"
  { printf '* text=auto\n'; grep -E '^\*\.\[tT\]\[bB\]\[lL\] ' <<<"$readme"; } >.gitattributes
  cp "$fixtures/sorted.tbl" X.TBL && git add . && git commit -qm upper || fail "commit X.TBL"
  [ "$(git check-attr merge -- X.TBL)" = "X.TBL: merge: vardeln" ] || fail "$(git check-attr merge -- X.TBL)"
  cd .. && git clone -q upper upper-clone || fail "clone"
  cmp -s "$fixtures/sorted.tbl" upper-clone/X.TBL || fail "X.TBL changed in a clone: $(od -c upper-clone/X.TBL | head)"
  (cd upper-clone && "$fmt" --check -- X.TBL >../out 2>&1) || fail "--check X.TBL in a clone: $(cat out)"
  (cd upper-clone && git diff --check HEAD~0 >../out 2>&1; git show --check >>../out 2>&1) ||
    fail "git's check flags the CRs: $(cat out)"
  ;;
install_git)
  # vardeln-fmt --install-git writes the settings that the README gives,
  # into the user's git config or, with --local, this clone's; twice is as
  # once; and a clone so set up merges tables with the driver.
  command -v git >/dev/null || exit 77
  export PATH="$(dirname "$fmt"):$PATH" HOME="$PWD/home" XDG_CONFIG_HOME="$PWD/home/.config"
  export GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@t GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@t
  mkdir home
  readme=$(sed -n '/^## Tables in git/,/^## Building/p' "$source/README.md")
  attributes=$(grep -E '^    \*\.\[tT\]\[bB\]\[lL\] ' <<<"$readme" | sed 's/^    //')
  settings=$(grep -E '^    git config' <<<"$readme" | sed 's/^    git config //')
  [ -n "$settings" ] || fail "no git config lines in the README"
  "$fmt" --install-git >out 2>err || fail "--install-git: status $?: $(cat err)"
  [ ! -s err ] || fail "--install-git: stderr: $(cat err)"
  grep -q "the user's git config" out || fail "--install-git does not say where: $(cat out)"
  "$fmt" --install-git >out 2>err || fail "--install-git again: status $?: $(cat err)"
  [ "$(cat out)" = "vardeln-fmt: git is set up for tables already, in the user's git config" ] ||
    fail "--install-git again: $(cat out)"
  # A value of the user's own is kept, and said, unless forced; a driver
  # line of an earlier version is ours, and replaced.
  git config --global merge.vardeln.driver 'vardeln-fmt --merge --diff3 %O %A %B'
  git config --global diff.tbl.textconv 'vardeln-fmt --textconv'
  "$fmt" --install-git >out 2>err
  [ $? = 1 ] || fail "--install-git over the user's own: status $?"
  [ ! -s out ] || fail "--install-git over the user's own: $(cat out)"
  cat >want <<'EOF2'
vardeln-fmt: merge.vardeln.driver in the user's git config holds a value of its own: 'vardeln-fmt --merge --diff3 %O %A %B'
  vardeln-fmt --install-git --force would set it to 'vardeln-fmt --merge --driver --no-fsync --marker-size %L --name %P -- %O %A %B'
vardeln-fmt: nothing changed
EOF2
  diff want err >&2 || fail "--install-git over the user's own: the message"
  [ "$(git config --global merge.vardeln.driver)" = 'vardeln-fmt --merge --diff3 %O %A %B' ] ||
    fail "--install-git replaced the user's own driver"
  "$fmt" --install-git --force >out 2>err || fail "--install-git --force: $(cat err)"
  grep -q "diff.tbl.textconv 'vardeln-fmt --textconv' shows tables sorted" out ||
    fail "--install-git says nothing of the diff filter: $(cat out)"
  git config --global --unset diff.tbl.textconv
  git config --global merge.vardeln.driver 'vardeln-fmt --merge %O %A %B --marker-size %L --name %P'
  git config --global --add merge.vardeln.name 'a second name'
  "$fmt" --install-git >out 2>err
  [ $? = 1 ] || fail "--install-git over two values: status $?"
  grep -q "merge.vardeln.name in the user's git config holds a value of its own: 'a second name'" err ||
    fail "--install-git over two values: $(cat err)"
  grep -q "merge.vardeln.driver" err && fail "--install-git takes an earlier driver line for the user's: $(cat err)"
  "$fmt" --install-git --force >out 2>err || fail "--install-git --force over two values: $(cat err)"
  # A git that fails a setting, or dies of a signal: status 2, the setting named.
  mkdir fake
  for how in "exit 5" "kill -9 \$\$"; do
    printf '#!/bin/sh\ncase "$*" in *--replace-all*) %s ;; esac\nexec %s "$@"\n' "$how" "$(command -v git)" >fake/git
    chmod +x fake/git
    git config --global --unset-all merge.vardeln.driver
    PATH="$PWD/fake:$PATH" "$fmt" --install-git >out 2>err
    [ $? = 2 ] || fail "a git that fails ($how): status $?"
    grep -q "^vardeln-fmt: git config --global merge.vardeln.driver: status" err ||
      fail "a git that fails ($how): $(cat err)"
  done
  "$fmt" --install-git >out 2>err || fail "--install-git: $(cat err)"
  git init -q repo && cd repo || fail "git init"
  printf '%s\n' "$attributes" >.gitattributes
  for where in --global --local; do
    [ $where = --global ] || { "$fmt" --install-git --local >../out 2>&1 && "$fmt" --install-git --local >../out 2>&1; } ||
      fail "--install-git --local: $(cat ../out)"
    while read -r key value; do
      eval "want=$value"
      [ "$(git config $where --get-all "$key")" = "$want" ] ||
        fail "$where $key: '$(git config $where --get-all "$key")', not '$want'"
    done <<<"$settings"
  done
  crlf() { printf '%s\r\n' "$@"; }
  crlf '@TABLE' 'add 1' 'mov 2' '; table 2 lines' '@END' >t.tbl
  git add . && git commit -qm base && git branch -q side
  crlf '@TABLE' 'add 1' 'cmp 5' 'mov 2' '; table 3 lines' '@END' >t.tbl && git commit -qam main
  git checkout -q side
  crlf '@TABLE' 'add 1' 'and 4' 'mov 2' '; table 3 lines' '@END' >t.tbl && git commit -qam side
  git checkout -q main 2>/dev/null || git checkout -q master
  git config --global --unset-all merge.vardeln.driver  # the clone's own setting merges
  git merge -q side -m merge >../merge.out 2>&1 || fail "git merge: $(cat ../merge.out)"
  crlf '@TABLE' 'add 1' 'and 4' 'cmp 5' 'mov 2' '; table 4 lines' '@END' | cmp -s - t.tbl ||
    fail "merged table: $(od -c t.tbl | head)"
  # A driver set in a file that the user's config includes, or includes
  # where a condition holds, is the user's own: named with its file, kept
  # even where forced, and nothing is written.
  for how in "include" "includeIf \"gitdir:$PWD/\""; do
    export HOME="$PWD/home-$RANDOM"
    mkdir "$HOME" && printf '[%s]\n\tpath = %s\n' "$how" "$HOME/extra" >"$HOME/.gitconfig"
    printf '[merge "vardeln"]\n\tdriver = my-merge %%O %%A %%B\n' >"$HOME/extra"
    for force in "" --force; do
      "$fmt" --install-git $force >out 2>err
      [ $? = 1 ] || fail "$how $force: status $?: $(cat out err)"
      grep -q "^vardeln-fmt: merge.vardeln.driver in $HOME/extra, which the user's git config includes, holds a value of its own: 'my-merge %O %A %B'" err ||
        fail "$how $force: $(cat err)"
      [ -z "$(git config --global merge.vardeln.driver)" ] || fail "$how $force: written"
    done
  done
  # --attributes marks the tables in the work tree's .gitattributes once,
  # made where there is none, the line behind the others in their own line
  # ends, from a directory below the top too; and git then takes tables so.
  export HOME="$PWD/home-marked" && mkdir "$HOME"
  git init -q marked && mkdir marked/sub && cd marked/sub || fail "git init marked"
  top=$(cd .. && pwd)
  said="vardeln-fmt: marked the tables in $top/.gitattributes:
  $attributes"
  for round in made kept; do
    "$fmt" --install-git --local --attributes >../../out 2>../../err ||
      fail "--attributes ($round): status $?: $(cat ../../err)"
    want=$said lines=2
    [ "$round" = made ] || { want="vardeln-fmt: $top/.gitattributes marks the tables already" lines=1; }
    [ "$(tail -n $lines ../../out)" = "$want" ] || fail "--attributes ($round): $(cat ../../out)"
    [ "$(cat ../.gitattributes)" = "$attributes" ] || fail "--attributes ($round): $(od -c ../.gitattributes)"
  done
  [ "$(git check-attr merge -- t.tbl T.TBL)" = "t.tbl: merge: vardeln
T.TBL: merge: vardeln" ] || fail "--attributes: git check-attr: $(git check-attr merge -- t.tbl T.TBL)"
  printf '*.c text\r\n*.tbl merge=text' >../.gitattributes
  "$fmt" --install-git --local --attributes >../../out 2>&1 || fail "--attributes over CR LF: $(cat ../../out)"
  printf '*.c text\r\n*.tbl merge=text\r\n%s\r\n' "$attributes" | cmp -s - ../.gitattributes ||
    fail "--attributes over CR LF: $(od -c ../.gitattributes)"
  mkdir ../../outside && cd ../../outside || fail "mkdir outside"
  GIT_CEILING_DIRECTORIES=$(dirname "$PWD") "$fmt" --install-git --attributes >../out 2>../err
  [ $? = 2 ] || fail "--attributes outside a work tree: status $?"
  [ "$(cat ../err)" = "vardeln-fmt: --attributes: not in a git work tree; nothing changed" ] ||
    fail "--attributes outside a work tree: $(cat ../err)"
  [ -z "$(git config --global merge.vardeln.driver)" ] || fail "--attributes outside a work tree: set"
  ;;
rename_race)
  # A writer replaces the table by rename 3,000 times, each version one
  # more than the last, while vardeln-fmt rewrites it in a loop. Before each
  # new version the writer looks: the table must hold its last version, or
  # that version sorted, never an older one sorted over it. (An older one
  # may show for a moment, swapped in and found to be the wrong one, before
  # it is swapped back: the writer looks again after a while.) The generic
  # POSIX hooks have no swap: the window between the last look and the
  # rename is theirs, and the case is skipped.
  [ -z "${VARDELN_GENERIC_POSIX:-}" ] || exit 77
  printf '; version 0\r\n@TABLE\r\nb 1\r\na 2\r\n; table 2 lines\r\n@END\r\n' >t.tbl
  (while [ ! -e done ]; do "$fmt" -q t.tbl 2>/dev/null; done) &
  lost=0
  for n in $(seq 1 3000); do
    IFS= read -r first <t.tbl
    if [ "$first" != "; version $((n - 1))"$'\r' ]; then
      sleep 0.2
      IFS= read -r first <t.tbl
      [ "$first" = "; version $((n - 1))"$'\r' ] || lost=$((lost + 1))
    fi
    printf '; version %d\r\n@TABLE\r\nb 1\r\na 2\r\n; table 2 lines\r\n@END\r\n' "$n" >new
    mv new t.tbl
  done
  touch done
  wait
  [ $lost = 0 ] || fail "$lost of 3000 versions lost under a sorted copy of an older one"
  [ "$(ls)" = "$(printf 'done\nt.tbl')" ] || fail "files left: $(ls)"
  ;;
append_only)
  # An append-only or immutable directory or table takes a new file but not
  # the rename: refused before anything is written, and nothing left beside
  # the table. Setting the flags takes the superuser and a file system that
  # has them; elsewhere the case is skipped, as on the generic POSIX hooks,
  # which see no flags.
  [ -z "${VARDELN_GENERIC_POSIX:-}" ] || exit 77
  mkdir d
  cp "$fixtures/unsorted.tbl" d/t.tbl
  chattr +a d 2>/dev/null || exit 77
  trap 'chattr -a -i d d/t.tbl 2>/dev/null; cd .. && rm -rf "$t"' EXIT
  for flag in "+a d" "-a d" "+a d/t.tbl" "-a d/t.tbl" "+i d"; do
    # shellcheck disable=SC2086
    chattr $flag || fail "chattr $flag"
    case $flag in -*) continue ;; esac
    "$fmt" d/t.tbl >out 2>err
    [ $? = 2 ] || fail "chattr $flag: status $?"
    [ "$(cat err)" = "vardeln-fmt: d/t.tbl: cannot write: Operation not permitted" ] ||
      fail "chattr $flag: stderr: $(cat err)"
    cmp -s d/t.tbl "$fixtures/unsorted.tbl" || fail "chattr $flag: the table changed"
    [ "$(ls -A d)" = t.tbl ] || fail "chattr $flag: left behind: $(ls -A d)"
  done
  ;;
git_ignores)
  # A walk leaves out what git leaves out, as git ls-files sees it: the
  # .gitignore files on the way down and above, the clone's info/exclude and
  # the user's core.excludesFile; .vardelnignore files anywhere, git or not.
  # A table named is checked all the same, and --no-ignore walks everything.
  command -v git >/dev/null || exit 77
  export HOME=$PWD/home XDG_CONFIG_HOME= GIT_CONFIG_NOSYSTEM=1
  mkdir -p home/.config/git repo/tables/build repo/tables/vendor repo/tables/deep && cd repo || fail "mkdir"
  git init -q . || fail "git init"
  printf '*.tmp.tbl\n' >../home/.config/git/ignore
  printf 'vendor/\n' >.git/info/exclude
  printf 'build/\n!keep.tbl\n' >.gitignore
  printf 'old*.tbl\n' >tables/.vardelnignore
  for f in t build/gen vendor/v deep/x.tmp deep/old1 deep/keep; do
    cp "$fixtures/unsorted.tbl" tables/$f.tbl
  done
  names() { sed -n 's/:5:1: warning: .*//p' | sort | tr '\n' ' '; }
  "$fmt" --check tables 2>err
  [ $? = 1 ] && [ "$(names <err)" = "tables/deep/keep.tbl tables/t.tbl " ] || fail "walk: $(cat err)"
  [ "$(git ls-files --others --exclude-standard tables | grep -v vardelnignore | tr '\n' ' ')" = \
    "tables/deep/keep.tbl tables/deep/old1.tbl tables/t.tbl " ] || fail "git sees $(git ls-files -o --exclude-standard)"
  (cd tables && "$fmt" --check deep 2>../err)
  [ "$(names <err)" = "deep/keep.tbl " ] || fail "walk from below: $(cat err)"
  "$fmt" --check --no-ignore tables 2>err
  [ "$(names <err | wc -w)" = 6 ] || fail "--no-ignore: $(cat err)"
  "$fmt" --check -- tables/build/gen.tbl tables/deep/x.tmp.tbl 2>err
  [ "$(names <err)" = "tables/build/gen.tbl tables/deep/x.tmp.tbl " ] || fail "named: $(cat err)"
  # A named table that .vardelnignore or --exclude leaves out is passed over,
  # as a walk passes it over, so that the hooks and --check . agree; and
  # --exclude '!...' takes it back.
  "$fmt" --check -- tables/deep/old1.tbl 2>err
  [ $? = 0 ] && [ ! -s err ] || fail "named, .vardelnignore: $(cat err)"
  (cd tables/deep && "$fmt" --check -- old1.tbl 2>../../err)
  [ $? = 0 ] && [ ! -s err ] || fail "named from below, .vardelnignore: $(cat err)"
  "$fmt" --check --exclude=t.tbl -- tables/t.tbl 2>err
  [ $? = 0 ] && [ ! -s err ] || fail "named, --exclude: $(cat err)"
  "$fmt" --check --exclude='!old1.tbl' -- tables/deep/old1.tbl 2>err
  [ $? = 1 ] && [ "$(names <err)" = "tables/deep/old1.tbl " ] || fail "--exclude '!': $(cat err)"
  "$fmt" --check --exclude='!old1.tbl' tables 2>err
  [ "$(names <err)" = "tables/deep/keep.tbl tables/deep/old1.tbl tables/t.tbl " ] ||
    fail "--exclude '!' in a walk: $(cat err)"
  # A table that git tracks is checked though an ignore file names it, as
  # git checks it; untracked ones beside it stay left out.
  git add -f tables/vendor/v.tbl tables/build/gen.tbl || fail "git add -f"
  "$fmt" --check tables 2>err
  [ "$(names <err)" = "tables/build/gen.tbl tables/deep/keep.tbl tables/t.tbl tables/vendor/v.tbl " ] ||
    fail "tracked: $(cat err)"
  cp "$fixtures/unsorted.tbl" tables/vendor/w.tbl
  "$fmt" --check tables 2>err
  ! grep -q "vendor/w.tbl" err || fail "untracked beside tracked: $(cat err)"
  rm tables/vendor/w.tbl && git rm -q --cached tables/vendor/v.tbl tables/build/gen.tbl
  # A nested repository is read by its own rules alone, from above and
  # from inside alike.
  mkdir -p sub/d && git -C sub init -q && printf 'd/\n' >.git/info/exclude.outer &&
    printf 'd/\n' >>.gitignore && cp "$fixtures/unsorted.tbl" sub/d/n.tbl || fail "nested"
  "$fmt" --check . 2>err
  grep -q "^sub/d/n.tbl:5:1" err || grep -q "^./sub/d/n.tbl:5:1" err || fail "nested, from above: $(cat err)"
  "$fmt" --check sub 2>err
  grep -q "^sub/d/n.tbl:5:1" err || fail "nested, named: $(cat err)"
  rm -rf sub && sed -i '$d' .gitignore
  # Two stars or more are git's "**", and core.ignoreCase folds as git does.
  printf '***/t.tbl\n' >>.gitignore
  "$fmt" --check tables 2>err
  ! grep -q "tables/t.tbl" err || fail "***/t.tbl: $(cat err)"
  sed -i '$d' .gitignore && printf 'T.TBL\n' >>.gitignore && git config core.ignoreCase true
  "$fmt" --check tables 2>err
  ! grep -q "tables/t.tbl" err || fail "core.ignoreCase: $(cat err)"
  git config core.ignoreCase false
  "$fmt" --check tables 2>err
  grep -q "tables/t.tbl" err || fail "core.ignoreCase false: $(cat err)"
  sed -i '$d' .gitignore && git config --unset core.ignoreCase
  # Outside a git work tree (this one may be in the sources' clone) only
  # .vardelnignore counts.
  outside=$(mktemp -d) && cp -r tables .gitignore "$outside" && cd "$outside" || fail "mktemp"
  if ! git rev-parse 2>/dev/null; then
    "$fmt" --check tables 2>err
    [ "$(names <err | wc -w)" = 5 ] && ! grep -q old1 err || { rm -rf "$outside"; fail "outside git: $(cat err)"; }
  fi
  cd "$OLDPWD" && rm -rf "$outside"
  ;;
driver_hint)
  # A check in a clone whose attributes merge tables with the driver, but
  # that has no driver set up, says once how to set it up; with the driver,
  # or with -q, or outside such a clone, it says nothing of it.
  command -v git >/dev/null || exit 77
  export HOME=$PWD/home GIT_CONFIG_NOSYSTEM=1 XDG_CONFIG_HOME=
  mkdir home && git init -q repo && cd repo || fail "git init"
  printf '*.tbl -text merge=vardeln\n' >.gitattributes
  cp "$fixtures/unsorted.tbl" a.tbl && cp "$fixtures/unsorted.tbl" b.tbl
  hint="vardeln-fmt: the attributes merge tables with merge=vardeln, but git has no merge.vardeln.driver here, so it merges them as text; vardeln-fmt --install-git sets it up"
  "$fmt" --check -- a.tbl b.tbl 2>err
  [ $? = 1 ] && [ "$(grep -c 'merge.vardeln.driver' err)" = 1 ] && [ "$(tail -n 1 err)" = "$hint" ] ||
    fail "no driver: $(cat err)"
  # Whichever table has the attribute, in any order, and in a walk.
  printf '*.tbl -text\nb.tbl merge=vardeln\n' >.gitattributes
  for args in "a.tbl b.tbl" "b.tbl a.tbl" "."; do
    "$fmt" --check -- $args 2>err
    [ "$(tail -n 1 err)" = "$hint" ] || fail "no hint for --check $args: $(cat err)"
  done
  printf '*.tbl -text merge=vardeln\n' >.gitattributes
  "$fmt" --check -q -- a.tbl 2>err
  ! grep -q merge.vardeln err || fail "-q: $(cat err)"
  git config merge.vardeln.driver 'vardeln-fmt --merge --marker-size %L --name %P -- %O %A %B'
  "$fmt" --check -- a.tbl 2>err
  ! grep -q merge.vardeln err || fail "with the driver: $(cat err)"
  git config --unset merge.vardeln.driver
  printf '*.tbl -text\n' >.gitattributes
  "$fmt" --check -- a.tbl 2>err
  ! grep -q merge.vardeln err || fail "without the attribute: $(cat err)"
  ;;
colour)
  # Findings in gcc's colours on a terminal (script(1) gives the run one),
  # never in a pipe, nor with NO_COLOR set or a dumb terminal.
  command -v script >/dev/null || exit 77
  # Where no terminal can be had (no /dev/pts in a chroot), the case is
  # skipped.
  script -qec 'test -t 2' /dev/null </dev/null >/dev/null 2>&1 || exit 77
  cp "$fixtures/unsorted.tbl" u.tbl
  on_terminal() { TERM=${TERM_WANTED:-xterm} script -qec "$*" /dev/null </dev/null | tr -d '\r'; }
  coloured=$'\e[01m\e[Ku.tbl:5:1:\e[m\e[K \e[01;35m\e[Kwarning: \e[m\e[K'
  on_terminal "'$fmt' --check -- u.tbl" >out
  grep -qF "$coloured" out || fail "no colour on a terminal: $(od -c out | head)"
  "$fmt" --check -- u.tbl 2>err
  ! grep -q $'\e' err || fail "colour in a pipe: $(od -c err | head)"
  on_terminal "NO_COLOR=1 '$fmt' --check -- u.tbl" >out
  ! grep -q $'\e' out && grep -q "u.tbl:5:1: warning" out || fail "NO_COLOR: $(od -c out | head)"
  TERM_WANTED=dumb on_terminal "'$fmt' --check -- u.tbl" >out
  ! grep -q $'\e' out || fail "a dumb terminal: $(od -c out | head)"
  on_terminal "NO_COLOR= '$fmt' --check -- u.tbl" >out
  grep -qF "$coloured" out || fail "an empty NO_COLOR: $(od -c out | head)"
  ;;
completion)
  # The bash completion as bash runs it: options, their values, tables and
  # the directories that hold them, and after -- files alone. Each long
  # option of --help is in the completions of bash, zsh and fish, which zsh
  # and fish read without a fault where they are installed.
  # shellcheck source=../completions/vardeln-fmt.bash
  . "$source/completions/vardeln-fmt.bash"
  words() {
    COMP_WORDS=("$@") COMP_CWORD=$(($# - 1)) COMPREPLY=()
    _vardeln_fmt
    [ ${#COMPREPLY[@]} = 0 ] || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' '
  }
  mkdir tables && touch a.tbl B.TBL c.txt ./--check.tbl
  expect() {
    local want=$1
    shift
    [ "$(words vardeln-fmt "$@")" = "$want" ] || fail "vardeln-fmt $*: '$(words vardeln-fmt "$@")', not '$want'"
  }
  expect "--force --format " --fo
  expect "--format " --form
  expect "--check " --che
  expect "--diff --diff-algorithm --diff3 " --dif
  expect "histogram " --diff-algorithm h
  expect "github gitlab json junit sarif text " --format ""
  expect "always auto " --color a
  # bash breaks a word at '=': --format=TAB and --format=j TAB.
  expect "github gitlab json junit sarif text " --format =
  expect "json junit " --format = j
  expect "always auto never " --color = ""
  expect "histogram myers " --diff-algorithm = ""
  expect "./--check.tbl B.TBL a.tbl tables " ""
  expect "./--check.tbl B.TBL a.tbl tables " --check ""
  expect "--check.tbl " -- --ch
  expect "c.txt " --exclude-from c
  expect "" --name x
  for option in $("$fmt" --help | grep -o -- '--[a-z0-9-]*' | LC_ALL=C sort -u); do
    [[ " $(words vardeln-fmt --) " == *" $option "* ]] || [ "$option" = -- ] ||
      [[ " $(words vardeln-fmt -) " == *" $option "* ]] || fail "bash: no $option"
    grep -qF -- "$option" "$source/completions/_vardeln-fmt" || fail "zsh: no $option"
    grep -qE -- "-l ${option#--}( |$)" "$source/completions/vardeln-fmt.fish" || fail "fish: no $option"
  done
  if command -v zsh >/dev/null; then
    zsh -n "$source/completions/_vardeln-fmt" || fail "zsh cannot read its completion"
    # zsh as it completes for a user who has compinit: a line typed and TAB
    # in a pseudo-terminal, and what zsh lists then.
    mkdir -p .zsh/fp && cp "$source/completions/_vardeln-fmt" .zsh/fp/
    cat >.zsh/list.zsh <<'ZSH'
zmodload zsh/zpty
zpty z zsh -f -i
zpty -w z "PS1='> '; unsetopt automenu; setopt autolist; fpath=($ZFP \$fpath); autoload -U compinit; compinit -u -D; cd $ZCWD"
zpty -w -n z "$ZLINE"$'\t'
sleep 1
out=
while zpty -r -t z line; do out+=$line; done
zpty -d z
# The list stands between the line as typed and the line shown again.
out=${out#*$ZLINE}
print -r -- ${out%$ZLINE*}
ZSH
    zsh_lists() {
      ZLINE=$1 ZFP=$PWD/.zsh/fp ZCWD=$PWD timeout 30 zsh -f .zsh/list.zsh | tr -d '\r' |
        sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' | tr -s ' \n' '\n\n' | grep -E '^[a-z]+$' | LC_ALL=C sort -u | tr '\n' ' '
    }
    for c in "vardeln-fmt --format=|github gitlab json junit sarif text " \
      "vardeln-fmt --color=|always auto never " \
      "vardeln-fmt --diff-algorithm=|histogram myers "; do
      got=$(zsh_lists "${c%%|*}")
      [ "$got" = "${c#*|}" ] || fail "zsh: ${c%%|*}: '$got', not '${c#*|}'"
    done
  fi
  if command -v fish >/dev/null; then
    fish --no-execute "$source/completions/vardeln-fmt.fish" || fail "fish cannot read its completion"
    # fish offers what bash does: the values after = or a space, and for
    # names tables and directories, files only where an option takes one.
    # A name that begins with '-' is ./NAME before --, which fish shows
    # once ./ is typed, as it hides what begins with '.' until then.
    offered() {
      fish --no-config -c "source '$source/completions/vardeln-fmt.fish'; complete -C '$1'" |
        cut -f1 | LC_ALL=C sort | tr '\n' ' '
    }
    for c in "vardeln-fmt --format=|--format=github --format=gitlab --format=json --format=junit --format=sarif --format=text " \
      "vardeln-fmt --color |always auto never " \
      "vardeln-fmt --diff-algorithm=|--diff-algorithm=histogram --diff-algorithm=myers " \
      "vardeln-fmt |B.TBL a.tbl tables/ " \
      "vardeln-fmt ./|./--check.tbl ./B.TBL ./a.tbl ./tables/ " \
      "vardeln-fmt -- |--check.tbl B.TBL a.tbl tables/ " \
      "vardeln-fmt --exclude-from |--check.tbl B.TBL a.tbl c.txt tables/ "; do
      got=$(offered "${c%%|*}")
      [ "$got" = "${c#*|}" ] || fail "fish: ${c%%|*}: '$got', not '${c#*|}'"
    done
  fi
  ;;
walk_errors)
  # A subdirectory that cannot be read is named on its own, and the rest of
  # the walk is checked; the status is 2 at the end.
  as_user=()
  program=$fmt
  if [ "$(id -u)" = 0 ]; then
    # The superuser reads any directory: the check runs as nobody, in a
    # directory and with a copy of the program that nobody can reach.
    command -v setpriv >/dev/null || exit 77
    outside=$(mktemp -d /tmp/vardeln-walk.XXXXXX) || fail "mktemp"
    trap 'chmod -R u+rwx "$outside"; rm -rf "$outside"; cd .. && rm -rf "$t"' EXIT
    chmod 755 "$outside" && cd "$outside" || fail "cd"
    cp "$fmt" ./vardeln-fmt && program=$PWD/vardeln-fmt
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  fi
  mkdir -p d/a d/b/deep d/c
  cp "$fixtures/sorted.tbl" d/a/s.tbl
  cp "$fixtures/unsorted.tbl" d/b/deep/u.tbl
  cp "$fixtures/unsorted.tbl" d/c/u.tbl
  chmod -R a+rX d && chmod 000 d/b
  "${as_user[@]}" "$program" --check d >out 2>err
  status=$?
  chmod 755 d/b
  [ $status = 2 ] || fail "status $status: $(cat err)"
  want="vardeln-fmt: d/b: Permission denied
d/c/u.tbl:5:1: warning: key 'add' sorts before 'mov', the key above it
1 of 2 tables not in sorted form; vardeln-fmt FILE... sorts them"
  [ "$(cat err)" = "$want" ] || fail "stderr: $(cat err)"
  ;;
vim_plugin)
  # The Vim plugin, as a user runs it: :VardelnFmt sorts the buffer, and
  # where vardeln-fmt refuses, leaves it exactly as it was and shows why.
  command -v vim >/dev/null || exit 77
  export PATH="$(dirname "$fmt"):$PATH"
  cat >format.vim <<'EOF'
filetype on
runtime plugin/vardeln.vim
execute 'edit' g:table
redir! > messages
VardelnFmt
redir END
call writefile([&filetype], 'filetype')
call writefile([&fileformat . ' ' . len(filter(getline(1, '$'), 'v:val =~# "\r"'))], g:table . '.shown')
write
qall!
EOF
  vim_fmt() {
    timeout 60 vim -N -u NONE -i NONE -n -es --cmd "set rtp^=$source/editors/vim" \
      --cmd "let g:table = '$1'" -S format.vim </dev/null
  }
  cp "$fixtures/unsorted.tbl" u.tbl
  cp "$fixtures/sorted.tbl" s.tbl
  cp "$fixtures/drops.tbl" d.tbl
  cp "$fixtures/conflict.tbl" c.tbl
  printf '@TABLE\nmov 1\r\nadd 2\n' >mixed.tbl
  : >new.tbl
  for f in u s d c mixed new; do cp $f.tbl $f.before; done
  vim_fmt u.tbl || fail "vim: status $?"
  "$vardeln" u.before | cmp -s - u.tbl || fail "unsorted: not vardeln's bytes: $(od -c u.tbl | head)"
  [ "$(cat filetype)" = vardeln ] || fail "the filetype is '$(cat filetype)'"
  ! grep -q vardeln-fmt messages || fail "unsorted: messages: $(cat messages)"
  for f in s new; do
    vim_fmt $f.tbl || fail "vim: status $?"
    cmp -s $f.before $f.tbl || fail "$f: changed: $(od -c $f.tbl | head)"
  done
  vim_fmt mixed.tbl || fail "vim: status $?"
  "$vardeln" mixed.before | cmp -s - mixed.tbl || fail "mixed line ends: $(od -c mixed.tbl | head)"
  # No CR shows: the tables are read as DOS text, a LF alone too.
  for f in u s mixed new; do
    [ "$(cat $f.tbl.shown)" = "dos 0" ] || fail "$f: the buffer is '$(cat $f.tbl.shown)', not DOS text with no CR shown"
  done
  for f in d c; do
    vim_fmt $f.tbl || fail "vim: status $?"
    cmp -s $f.before $f.tbl || fail "$f: the refused buffer changed: $(od -c $f.tbl | head)"
  done
  grep -q "vardeln-fmt: c.tbl: merge conflict markers, line 3; resolve them first" messages ||
    fail "the refusal is not shown: $(cat messages)"
  ;;
pre_commit)
  # The hooks of .pre-commit-hooks.yaml, tried on a repository made here.
  command -v pre-commit >/dev/null && command -v git >/dev/null || exit 77
  export PATH="$(dirname "$fmt"):$PATH" PRE_COMMIT_HOME="$PWD/cache"
  export GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@t GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@t
  # pre-commit clones the project: git's pack-objects starts a thread a
  # core, each with an arena of malloc's, which a machine of many cores
  # cannot fit in the test's limit of address space. pre-commit passes git
  # no GIT_ variable, so the setting is in a home of the test's own.
  export HOME="$PWD/home" XDG_CONFIG_HOME="$PWD/home/.config"
  mkdir -p "$HOME" && git config --global pack.threads 1
  git init -q repo && cd repo || fail "git init"
  cp "$fixtures/unsorted.tbl" t.tbl && cp "$fixtures/sorted.tbl" s.tbl && git add .
  pre-commit try-repo "$source" vardeln-fmt-check --all-files >../out 2>&1
  [ $? = 1 ] || fail "the check passed an unsorted table: $(cat ../out)"
  grep -q "t.tbl:5:1: warning: key 'add' sorts before 'mov'" ../out || fail "no finding: $(cat ../out)"
  # A hook that fails says which build ran it.
  grep -qxF "$("$fmt" --version)" ../out || fail "no version: $(cat ../out)"
  cmp -s t.tbl "$fixtures/unsorted.tbl" || fail "the check changed the table"
  pre-commit try-repo "$source" vardeln-fmt --all-files >../out 2>&1
  [ $? = 1 ] || fail "the rewrite passed though it changed a file: $(cat ../out)"
  "$vardeln" "$fixtures/unsorted.tbl" | cmp -s - t.tbl || fail "the hook did not sort the table"
  git add . && pre-commit try-repo "$source" vardeln-fmt-check --all-files >../out 2>&1 ||
    fail "sorted tables failed the check: $(cat ../out)"
  # Untracked files named as the hooks' options change nothing.
  for f in $OPTION_NAMES; do printf 'x\n' >./"$f"; done
  for hook in vardeln-fmt vardeln-fmt-check; do
    pre-commit try-repo "$source" $hook --all-files >../out 2>&1 ||
      fail "$hook beside files named as options: $(cat ../out)"
  done
  (for f in $OPTION_NAMES; do rm -f ./"$f"; done)
  # A table whose name reads as an option is checked as a table, and never
  # turns the hook's run into one that checks nothing.
  cp "$fixtures/unsorted.tbl" u.tbl && cp "$fixtures/sorted.tbl" './--exclude=*.tbl' && git add .
  pre-commit try-repo "$source" vardeln-fmt-check --all-files >../out 2>&1
  [ $? = 1 ] || fail "the check passed beside a name that reads as an option: $(cat ../out)"
  grep -q "^u.tbl:5:1: warning: key 'add' sorts before 'mov'" ../out || fail "no finding: $(cat ../out)"
  # With args of the user's own, as a .pre-commit-config.yaml gives them:
  # ended with --, as the README says, the names are names; without it, the
  # run is refused, never passed.
  mkdir ../hooks && cp "$source/.pre-commit-hooks.yaml" ../hooks/ &&
    git -C ../hooks init -q && git -C ../hooks add . && git -C ../hooks commit -qm hooks ||
    fail "a repository of the hooks"
  rev=$(git -C ../hooks rev-parse HEAD)
  for args in "[--exclude, vendor, --]" "[--exclude, vendor]"; do
    printf 'repos:\n  - repo: %s\n    rev: %s\n    hooks:\n      - id: vardeln-fmt-check\n        args: %s\n' \
      "$PWD/../hooks" "$rev" "$args" >.pre-commit-config.yaml
    pre-commit run vardeln-fmt-check --all-files >../out 2>&1
    status=$?
    case $args in
    *--]) [ $status = 1 ] && grep -q "^u.tbl:5:1: warning" ../out || fail "args $args: $status: $(cat ../out)" ;;
    *) [ $status = 1 ] && grep -q -- "--exclude=\*.tbl: read as an option, and it is the name of a file too" ../out ||
      fail "args $args: $status: $(cat ../out)" ;;
    esac
  done
  # Over many tables, the closing count is said once, not once a batch.
  rm -f .pre-commit-config.yaml
  for i in $(seq 100 204); do cp "$fixtures/unsorted.tbl" "m$i.tbl"; done && git add -A
  pre-commit try-repo "$source" vardeln-fmt-check --all-files >../out 2>&1
  [ "$(grep -c 'tables not in sorted form' ../out)" = 1 ] || fail "the count is said more than once: $(grep 'not in sorted' ../out)"
  grep -Eq "^10[5-9] of 10[5-9] tables not in sorted form" ../out ||
    fail "not one count of all: $(grep 'not in sorted' ../out)"
  rm m*.tbl && git add -A
  # Upper case names are tables too.
  rm -f u.tbl './--exclude=*.tbl' .pre-commit-config.yaml && cp "$fixtures/unsorted.tbl" U.TBL && git add -A
  pre-commit try-repo "$source" vardeln-fmt-check --all-files >../out 2>&1
  [ $? = 1 ] && grep -q "^U.TBL:5:1: warning" ../out || fail "U.TBL was not checked: $(cat ../out)"
  ;;
neovim_lsp)
  # Neovim's own client (vim.lsp) set up as the README says: it shows the
  # findings as a user types, and formatting_sync sorts the buffer or,
  # refused, leaves it.
  command -v nvim >/dev/null || exit 77
  export PATH="$(dirname "$fmt"):$PATH"
  editor_setup "Neovim 0.7" Neovim >init.lua || exit 1
  cat >check.lua <<'EOF'
local name = vim.fn.expand('%:r')
local function seen()
  local lines = {}
  for _, d in ipairs(vim.diagnostic.get(0)) do
    table.insert(lines, string.format('%d:%d: %d %s', d.lnum + 1, d.col + 1, d.severity, d.message))
  end
  table.sort(lines)
  return table.concat(lines, '\n')
end
local function wait_for(test) vim.wait(20000, test, 20) end
-- Typing, as a user does: a new line at the end of line 3, or a table.
if name == 't' then
  wait_for(function() return seen() ~= '' end)
  vim.cmd([[execute "normal! 3GA\<CR>cmp 3\<Esc>"]])
  wait_for(function() return seen():find("'add' sorts before 'cmp'") ~= nil end)
  vim.fn.writefile(vim.split(seen(), '\n'), name .. '.typed')
elseif name == 'n' or name == 'e' then
  wait_for(function() return vim.lsp.buf_is_attached(0, 1) end)
  vim.cmd([[execute "normal! i@TABLE\<CR>b 1\<CR>a 2\<Esc>"]])
elseif name == 's' then
  wait_for(function() return seen() ~= '' end)
  vim.cmd([[execute "normal! 3GIz\<Esc>2Gdd"]])
  -- Neovim counts the CR as a character of its line, so the server, which
  -- counts it as a line end, as the protocol does, says that it is in doubt.
  wait_for(function() return seen():find("'add' sorts before 'zmov'") or seen():find('whole again') end)
end
wait_for(function() return seen() ~= '' end)
-- The outline, as the buffer's symbols: each key, with its comments.
local symbols = {}
local replies = vim.lsp.buf_request_sync(0, 'textDocument/documentSymbol',
  { textDocument = vim.lsp.util.make_text_document_params() }, 10000) or {}
for _, reply in pairs(replies) do
  for _, s in ipairs(reply.result or {}) do table.insert(symbols, s.name .. ' [' .. (s.detail or '') .. ']') end
end
vim.fn.writefile(symbols, name .. '.symbols')
-- A hover on the key of line 5, and the folds.
local document = vim.lsp.util.make_text_document_params()
local help = {}
local hovers = vim.lsp.buf_request_sync(0, 'textDocument/hover',
  { textDocument = document, position = { line = 4, character = 1 } }, 10000) or {}
for _, reply in pairs(hovers) do
  if reply.result then table.insert(help, reply.result.contents.value) end
end
local folds = vim.lsp.buf_request_sync(0, 'textDocument/foldingRange',
  { textDocument = document }, 10000) or {}
for _, reply in pairs(folds) do
  for _, f in ipairs(reply.result or {}) do
    table.insert(help, f.startLine .. '-' .. f.endLine .. ' ' .. (f.kind or ''))
  end
end
vim.fn.writefile(help, name .. '.help')
-- The workspace's symbols, for a query typed in lower case.
local found = {}
local symbols_found = vim.lsp.buf_request_sync(0, 'workspace/symbol', { query = 'mov' }, 10000) or {}
for _, reply in pairs(symbols_found) do
  for _, s in ipairs(reply.result or {}) do
    table.insert(found, s.name .. ' ' .. vim.fn.fnamemodify(vim.uri_to_fname(s.location.uri), ':t'))
  end
end
table.sort(found)
vim.fn.writefile(found, name .. '.workspace')
-- What was shown before formatting, and after: a refusal comes as a
-- diagnostic of its own, after the reply.
local before = seen()
vim.lsp.buf.formatting_sync(nil, 10000)
vim.wait(5000, function() return seen() ~= before end, 20)
local after = seen()
vim.fn.writefile(vim.split(before .. (after ~= '' and '\n' .. after or ''), '\n'), name .. '.diagnostics')
-- The buffer as the user sees it: its format, and how many lines show a CR.
local shown = 0
for _, l in ipairs(vim.api.nvim_buf_get_lines(0, 0, -1, false)) do
  if l:find('\r') then shown = shown + 1 end
end
vim.fn.writefile({ vim.bo.fileformat .. ' ' .. shown }, name .. '.shown')
vim.cmd('write')
vim.cmd('qall!')
EOF
  editor_tables
  # A project of its own, whose root the set-up finds by its .git.
  git init -q . || fail "git init"
  editor_runs timeout 60 nvim --headless --clean -u init.lua -c 'luafile check.lua'
  STRAY_CR=refused editor_results Neovim
  [ "$(cat u.symbols)" = "$(printf 'mov []\nadd [the add family]')" ] || fail "Neovim: the outline: $(cat u.symbols)"
  [ "$(cat u.help)" = "$(printf "key 'add': 1 element line has it; sorted, it is on line 4\n1-6 region")" ] ||
    fail "Neovim: the hover and the folds: $(cat u.help)"
  grep -q "^mov u.tbl$" u.workspace || fail "Neovim: no workspace symbol for 'mov': $(cat u.workspace)"
  ;;
emacs_lsp)
  # Emacs with eglot set up as the README says: Flymake shows the findings
  # as a user types, and eglot-format-buffer sorts the buffer or, refused,
  # leaves it.
  command -v emacs >/dev/null || exit 77
  export PATH="$(dirname "$fmt"):$PATH"
  editor_setup "Emacs with eglot" Emacs >init.el || exit 1
  # A project of its own, whose folder eglot gives the server.
  git init -q .
  cat >check.el <<'EOF'
(defun seen ()
  (let ((lines (mapcar (lambda (d)
                         (save-excursion
                           (goto-char (flymake-diagnostic-beg d))
                           (format "%d:%d: %s %s\n" (line-number-at-pos) (1+ (current-column))
                                   (flymake-diagnostic-type d) (flymake-diagnostic-text d))))
                       (flymake-diagnostics))))
    (apply #'concat (sort lines #'string<))))
(defun wait-for (test)
  (let ((tries 0))
    (while (and (< tries 200) (not (funcall test)))
      (accept-process-output nil 0.1)
      (when (= (% tries 5) 4) (flymake-start))
      (setq tries (1+ tries)))))
(defun named (ext) (concat (file-name-base buffer-file-name) ext))
(find-file (car command-line-args-left))
(setq command-line-args-left nil)
(run-hooks 'post-command-hook)      ; eglot-ensure connects after a command
;; Typing, as a user does: a new line at the end of line 3, or a table;
;; the changes are sent at once, as eglot does when Emacs is idle.
(cond ((equal (named "") "t")
       (wait-for #'flymake-diagnostics)
       (goto-char (point-min))
       (forward-line 2)
       (execute-kbd-macro (kbd "C-e RET c m p SPC 3"))
       (eglot--signal-textDocument/didChange)
       (wait-for (lambda () (string-match-p "'add' sorts before 'cmp'" (seen))))
       (let ((text (seen))) (with-temp-file (named ".typed") (insert text))))
      ((member (named "") '("n" "e"))
       (wait-for #'eglot-current-server)
       (execute-kbd-macro (kbd "@ T A B L E RET b SPC 1 RET a SPC 2"))
       (eglot--signal-textDocument/didChange))
      ((equal (named "") "s")
       (wait-for #'flymake-diagnostics)
       (goto-char (point-min))
       (forward-line 2)
       (execute-kbd-macro (kbd "z C-p C-a C-k C-k"))
       (eglot--signal-textDocument/didChange)
       (wait-for (lambda () (string-match-p "'add' sorts before 'zmov'" (seen))))))
(wait-for #'flymake-diagnostics)
;; The outline, as the buffer's symbols: each key, with its comments.
(let* ((reply (jsonrpc-request (eglot--current-server-or-lose) :textDocument/documentSymbol
                               `(:textDocument ,(eglot--TextDocumentIdentifier))))
       (names (mapcar (lambda (s) (format "%s [%s]\n" (plist-get s :name) (or (plist-get s :detail) "")))
                      reply)))
  (with-temp-file (named ".symbols") (insert (apply #'concat names))))
;; The workspace's symbols that hold "ad": the open table's from its buffer,
;; the others' from their files, as the folder is walked.
(let* ((reply (jsonrpc-request (eglot--current-server-or-lose) :workspace/symbol '(:query "AD")))
       (found (mapcar (lambda (s) (format "%s %s %d\n" (plist-get s :name)
                                          (file-name-nondirectory
                                           (plist-get (plist-get s :location) :uri))
                                          (plist-get (plist-get (plist-get (plist-get s :location) :range)
                                                                :start)
                                                     :line)))
                      reply)))
  (with-temp-file (named ".workspace") (insert (apply #'concat found))))
;; A hover on the key of line 5, and the folds.
(let* ((server (eglot--current-server-or-lose))
       (document `(:textDocument ,(eglot--TextDocumentIdentifier)))
       (hover (jsonrpc-request server :textDocument/hover
                               (append document '(:position (:line 4 :character 1)))))
       (folds (jsonrpc-request server :textDocument/foldingRange document)))
  (with-temp-file (named ".help")
    (when hover (insert (plist-get (plist-get hover :contents) :value) "\n"))
    (mapc (lambda (f) (insert (format "%d-%d %s\n" (plist-get f :startLine) (plist-get f :endLine)
                                      (or (plist-get f :kind) ""))))
          folds)))
;; What was shown before formatting, and after: a refusal comes as a
;; diagnostic of its own, after the reply.
(let ((before (seen)))
  (eglot-format-buffer)
  (eglot--signal-textDocument/didChange)
  ;; Flymake drops the findings on changed lines at once, before the
  ;; server's come: what follows is none, or the refusal.
  (wait-for (lambda () (let ((now (seen)))
                         (or (string-match-p "resolve them first" now) (equal now "")))))
  (let ((text (concat before (seen))))
    (with-temp-file (named ".diagnostics") (insert text))))
;; The buffer as the user sees it: its line ends, and how many CRs show.
(let ((eol (coding-system-eol-type buffer-file-coding-system))
      (shown (how-many "\r" (point-min) (point-max))))
  (with-temp-file (named ".shown") (insert (format "%s %d\n" (if (eq eol 1) "dos" eol) shown))))
(save-buffer)
(kill-emacs 0)
EOF
  editor_tables
  # A user's Emacs makes its packages' commands known before init.el.
  editor_runs timeout 60 emacs --batch -f package-activate-all -l init.el -l check.el
  editor_results Emacs
  [ "$(cat u.symbols)" = "$(printf 'mov []\nadd [the add family]')" ] || fail "Emacs: the outline: $(cat u.symbols)"
  [ "$(cat u.help)" = "$(printf "key 'add': 1 element line has it; sorted, it is on line 4\n1-6 region")" ] ||
    fail "Emacs: the hover and the folds: $(cat u.help)"
  # Asked while t is typed into: its key from the buffer, a line down; u's
  # from its file, sorted and saved; m's from its file, not yet opened.
  [ "$(cat t.workspace)" = "$(printf 'add m.tbl 3\nadd s.tbl 4\nadd t.tbl 5\nadd u.tbl 3')" ] ||
    fail "Emacs: the workspace's symbols: $(cat t.workspace)"
  ;;
vim_ale)
  # Vim with ALE set up as the README says: ALE shows the server's findings
  # as a user types, and its code action sorts the buffer; a refused one
  # has none.
  command -v vim >/dev/null && [ -d /usr/share/vim/vimfiles/pack/dist-bundle/opt/ale ] || exit 77
  export PATH="$(dirname "$fmt"):$PATH"
  editor_setup "Vim with ALE" Vim >vimrc || exit 1
  cat >check.vim <<'EOF'
let s:name = expand('%:r')
function! s:Seen() abort
  return sort(map(copy(ale#engine#GetLoclist(bufnr(''))),
        \ {_, d -> d.lnum . ':' . d.col . ': ' . d.type . ' ' . d.text}))
endfunction
function! s:WaitFor(test) abort
  let l:tries = 0
  while !eval(a:test) && l:tries < 200
    sleep 100m
    let l:tries += 1
  endwhile
endfunction
" Typing, as a user does: a new line at the end of line 3, or a table.
if s:name ==# 't'
  call s:WaitFor('!empty(s:Seen())')
  execute "normal! 3GA\<CR>cmp 3\<Esc>"
  ALELint
  call s:WaitFor('join(s:Seen()) =~# "''add'' sorts before ''cmp''"')
  call writefile(s:Seen(), s:name . '.typed')
elseif s:name ==# 'n' || s:name ==# 'e'
  execute "normal! i@TABLE\<CR>b 1\<CR>a 2\<Esc>"
  ALELint
elseif s:name ==# 's'
  call s:WaitFor('!empty(s:Seen())')
  execute "normal! 3GIz\<Esc>2Gdd"
  ALELint
  call s:WaitFor('join(s:Seen()) =~# "''add'' sorts before ''zmov''"')
endif
call s:WaitFor('!empty(s:Seen())')
call writefile(s:Seen(), s:name . '.diagnostics')
" On the first key out of order, the first code action, as a user picks it.
let s:order = filter(copy(ale#engine#GetLoclist(bufnr(''))), {_, d -> d.text =~# 'sorts before'})
if !empty(s:order)
  let s:tick = b:changedtick
  call cursor(s:order[0].lnum, s:order[0].col)
  call feedkeys("1\<CR>", 't')
  ALECodeAction
  call s:WaitFor('b:changedtick != s:tick')
endif
" The buffer as the user sees it: its format, and how many lines show a CR.
call writefile([&fileformat . ' ' . len(filter(getline(1, '$'), 'v:val =~# "\r"'))], s:name . '.shown')
write
qall!
EOF
  editor_tables
  editor_runs timeout 60 vim -N -u vimrc -i NONE -n -es -c 'source check.vim'
  editor_results "Vim with ALE" action
  ;;
*)
  fail "no such case"
  ;;
esac
exit 0
