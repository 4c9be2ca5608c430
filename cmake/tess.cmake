# Shared compile settings and helper functions for the engine's targets.

add_library(tess_options INTERFACE)
target_compile_options(tess_options INTERFACE
  -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
target_include_directories(tess_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(tess_options INTERFACE TESS_VERSION="${PROJECT_VERSION}")

if(TESS_SANITIZE)
  target_compile_options(tess_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(tess_options INTERFACE -fsanitize=address,undefined)
endif()

find_package(Threads REQUIRED)
target_link_libraries(tess_options INTERFACE Threads::Threads)

# tess_library(name SOURCES ... [DEPS ...])
function(tess_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC tess_options ${ARG_DEPS})
endfunction()

# tess_test(name SOURCES ... [DEPS ...]) -- one GoogleTest program, registered with CTest.
function(tess_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tess_options tess_testsupport ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  # the test programs choose SDL's headless drivers themselves (tests/support)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

# tess_tool(name SOURCES ... [DEPS ...]) -- a command-line tool installed next to the engine.
function(tess_tool name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tess_options ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
endfunction()
