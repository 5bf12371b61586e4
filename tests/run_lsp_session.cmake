# Runs vardeln-fmt --lsp, as an editor starts it, over a recorded session:
#   cmake -DPROGRAM=... -DEMULATOR=... -DSESSION=DIR/NAME -DWORK=... -P run_lsp_session.cmake
# NAME.in holds the client's bytes; standard output must be NAME.out byte
# for byte, with status 0 and nothing on standard error. With
# VARDELN_UPDATE_CASES=1 in the environment NAME.out is written instead.
cmake_minimum_required(VERSION 3.25)
get_filename_component(name ${SESSION} NAME)
file(MAKE_DIRECTORY ${WORK})
set(got ${WORK}/${name}.got)
execute_process(COMMAND ${EMULATOR} ${PROGRAM} --lsp
  INPUT_FILE ${SESSION}.in OUTPUT_FILE ${got} ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "${name}: status ${status}, stderr: ${err}")
endif()
if("$ENV{VARDELN_UPDATE_CASES}" STREQUAL "1")
  file(COPY_FILE ${got} ${SESSION}.out)
  return()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${got} ${SESSION}.out
  RESULT_VARIABLE differ)
if(differ)
  file(READ ${got} text)
  message(FATAL_ERROR "${name}: the messages differ from ${SESSION}.out:\n${text}")
endif()
