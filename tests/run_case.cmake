# Runs one end-to-end case against the built program; see CMakeLists.txt for
# the files of a case. The expected output must come back byte for byte, with
# the expected status and nothing on standard error. Output that ends with
# the end marker is fed to the program again and must come back unchanged.

get_filename_component(name ${CASE} NAME)
file(MAKE_DIRECTORY ${WORK})
set(case_args @IN)
if(EXISTS ${CASE}.args)
  file(STRINGS ${CASE}.args case_args ENCODING UTF-8)
endif()

# The bytes of a file in hex, a space behind each byte.
function(read_bytes path out)
  file(READ ${path} hex HEX)
  string(REGEX REPLACE "(..)" "\\1 " hex "${hex}")
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# Runs the program on input with the case's arguments; sets got (the path of
# its output), status and err.
function(run_program input tag)
  set(args ${case_args})
  list(TRANSFORM args REPLACE "^@IN$" "${input}")
  set(got ${WORK}/${name}.${tag})
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${args}
    WORKING_DIRECTORY ${WORK}
    OUTPUT_FILE ${got}
    ERROR_VARIABLE err
    RESULT_VARIABLE status)
  set(got ${got} PARENT_SCOPE)
  set(status ${status} PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(check_run input tag expected_status)
  run_program(${input} ${tag})
  if(NOT "${status}" STREQUAL "${expected_status}")
    message(FATAL_ERROR "${name} (${tag}): status ${status}, expected ${expected_status}")
  endif()
  if(NOT "${err}" STREQUAL "")
    message(FATAL_ERROR "${name} (${tag}): standard error holds: ${err}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${got} ${CASE}.out
    RESULT_VARIABLE differ)
  if(differ)
    read_bytes(${got} got_bytes)
    read_bytes(${CASE}.out want_bytes)
    message(FATAL_ERROR "${name} (${tag}): output differs\n"
      "got:      ${got_bytes}\nexpected: ${want_bytes}")
  endif()
endfunction()

# Every line the program writes ends in CR LF, so an expected output with a
# bare newline has been converted by an editor or by git.
read_bytes(${CASE}.out want)
string(REPLACE "0d 0a " "" bare "${want}")
if(bare MATCHES "(^| )0a ")
  message(FATAL_ERROR "${name}.out holds a bare newline; it must keep its CR LF")
endif()
if(name MATCHES "crlf")
  read_bytes(${CASE}.in input)
  if(NOT input MATCHES "0d 0a ")
    message(FATAL_ERROR "${name}.in has lost its CR LF line ends")
  endif()
endif()

set(expected_status 0)
if(EXISTS ${CASE}.status)
  file(STRINGS ${CASE}.status expected_status)
endif()
check_run(${CASE}.in first ${expected_status})

# Sorting the sorted table again changes nothing (a traced run's output holds
# its trace, so only untraced runs are fed back).
if(case_args STREQUAL "@IN" AND want MATCHES "40 45 4e 44 0d 0a $")
  check_run(${CASE}.out again 0)
endif()
