# The file plug-in reads media through the asset stand-in, image headers through the graphics
# stand-in, fetches images over http with the web view's loader and hashes with OpenSSL.
find_package(OpenSSL REQUIRED)
zyl_link(plugins_services PUBLIC platform_avfoundation platform_coregraphics platform_uikit OpenSSL::Crypto)

# Its tests serve images from 127.0.0.1; the test program is made after this file is read.
function(pgfile_link_tests)
  if(TARGET plugins_services_tests)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(PGFILE_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
    target_link_libraries(plugins_services_tests PRIVATE PkgConfig::PGFILE_HTTPLIB)
  endif()
endfunction()
cmake_language(DEFER CALL pgfile_link_tests)

# The digest benchmark in bench/ calls the plug-in; the benchmark program is made later.
function(pgfile_link_bench)
  if(TARGET platform_bench)
    target_link_libraries(platform_bench PRIVATE plugins_services)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL pgfile_link_bench)
