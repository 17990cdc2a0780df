# Project-wide helpers for tests and benchmarks.

include(GoogleTest)

set(TERVANE_NETNS_RUN "${PROJECT_SOURCE_DIR}/scripts/netns-run")
set(TERVANE_NETNS_TEST "${PROJECT_SOURCE_DIR}/scripts/netns-test")
# env(1) sets a test's environment at a fifth of the start-up cost of `cmake -E env`,
# which counts with a process for every test case.
find_program(TERVANE_ENV env REQUIRED)

# The environment of every test case: sanitizers that stop at the first fault and
# know the leaks of the system libraries, and a data folder of the build's own, so
# that no test writes into the inventory of the user who runs it.
set(TERVANE_TEST_ENV
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp"
    "XDG_DATA_HOME=${PROJECT_BINARY_DIR}/test-data")

# tervane_add_test(NAME SOURCES ... LIBS ... [NETNS] [QT_OFFSCREEN] [MAY_SKIP] [TIMEOUT seconds])
# A GoogleTest program whose cases are each their own CTest entry, named
# NAME.Suite.Case (`ctest -R NAME` runs them all). The cases are found by running the
# program with --gtest_list_tests after it is built; listing runs no test code.
#   NETNS         each case runs inside a fresh private network namespace
#                 (scripts/netns-test), for every program that opens a socket. Where no
#                 namespace can be made the case counts as skipped, and run by hand
#                 outside one, the program skips every case.
#   QT_OFFSCREEN  Qt draws on its offscreen platform.
#   MAY_SKIP      the program exits 77 where the machine lacks what it needs (a
#                 daemon it starts); CTest counts that as skipped.
#   TIMEOUT       seconds for one case (default 600, only against a hang).
function(tervane_add_test name)
  cmake_parse_arguments(T "NETNS;QT_OFFSCREEN;MAY_SKIP" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tervane_testing tervane_warnings
                        GTest::gmock GTest::gtest GTest::gtest_main)

  set(env ${TERVANE_TEST_ENV})
  if(T_QT_OFFSCREEN)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  # The launcher runs both the listing and every case, so both see the same
  # environment (a Qt program cannot even list its cases without a platform).
  set(launcher ${TERVANE_ENV} ${env})
  set(properties TIMEOUT ${T_TIMEOUT})
  if(T_NETNS)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/testing/PrivateNetworkOnly.cpp)
    list(APPEND launcher ${TERVANE_NETNS_TEST})
    # scripts/netns-run exits 77 where it cannot make a namespace.
    list(APPEND properties SKIP_RETURN_CODE 77)
  elseif(T_MAY_SKIP)
    list(APPEND properties SKIP_RETURN_CODE 77)
  endif()
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
  gtest_discover_tests(${name} TEST_PREFIX "${name}." PROPERTIES ${properties}
                       DISCOVERY_TIMEOUT 60)
endfunction()

# tervane_add_bench(NAME SOURCES ... LIBS ... [NETNS] [GBENCH])
# Benchmarks print figures only; `make bench` runs them all, the NETNS ones inside a
# private network namespace.
function(tervane_add_bench name)
  cmake_parse_arguments(B "NETNS;GBENCH" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} tervane_testing tervane_warnings)
  if(B_GBENCH)
    target_link_libraries(${name} PRIVATE benchmark::benchmark)
  endif()
  set_property(GLOBAL APPEND PROPERTY TERVANE_BENCH_TARGETS ${name})
  if(B_NETNS)
    set_property(GLOBAL APPEND PROPERTY TERVANE_BENCH_NETNS ${name})
  endif()
endfunction()

# tervane_add_test_folders()
# The folder's tests/ and bench/, each where its switch is on and the folder exists:
# every part of the tree honours TERVANE_TESTS and TERVANE_BENCH the same way.
macro(tervane_add_test_folders)
  if(TERVANE_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    add_subdirectory(tests)
  endif()
  if(TERVANE_BENCH AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/bench)
    add_subdirectory(bench)
  endif()
endmacro()
