# Look of the app: dark theme and the Material icon font, embedded from the Debian package at build
# time so the game never depends on the package's path at run time.
tessalor_ensure_library(tessalor_ui)
find_file(MATERIAL_ICONS_TTF MaterialIcons-Regular.ttf
  PATHS /usr/share/fonts/truetype/material-design-icons-iconfont REQUIRED NO_DEFAULT_PATH)
configure_file(${PROJECT_SOURCE_DIR}/assets/tessalor_assets.qrc.in
  ${CMAKE_CURRENT_BINARY_DIR}/tessalor_assets.qrc @ONLY)
target_sources(tessalor_ui PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/app_theme.h ${CMAKE_CURRENT_SOURCE_DIR}/app_theme.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/tessalor_assets.qrc)
