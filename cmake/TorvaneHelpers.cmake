# Shared build helpers: tests, fuzz targets and benchmarks look the same everywhere.

# A checkout that does not sit beside the shared folder names it with -DTORVANE_TESTDATA_DIR=...
set(TORVANE_TESTDATA_DIR ${CMAKE_SOURCE_DIR}/../shared/testdata CACHE PATH "Real-world test files")

# Every test and replay runs headless, with its temporary files (TMPDIR) in a folder of the
# build tree that ctest empties before the tests and finds empty after them (the fixture in
# tests/support), and with Qt's runtime folder beside it rather than in there.
set(TORVANE_TEST_TEMP_DIR ${CMAKE_BINARY_DIR}/test-temp)
set(TORVANE_TEST_RUNTIME_DIR ${CMAKE_BINARY_DIR}/test-runtime)
set(TORVANE_TEST_ENVIRONMENT QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
    TMPDIR=${TORVANE_TEST_TEMP_DIR} XDG_RUNTIME_DIR=${TORVANE_TEST_RUNTIME_DIR})

# torvane_add_test(NAME name [QT] SOURCES ... LIBS ...)
# One GoogleTest executable; every test runs headless (Qt offscreen). With QT the
# test's main makes a QApplication first, for window and event-loop tests.
function(torvane_add_test)
    cmake_parse_arguments(T "QT" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    if(T_QT)
        target_link_libraries(${T_NAME} PRIVATE torvane_qt_test_main)
    else()
        target_link_libraries(${T_NAME} PRIVATE GTest::gtest_main)
    endif()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} torvane_test_support GTest::gtest GTest::gmock)
    target_compile_definitions(${T_NAME} PRIVATE
        TORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        TORVANE_TESTDATA_DIR="${TORVANE_TESTDATA_DIR}"
        TORVANE_PROGRAM_DIR="${TORVANE_PROGRAM_DIR}")
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60)
    # The discovered tests get their environment from a file ctest reads after the discovery's:
    # gtest_discover_tests's PROPERTIES would split the list into separate properties.
    set(properties ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_properties.cmake)
    file(WRITE ${properties} "if(${T_NAME}_TESTS)
    set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES
        ENVIRONMENT \"${TORVANE_TEST_ENVIRONMENT}\" FIXTURES_REQUIRED torvane_test_temp)
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties})
endfunction()

# torvane_display_tests(target test...)
# Labels tests of a test program "display": they open a real X window and skip without
# one. ./build.sh --test runs them on an X server of their own (xvfb-run), the rest without.
# They share that server's screen, where one's window would cover the pixels another reads
# back, so they take turns.
function(torvane_display_tests target)
    get_target_property(folder ${target} BINARY_DIR)
    file(APPEND ${folder}/${target}_properties.cmake "if(${target}_TESTS)
    foreach(test IN ITEMS ${ARGN})
        list(FIND ${target}_TESTS \${test} found)
        if(found EQUAL -1)
            message(WARNING \"${target} has no test \${test} to label display\")
        else()
            set_tests_properties(\${test} PROPERTIES LABELS display RESOURCE_LOCK x_display)
        endif()
    endforeach()
endif()
")
endfunction()

# torvane_add_fuzz_target(NAME name SOURCES ... LIBS ... [SEEDS file-or-dir...])
# With TORVANE_FUZZ (clang) a libFuzzer binary, whose ctest replays every seed file once
# under the sanitizers, each within TORVANE_FUZZ_LIMITS; otherwise a plain driver that
# replays the seed files and a run of generated inputs as a ctest smoke test, each input
# within TORVANE_REPLAY_LIMITS. Either test carries the label "fuzz", and the target
# fuzz_targets (tools/fuzz) builds them all.
# libFuzzer's own limits (2 GB, 20 minutes an input) let a seed that takes memory or time
# out of all proportion pass; a sound load meets these with room to spare.
set(TORVANE_FUZZ_LIMITS -rss_limit_mb=1024 -timeout=30)
# The plain replay's limit on one input, in seconds of the process's CPU time. The slowest
# input of every target takes under half a second; a load that goes back to scanning a list per
# element takes tens of seconds on the growth seeds.
set(TORVANE_REPLAY_LIMITS -timeout=5)
function(torvane_add_fuzz_target)
    cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS;SEEDS" ${ARGN})
    if(TORVANE_FUZZ)
        add_executable(${F_NAME} ${F_SOURCES})
        target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
        target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
        # libFuzzer runs the inputs one by one only when it is given files, not folders.
        set(seed_files)
        foreach(seed IN LISTS F_SEEDS)
            if(IS_DIRECTORY ${seed})
                file(GLOB_RECURSE found LIST_DIRECTORIES false CONFIGURE_DEPENDS ${seed}/*)
                list(SORT found)
                list(APPEND seed_files ${found})
            else()
                list(APPEND seed_files ${seed})
            endif()
        endforeach()
        add_test(NAME ${F_NAME}.replay COMMAND ${F_NAME} -runs=0 ${TORVANE_FUZZ_LIMITS} ${seed_files})
    else()
        add_executable(${F_NAME} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/tools/fuzz/ReplayMain.cpp)
        add_test(NAME ${F_NAME}.replay COMMAND ${F_NAME} ${TORVANE_REPLAY_LIMITS} ${F_SEEDS})
    endif()
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    set_tests_properties(${F_NAME}.replay PROPERTIES LABELS fuzz
        ENVIRONMENT "${TORVANE_TEST_ENVIRONMENT}" FIXTURES_REQUIRED torvane_test_temp)
    add_dependencies(fuzz_targets ${F_NAME})
endfunction()

# torvane_add_benchmark(NAME name SOURCES ... LIBS ...)
# Built with everything else, run by hand: tools/bench/run.sh. All get the allocator's fixed
# options and, unless they bring their own, a main (tools/bench/main).
function(torvane_add_benchmark)
    cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${B_NAME} ${B_SOURCES})
    target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} bench_allocator bench_main benchmark::benchmark)
    set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# Adds every subfolder of the current folder that holds a CMakeLists.txt, so a
# tool, fuzz target or benchmark lands with the code it serves.
function(torvane_add_subfolders)
    file(GLOB entries LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
    foreach(dir IN LISTS entries)
        if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()
