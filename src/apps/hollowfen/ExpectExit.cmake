# Runs CMD (a ;-list) and fails unless it exits with EXPECT; OUTPUT, when set, must appear in
# its combined output. Used by the client's command-line tests.
execute_process(COMMAND ${CMD} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 20)
if(NOT rc STREQUAL "${EXPECT}")
  message(FATAL_ERROR "exit code ${rc}, expected ${EXPECT}\nstdout:\n${out}\nstderr:\n${err}")
endif()
if(DEFINED OUTPUT AND NOT "${out}${err}" MATCHES "${OUTPUT}")
  message(FATAL_ERROR "output lacks '${OUTPUT}'\nstdout:\n${out}\nstderr:\n${err}")
endif()
