# How a folder of the tree becomes a shared library and a test program. Sources are globbed, with
# subfolders, so files can be added, split or moved between folders without touching any CMake file.

# Headers nearly every source includes, parsed once per build instead of once per file. Libraries and
# programs are compiled with different position-independence flags, so each kind has its own copy.
set(ZYL_PCH_HEADERS
  <algorithm> <atomic> <functional> <map> <memory> <mutex> <optional> <ostream> <sstream> <span>
  <string> <string_view> <unordered_map> <variant> <vector>
  [["platform/runtime/Declare.h"]] [["platform/runtime/Message.h"]] [["platform/base/NSString.h"]]
  [["platform/base/NSArray.h"]] [["platform/base/NSDictionary.h"]] [["platform/base/NSNumber.h"]])
set(ZYL_TEST_PCH_HEADERS ${ZYL_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)

# The targets that own the compiled headers; every component reuses one of them.
function(zyl_add_precompiled_headers)
  if(CMAKE_DISABLE_PRECOMPILE_HEADERS)
    return()
  endif()
  set(stub ${PROJECT_BINARY_DIR}/zyl_pch_stub.cpp)
  if(NOT EXISTS ${stub})
    file(WRITE ${stub} "int main() { return 0; }\n")
  endif()
  add_library(zyl_pch OBJECT ${stub})
  target_precompile_headers(zyl_pch PRIVATE ${ZYL_PCH_HEADERS})
  if(ZYL_BUILD_TESTS)
    add_executable(zyl_test_pch EXCLUDE_FROM_ALL ${stub})
    target_link_libraries(zyl_test_pch PRIVATE GTest::gtest GTest::gmock)
    target_precompile_headers(zyl_test_pch PRIVATE ${ZYL_TEST_PCH_HEADERS})
  endif()
endfunction()

# Lists the sources under the given folders (this folder by default, subfolders included), split
# into the library's sources and the tests (Name_test.cpp).
function(zyl_glob_sources out_sources out_tests)
  set(sources)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  set(tests ${sources})
  list(FILTER tests INCLUDE REGEX "_test\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  set(${out_sources} ${sources} PARENT_SCOPE)
  set(${out_tests} ${tests} PARENT_SCOPE)
endfunction()

# One test program over the given sources, its tests discovered into CTest one by one.
function(zyl_add_test_program target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ZYL_BUILD_TESTS OR NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  # Fixtures are found from these, not from __FILE__, which ccache may make relative.
  target_compile_definitions(${target} PRIVATE ZYL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZYL_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  if(TARGET zyl_test_pch)
    target_precompile_headers(${target} REUSE_FROM zyl_test_pch)
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()

# zyl_add_component(NAME
#     [DIRS folder...]         source folders, relative to this one (default: this folder)
#     [EXCLUDE file...]        sources kept out of the library (a program's entry, say)
#     [DEPS target...]         what the library and its users need
#     [PRIVATE_DEPS target...] what only the library needs
#     [TEST_DEPS target...]    what only its tests need
#     [TESTS name]             test program name (default NAME_tests); with several DIRS, each
#                              folder has its own program, name_folder_tests
#     [NO_PCH])                for the layers the precompiled headers are made of
# Makes the shared library NAME of the folders' sources and a test program of their *_test.cpp.
function(zyl_add_component name)
  cmake_parse_arguments(ARG "NO_PCH" "TESTS" "DIRS;EXCLUDE;DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS .)
  endif()
  if(NOT ARG_TESTS)
    set(ARG_TESTS ${name})
  endif()
  set(sources)
  foreach(dir ${ARG_DIRS})
    zyl_glob_sources(dir_sources dir_tests ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
    list(APPEND sources ${dir_sources})
    set(tests_${dir} ${dir_tests})
  endforeach()
  foreach(excluded ${ARG_EXCLUDE})
    get_filename_component(excluded ${excluded} ABSOLUTE)
    list(REMOVE_ITEM sources ${excluded})
  endforeach()

  add_library(${name} SHARED ${sources})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  if(TARGET zyl_pch AND NOT ARG_NO_PCH)
    target_precompile_headers(${name} REUSE_FROM zyl_pch)
  endif()

  list(LENGTH ARG_DIRS dir_count)
  foreach(dir ${ARG_DIRS})
    if(dir_count EQUAL 1)
      set(test_target ${ARG_TESTS}_tests)
    else()
      set(test_target ${ARG_TESTS}_${dir}_tests)
    endif()
    zyl_add_test_program(${test_target} SOURCES ${tests_${dir}} DEPS ${name} ${ARG_TEST_DEPS})
  endforeach()
endfunction()
