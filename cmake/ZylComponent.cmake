# How a folder of the tree becomes a shared library and a test program. Sources are globbed, with
# subfolders, so files can be added, split or moved between folders without touching any CMake file.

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

set(ZYL_TEST_SHARDS 0 CACHE STRING
  "Processes each test program's tests run in under CTest (0: one process for each test)")

# One test program over the given sources. Its tests are discovered into CTest one by one, so that
# one can be run by name; or, with ZYL_TEST_SHARDS, split into that many CTest entries, each running
# its share of the program's tests in one process (gtest's sharding). A full run then starts a few
# dozen processes instead of well over a thousand, which under the sanitizers, where starting and
# leak-checking a process costs a third of a second, is most of the run.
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
  if(ZYL_TEST_SHARDS GREATER 0)
    math(EXPR last "${ZYL_TEST_SHARDS} - 1")
    foreach(shard RANGE ${last})
      add_test(NAME ${target}.${shard} COMMAND ${target} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${target}.${shard} PROPERTIES TIMEOUT 900
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${ZYL_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}")
    endforeach()
  else()
    # Listed when CTest runs rather than after each link, so that changing ZYL_TEST_SHARDS does not
    # change, and so redo, every test program's link.
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
  endif()
endfunction()

# zyl_add_component(NAME
#     [DIRS folder...]         source folders, relative to this one (default: this folder)
#     [EXCLUDE file...]        sources kept out of the library (a program's entry, say)
#     [EXCLUDE_DIRS folder...] subfolders that are libraries of their own: neither their sources
#                              nor their tests join this one
#     [DEPS target...]         what the library and its users need
#     [PRIVATE_DEPS target...] what only the library needs
#     [TEST_DEPS target...]    what only its tests need
#     [TESTS name])            test program name (default NAME_tests); with several DIRS, each
#                              folder has its own program, name_folder_tests
# Makes the shared library NAME of the folders' sources and a test program of their *_test.cpp.
function(zyl_add_component name)
  cmake_parse_arguments(ARG "" "TESTS" "DIRS;EXCLUDE;EXCLUDE_DIRS;DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS .)
  endif()
  if(NOT ARG_TESTS)
    set(ARG_TESTS ${name})
  endif()
  set(sources)
  foreach(dir ${ARG_DIRS})
    get_filename_component(path ${dir} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    zyl_glob_sources(dir_sources dir_tests ${path})
    foreach(skipped ${ARG_EXCLUDE_DIRS})
      get_filename_component(skipped ${skipped} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      list(FILTER dir_sources EXCLUDE REGEX "^${skipped}/")
      list(FILTER dir_tests EXCLUDE REGEX "^${skipped}/")
    endforeach()
    list(APPEND sources ${dir_sources})
    set(tests_${dir} ${dir_tests})
  endforeach()
  foreach(excluded ${ARG_EXCLUDE})
    get_filename_component(excluded ${excluded} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(REMOVE_ITEM sources ${excluded})
  endforeach()

  add_library(${name} SHARED ${sources})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})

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


# The targets made in a folder and in the folders it adds, of the given types (all when none given).
function(zyl_targets_under out dir)
  cmake_parse_arguments(ARG "" "" "TYPES" ${ARGN})
  set(dirs ${dir})
  set(targets)
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(target ${found})
      get_target_property(type ${target} TYPE)
      if(NOT ARG_TYPES OR type IN_LIST ARG_TYPES)
        list(APPEND targets ${target})
      endif()
    endforeach()
    list(APPEND dirs ${subdirs})
  endwhile()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Every shared library and module the project makes resolves each symbol it uses against itself and
# what it links: a class declared for the runtime and never implemented (its staticClass() is
# referenced by every vtable of the class) then fails the link instead of loading and ending the
# program at the first message. Applied once every target exists, so a library made anywhere, by
# whatever command, is covered. clang leaves the sanitizer runtimes out of shared libraries (the
# program that loads them brings the runtime), so under its sanitizers the check stays off.
function(zyl_link_without_undefined_symbols)
  zyl_targets_under(targets ${PROJECT_SOURCE_DIR} TYPES SHARED_LIBRARY MODULE_LIBRARY)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  set(global_flags "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}"
    "${CMAKE_SHARED_LINKER_FLAGS} ${CMAKE_MODULE_LINKER_FLAGS}")
  foreach(target ${targets})
    get_target_property(compile_options ${target} COMPILE_OPTIONS)
    get_target_property(link_options ${target} LINK_OPTIONS)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang"
        AND "${global_flags} ${compile_options} ${link_options}" MATCHES "-fsanitize=")
      continue()
    endif()
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endforeach()
endfunction()
