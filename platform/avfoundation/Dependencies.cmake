# Assets are read with FFmpeg's libraries.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil)
zyl_link(platform_avfoundation PRIVATE PkgConfig::FFMPEG)
