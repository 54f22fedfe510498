# Warnings as errors for our own code; third-party headers come in as SYSTEM includes.
function(hf_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    -Wno-missing-field-initializers)
  # GCC 12's flow-based warnings report false positives inside the standard library at -O2/-O3
  # (std::string copies through std::optional, char_traits memcpy); keep them visible, not fatal.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-error=maybe-uninitialized -Wno-error=restrict
      -Wno-error=array-bounds -Wno-error=stringop-overflow -Wno-error=stringop-overread)
  endif()
endfunction()

# hf_library(NAME SOURCES... [DEPS ...]) : a static library of ours with src/ on the include path.
function(hf_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  target_compile_definitions(${name} PUBLIC HF_ASSETS_DIR="${HF_ASSETS_DIR}")
  hf_target_warnings(${name})
endfunction()

# hf_test(NAME [SERIAL] SOURCES... [DEPS ...] [LABELS ...]) : a GoogleTest executable registered with ctest.
function(hf_test name)
  cmake_parse_arguments(ARG "SERIAL" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  hf_target_warnings(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(props TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "HF_ASSETS_DIR=${HF_ASSETS_DIR}")
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  # Tests that measure real time over a loopback relay run alone, not beside a busy suite.
  if(ARG_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# hf_bench(NAME SOURCES... [DEPS ...]) : a Google Benchmark executable, run by `ctest -L bench`.
function(hf_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;ARGS" ${ARGN})
  if(NOT HF_BENCH)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  hf_target_warnings(${name})
  add_test(NAME ${name} COMMAND ${name} ${ARG_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS bench
    ENVIRONMENT "HF_ASSETS_DIR=${HF_ASSETS_DIR}")
endfunction()
