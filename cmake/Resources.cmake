# The application's resources: resources/ holds the main bundle's files (resource bundles, images,
# texts) and is mirrored beside shellapp, whose folder is its main bundle.
file(GLOB_RECURSE ZYL_RESOURCE_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/*)
file(GLOB ZYL_RESOURCE_TOP RELATIVE ${PROJECT_SOURCE_DIR}/resources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/resources/*)
set(ZYL_RESOURCE_STAMP ${CMAKE_BINARY_DIR}/shell/resources.stamp)
# Each top-level entry is replaced whole, so that a file removed from resources/ goes from the copy.
set(ZYL_RESOURCE_COMMANDS)
foreach(entry ${ZYL_RESOURCE_TOP})
  list(APPEND ZYL_RESOURCE_COMMANDS COMMAND ${CMAKE_COMMAND} -E rm -rf $<TARGET_FILE_DIR:shellapp>/${entry})
endforeach()
add_custom_command(OUTPUT ${ZYL_RESOURCE_STAMP}
  ${ZYL_RESOURCE_COMMANDS}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/resources $<TARGET_FILE_DIR:shellapp>
  COMMAND ${CMAKE_COMMAND} -E touch ${ZYL_RESOURCE_STAMP}
  DEPENDS ${ZYL_RESOURCE_FILES}
  COMMENT "Mirroring resources/ beside shellapp")
add_custom_target(shellapp_resources DEPENDS ${ZYL_RESOURCE_STAMP})
add_dependencies(shellapp shellapp_resources)

# The tool that draws the pictures and sounds of resources/. They are committed; after changing the
# tool, `draw_resources_into_tree` draws them again into the source tree, and the test
# resources.drawn checks that resources/ holds exactly what the tool draws.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZYL_CAIRO REQUIRED IMPORTED_TARGET cairo)
add_executable(draw_resources EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tools/draw-resources.cpp)
target_link_libraries(draw_resources PRIVATE PkgConfig::ZYL_CAIRO)
add_custom_target(draw_resources_into_tree
  COMMAND draw_resources write ${PROJECT_SOURCE_DIR}/resources
  COMMENT "Drawing the pictures of resources/")
if(ZYL_BUILD_TESTS)
  set_target_properties(draw_resources PROPERTIES EXCLUDE_FROM_ALL OFF)
  add_test(NAME resources.drawn COMMAND draw_resources check ${PROJECT_SOURCE_DIR}/resources)
endif()
# Tests that check resources/ itself (the names the application looks up) find it here.
if(TARGET platform_kivbase_tests)
  target_compile_definitions(platform_kivbase_tests PRIVATE ZYL_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/resources")
endif()
