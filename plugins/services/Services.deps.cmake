# The storage, XMLHttpRequest, cache and log plug-ins. Their libraries (SQLite, libcurl) are the
# engine's (platform_kivbase, which also brings OpenSSL); what is added here serves their tests and
# benchmarks: a 127.0.0.1 server, and libcurl for the benchmark's own download.
if(ZYL_BUILD_TESTS OR ZYL_BUILD_BENCH)
  find_package(PkgConfig REQUIRED)
  # Global, so the calls below (made once the whole tree is read) can name them.
  pkg_check_modules(SERVICES_HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
  pkg_check_modules(SERVICES_CURL REQUIRED IMPORTED_TARGET GLOBAL libcurl)
endif()

# The test target is made after this file is read and the benchmark target in a later folder, so
# their needs are added at the end of the top folder.
function(zyl_services_storage_network_extras)
  if(TARGET plugins_services_tests)
    # Page-level tests run the built shellapp on packaged applications that they write.
    target_link_libraries(plugins_services_tests PRIVATE PkgConfig::SERVICES_HTTPLIB)
    target_compile_definitions(plugins_services_tests PRIVATE SHELLAPP_PATH="$<TARGET_FILE:shellapp>")
    add_dependencies(plugins_services_tests shellapp)
  endif()
  if(TARGET platform_bench)
    # The storage and XMLHttpRequest benchmarks reach the plug-ins by class name from a page.
    target_link_libraries(platform_bench PRIVATE plugins_services PkgConfig::SERVICES_HTTPLIB PkgConfig::SERVICES_CURL)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zyl_services_storage_network_extras)
