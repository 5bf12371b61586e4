# Runs one invocation of an end-to-end case against the built program:
#   cmake -DPROGRAM=... -DEMULATOR=... -DCASE=DIR/NAME -DRUN=K -DRUN_LINE=... -DWORK=...
#     -P run_case.cmake
# RUN_LINE is run K, as tests/CMakeLists.txt reads it from NAME.runs: the
# expected output's file, the exit status and the arguments, @IN standing
# for NAME.in; an argument with spaces is quoted. The output must come back byte for byte, with that
# status and nothing on standard error. An untraced output that ends with
# the end marker is sorted again and must come back unchanged.
#
# With VARDELN_UPDATE_CASES=1 in the environment the expected output is
# rewritten from the program instead, for review with git diff.

cmake_minimum_required(VERSION 3.25)

get_filename_component(dir ${CASE} DIRECTORY)
get_filename_component(name ${CASE} NAME)
file(MAKE_DIRECTORY ${WORK})

separate_arguments(fields UNIX_COMMAND "${RUN_LINE}")
list(POP_FRONT fields expected expected_status)
set(expected ${dir}/${expected})
set(case_args "${fields}")
set(tag "${name}.${RUN}")

# The bytes of a file in hex, a space behind each byte.
function(read_bytes path out)
  file(READ ${path} hex HEX)
  string(REGEX REPLACE "(..)" "\\1 " hex "${hex}")
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# A line given in hex, written plainly: printable ASCII as it is, every other
# byte as \xHH, CR and LF as \r and \n.
function(plain_text hex out)
  string(REPLACE " " ";" bytes "${hex}")
  set(text "")
  foreach(b ${bytes})
    math(EXPR v "0x${b}")
    if(b STREQUAL "0d")
      string(APPEND text "\\r")
    elseif(b STREQUAL "0a")
      string(APPEND text "\\n")
    elseif(v GREATER_EQUAL 32 AND v LESS 127 AND NOT b STREQUAL "5c" AND NOT b STREQUAL "3b")
      string(ASCII ${v} c)
      string(APPEND text "${c}")
    else()
      string(APPEND text "\\x${b}")
    endif()
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The first line in which two files differ, with its number, plainly.
function(first_difference got want out)
  read_bytes(${got} g)
  read_bytes(${want} w)
  string(REPLACE "0a " "0a;" g "${g}")
  string(REPLACE "0a " "0a;" w "${w}")
  list(LENGTH g ng)
  list(LENGTH w nw)
  set(i 0)
  while(TRUE)
    set(gl "(end of output)")
    set(wl "(end of output)")
    if(i LESS ng)
      list(GET g ${i} gl)
      plain_text("${gl}" gl)
    endif()
    if(i LESS nw)
      list(GET w ${i} wl)
      plain_text("${wl}" wl)
    endif()
    if(NOT "${gl}" STREQUAL "${wl}" OR (i GREATER_EQUAL ng AND i GREATER_EQUAL nw))
      break()
    endif()
    math(EXPR i "${i} + 1")
  endwhile()
  math(EXPR line "${i} + 1")
  set(${out} "line ${line}:\n  expected: ${wl}\n  got:      ${gl}" PARENT_SCOPE)
endfunction()

# Runs the program on input with the case's arguments; sets got (the path of
# its output), status and err.
function(run_program input suffix)
  set(args ${case_args})
  list(TRANSFORM args REPLACE "^@IN$" "${input}")
  set(got ${WORK}/${tag}.${suffix})
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${args}
    WORKING_DIRECTORY ${WORK}
    OUTPUT_FILE ${got}
    ERROR_VARIABLE err
    RESULT_VARIABLE status)
  set(got ${got} PARENT_SCOPE)
  set(status ${status} PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(check_run input suffix want_status)
  run_program(${input} ${suffix})
  if(NOT "${status}" STREQUAL "${want_status}")
    message(FATAL_ERROR "${tag} (${suffix}): status ${status}, expected ${want_status}")
  endif()
  if(NOT "${err}" STREQUAL "")
    message(FATAL_ERROR "${tag} (${suffix}): standard error holds: ${err}")
  endif()
  if("$ENV{VARDELN_UPDATE_CASES}" STREQUAL "1" AND suffix STREQUAL "first")
    file(COPY_FILE ${got} ${expected})
    message(STATUS "updated ${expected}")
    return()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${got} ${expected}
    RESULT_VARIABLE differ)
  if(differ)
    first_difference(${got} ${expected} where)
    message(FATAL_ERROR "${tag} (${suffix}): the output differs from ${expected}, ${where}")
  endif()
endfunction()

check_run(${CASE}.in first ${expected_status})

# Every line the program writes ends in CR LF, so an expected output with a
# bare newline has been converted by an editor or by git.
read_bytes(${expected} want)
string(REPLACE "0d 0a " "" bare "${want}")
if(bare MATCHES "(^| )0a ")
  message(FATAL_ERROR "${expected} holds a bare newline; it must keep its CR LF")
endif()
if(name MATCHES "crlf")
  read_bytes(${CASE}.in input)
  if(NOT input MATCHES "0d 0a ")
    message(FATAL_ERROR "${name}.in has lost its CR LF line ends")
  endif()
endif()

# Sorting the sorted table again changes nothing (a traced run's output holds
# its trace, so only untraced runs are fed back).
if(case_args STREQUAL "@IN" AND want MATCHES "40 45 4e 44 0d 0a $")
  check_run(${expected} again 0)
endif()
