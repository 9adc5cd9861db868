# App shell and menus: window and page navigator, bottom notice, splash, main menu and its animated
# background, player avatars and the about screen.
tessalor_ensure_library(tessalor_ui)
target_sources(tessalor_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/navigator.h ${CMAKE_CURRENT_LIST_DIR}/navigator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notice.h ${CMAKE_CURRENT_LIST_DIR}/notice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/splash_screen.h ${CMAKE_CURRENT_LIST_DIR}/splash_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menu_background.h ${CMAKE_CURRENT_LIST_DIR}/menu_background.cpp
  ${CMAKE_CURRENT_LIST_DIR}/player_avatar.h ${CMAKE_CURRENT_LIST_DIR}/player_avatar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/about_screen.h ${CMAKE_CURRENT_LIST_DIR}/about_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_menu.h ${CMAKE_CURRENT_LIST_DIR}/main_menu.cpp
  ${PROJECT_SOURCE_DIR}/assets/menu_assets.qrc)
target_link_libraries(tessalor_ui PUBLIC Qt6::Network)
# The about screen shows the version the game was built as.
target_compile_definitions(tessalor_ui PRIVATE
  TESSALOR_VERSION="${PROJECT_VERSION}" TESSALOR_BUILD="${TESSALOR_BUILD_NUMBER}")
