# bash completion for vardeln-fmt; installed where bash-completion looks,
# or sourced from ~/.bashrc.

_vardeln_fmt() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} i
  # Tables and the directories that hold them; before --, a name that
  # begins with '-' as ./NAME, so that it is never read as an option.
  _vardeln_fmt_files() {
    local IFS=$'\n' name
    COMPREPLY=()
    for name in $(compgen -d -- "$cur") $(compgen -f -X '!*.[tT][bB][lL]' -- "$cur"); do
      [[ ${1-} != names && $name == -* ]] && name=./$name
      COMPREPLY+=("$name")
    done
  }
  # After --, every word is a file.
  for ((i = 1; i < COMP_CWORD; i++)); do
    if [[ ${COMP_WORDS[i]} == -- ]]; then
      _vardeln_fmt_files names
      return
    fi
  done
  # bash breaks --format=json at the '=': the option is the word before it.
  if [[ $cur == = ]]; then
    cur=""
  elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
    prev=${COMP_WORDS[COMP_CWORD-2]}
  fi
  case $prev in
  --format)
    COMPREPLY=($(compgen -W 'text github json sarif gitlab junit' -- "$cur"))
    return
    ;;
  --color)
    COMPREPLY=($(compgen -W 'auto always never' -- "$cur"))
    return
    ;;
  --diff-algorithm)
    COMPREPLY=($(compgen -W 'myers histogram' -- "$cur"))
    return
    ;;
  --exclude-from | --textconv)
    local IFS=$'\n'
    COMPREPLY=($(compgen -f -- "$cur"))
    return
    ;;
  --exclude | --marker-size | -L | --label | --name)
    COMPREPLY=()
    return
    ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '--check --diff --list -l --force --quiet -q --exclude --exclude-from
      --no-ignore --color --format --name --merge --marker-size --diff3 --zdiff3 --label -L
      --textconv --install-git --local --attributes --driver --no-fsync --diff-algorithm --lsp --stdio --help -h --version --' -- "$cur"))
    return
  fi
  _vardeln_fmt_files
}
complete -o filenames -F _vardeln_fmt vardeln-fmt
