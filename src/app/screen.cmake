# The solo match screen and the small controls other screens reuse (panels, pad, dialog title,
# hexagonal buttons).
tessalor_ensure_library(tessalor_ui)
target_sources(tessalor_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/direction_pad.h ${CMAKE_CURRENT_LIST_DIR}/direction_pad.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hex_button.h ${CMAKE_CURRENT_LIST_DIR}/hex_button.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_title.h ${CMAKE_CURRENT_LIST_DIR}/dialog_title.cpp
  ${CMAKE_CURRENT_LIST_DIR}/collapsible_panel.h ${CMAKE_CURRENT_LIST_DIR}/collapsible_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hill_hud.h ${CMAKE_CURRENT_LIST_DIR}/hill_hud.cpp
  ${CMAKE_CURRENT_LIST_DIR}/leave_dialog.h ${CMAKE_CURRENT_LIST_DIR}/leave_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/game_over_overlay.h ${CMAKE_CURRENT_LIST_DIR}/game_over_overlay.cpp)
target_sources(tessalor_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/picture_cache.h
  ${CMAKE_CURRENT_LIST_DIR}/players_panel.h ${CMAKE_CURRENT_LIST_DIR}/players_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hud_buttons.h ${CMAKE_CURRENT_LIST_DIR}/hud_buttons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hud_minimap.h ${CMAKE_CURRENT_LIST_DIR}/hud_minimap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/game_screen.h ${CMAKE_CURRENT_LIST_DIR}/game_screen.cpp)
