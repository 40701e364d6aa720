# The standard library writes number texts with double-conversion and compares names under
# Unicode canonical equivalence with ICU.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZYL_STDLIB_ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
find_package(double-conversion REQUIRED)
zyl_link(QuorbitZYLFoundation PRIVATE PkgConfig::ZYL_STDLIB_ICU double-conversion::double-conversion)
if(ZYL_BUILD_TESTS)
  # The conformance data lies under the source tree, wherever CTest runs the tests.
  set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/JSON_test.cpp APPEND PROPERTY COMPILE_DEFINITIONS ZYL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # The differential tests run Node.js as the oracle when it is installed.
  find_program(ZYL_NODE_EXECUTABLE node)
  if(ZYL_NODE_EXECUTABLE)
    set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/NodeOracle_test.cpp APPEND PROPERTY COMPILE_DEFINITIONS ZYL_NODE="${ZYL_NODE_EXECUTABLE}")
  endif()
endif()
