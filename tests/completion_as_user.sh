#!/bin/bash
# vardeln-fmt's completions as a user meets them: a user made anew, with
# nothing but what useradd gives, starts bash, zsh and fish in tmux, each
# as it starts by itself (zsh's first start asks, and is given the
# configuration that it recommends), types a line and TAB, and the values
# of --format= and --color= are offered. The completions must have been
# installed first, where they are meant to be found (under /usr or
# /usr/local); this runs as root, and takes the user away at the end.
#   $1: where vardeln-fmt was installed, for the messages
set -u
where=${1:-/usr/local}
user=vardeln-completion-$$
fail() {
  echo "completion as a new user, under $where: $*" >&2
  exit 1
}
[ "$(id -u)" = 0 ] || fail "not root"
for tool in tmux bash zsh fish useradd; do
  command -v $tool >/dev/null || fail "no $tool"
done
command -v vardeln-fmt >/dev/null || fail "vardeln-fmt is not on the PATH"
useradd -m -s /bin/bash "$user" || fail "useradd"
session=vardeln-completion-$$
# The shells outlive kill-session for a moment, and userdel refuses a user
# who still runs a process; so they are killed and waited for first.
leave() {
  tmux kill-session -t "$session" 2>/dev/null
  pkill -KILL -u "$user" 2>/dev/null
  for _ in $(seq 50); do
    pgrep -u "$user" >/dev/null || break
    sleep 0.1
  done
  userdel -r "$user" 2>/dev/null || echo "could not remove the user $user" >&2
}
trap leave EXIT
home=$(getent passwd "$user" | cut -d: -f6)

# Waits until the pane shows what the pattern matches; the pane, or fails.
wait_for() {
  local pattern=$1 what=$2 pane
  for _ in $(seq 100); do
    pane=$(tmux capture-pane -p -t "$session")
    if grep -qE -- "$pattern" <<<"$pane"; then
      printf '%s\n' "$pane"
      return
    fi
    sleep 0.1
  done
  fail "$what: the pane shows
$pane"
}

# Starts the shell as the user's login shell, in a pane of its own.
start() {
  tmux kill-session -t "$session" 2>/dev/null
  tmux new-session -d -s "$session" -x 160 -y 40 "su -l $user -s $1"
}

# Types a line and TAB (twice for bash, which lists on the second), and
# checks that the pane then holds each word.
completes() {
  local shell=$1 line=$2 tabs=$3
  shift 3
  tmux send-keys -t "$session" -l "$line"
  for _ in $(seq "$tabs"); do
    tmux send-keys -t "$session" Tab
    sleep 0.3
  done
  local pane missing
  for _ in $(seq 50); do
    pane=$(tmux capture-pane -p -t "$session")
    missing=
    for word in "$@"; do
      grep -qw -- "$word" <<<"$pane" || missing+=" $word"
    done
    [ -z "$missing" ] && break
    sleep 0.1
  done
  [ -z "$missing" ] || fail "$shell: $line TAB offers no$missing:
$pane"
  # The line is cleared for the next.
  tmux send-keys -t "$session" C-u
  [ "$shell" = fish ] && tmux send-keys -t "$session" C-c
  sleep 0.3
}

# Each shell's prompt, once its startup files have run.
prompt='[$#>%] *$'
for shell in /bin/bash /usr/bin/zsh /usr/bin/fish; do
  name=${shell##*/}
  start "$shell"
  if [ "$name" = zsh ]; then
    # zsh's first start, with no .zshrc, asks what to do: its recommended
    # configuration, which runs compinit, as a user takes it.
    wait_for 'Populate your ~/.zshrc' "zsh's first start" >/dev/null || exit 1
    tmux send-keys -t "$session" 2
    wait_for 'zsh.*' "zsh after its first start" >/dev/null || exit 1
    [ -f "$home/.zshrc" ] || fail "zsh wrote no .zshrc"
    tmux send-keys -t "$session" "exec zsh" Enter
  fi
  sleep 1
  wait_for "$prompt" "$name's prompt" >/dev/null || exit 1
  completes "$name" "vardeln-fmt --format=" 2 github gitlab json junit sarif text
  completes "$name" "vardeln-fmt --color=" 2 always auto never
  completes "$name" "vardeln-fmt --diff-algorithm=" 2 histogram myers
done
echo "completion as a new user, under $where: bash, zsh and fish complete"
