# Drawing, text and image codecs. Public: tests and the layers above draw through cairo directly
# where they must, and test fixtures are made with libvips.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZYL_GRAPHICS REQUIRED IMPORTED_TARGET
  cairo pango pangocairo pangoft2 fontconfig freetype2 harfbuzz vips)
zyl_link(platform_coregraphics PUBLIC PkgConfig::ZYL_GRAPHICS)
