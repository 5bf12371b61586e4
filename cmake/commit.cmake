# Writes OUT, a header that names the commit the build is made from: git's
# short hash, with "-dirty" where the work tree differs from it, or that the
# sources are no git checkout (a tarball). Run at every build, it rewrites
# the header only when that changes, so that nothing is built again for it.
# Sources unpacked inside another checkout are not that checkout's.
execute_process(COMMAND git -C "${SOURCE}" rev-parse --show-toplevel
  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
if(status EQUAL 0)
  file(REAL_PATH "${top}" top)
  file(REAL_PATH "${SOURCE}" source)
  if(NOT top STREQUAL source)
    set(status 1)
  endif()
endif()
if(status EQUAL 0)
  execute_process(COMMAND git -C "${SOURCE}" describe --always --dirty --abbrev=12 --match=none
    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
endif()
if(status EQUAL 0 AND NOT commit STREQUAL "")
  set(text "#define VARDELN_COMMIT \"commit ${commit}\"\n")
else()
  set(text "#define VARDELN_COMMIT \"not built from a git checkout\"\n")
endif()
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
