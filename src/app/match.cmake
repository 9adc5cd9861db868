# The local match: board, players, modes and bots (Qt Core only).
target_sources(tessalor_game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/hex_math.h ${CMAKE_CURRENT_LIST_DIR}/hex_math.cpp
  ${CMAKE_CURRENT_LIST_DIR}/game_model.h
  ${CMAKE_CURRENT_LIST_DIR}/game_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/game_model_tick.cpp
  ${CMAKE_CURRENT_LIST_DIR}/game_model_modes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/game_model_bots.cpp)
