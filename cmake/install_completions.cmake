# Installs each shell's completion where the shell looks for it, by the
# prefix given at install time: under /usr where Debian's packages put
# theirs; under /usr/local where each shell looks for the machine's own
# (bash-completion reads the share/ of every XDG_DATA_DIRS entry, zsh's
# fpath has share/zsh/site-functions, and fish reads /etc/fish/completions,
# not /usr/local/share); under any other prefix as a user's own, where
# bash-completion and fish read ~/.local/share.
#   VARDELN_COMPLETIONS: the source's completions/
set(prefix "${CMAKE_INSTALL_PREFIX}")
if(prefix STREQUAL "/usr")
  set(zsh_dir "${prefix}/share/zsh/vendor-completions")
  set(fish_dir "${prefix}/share/fish/vendor_completions.d")
elseif(prefix STREQUAL "/usr/local")
  set(zsh_dir "${prefix}/share/zsh/site-functions")
  set(fish_dir "/etc/fish/completions")
else()
  set(zsh_dir "${prefix}/share/zsh/site-functions")
  set(fish_dir "${prefix}/share/fish/vendor_completions.d")
endif()
file(INSTALL "${VARDELN_COMPLETIONS}/vardeln-fmt.bash"
  DESTINATION "${prefix}/share/bash-completion/completions" RENAME vardeln-fmt)
file(INSTALL "${VARDELN_COMPLETIONS}/_vardeln-fmt" DESTINATION "${zsh_dir}")
file(INSTALL "${VARDELN_COMPLETIONS}/vardeln-fmt.fish" DESTINATION "${fish_dir}")
