# Renders a manual page as HTML for the Windows zip:
#   cmake -DMANDOC=... -DPAGE=doc/NAME.1 -DOUT=NAME.html -P render_manual.cmake
# The links go only to the pages that the zip holds, and the footer names
# the program, not the system that built it.
execute_process(COMMAND ${MANDOC} -T html -I os=vardeln -O man=%N.html ${PAGE}
  OUTPUT_VARIABLE html RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "mandoc failed on ${PAGE}")
endif()
string(REGEX REPLACE "<a class=\"Xr\" href=\"[^\"]*\">" "<a class=\"Xr\">" html "${html}")
foreach(page vardeln vardeln-fmt)
  string(REPLACE "<a class=\"Xr\">${page}(1)</a>"
    "<a class=\"Xr\" href=\"${page}.html\">${page}(1)</a>" html "${html}")
endforeach()
file(WRITE ${OUT} "${html}")
