# Board drawing of the solo match: board painter with its cached cell layer, minimap, hill, mine
# icon and the shapes the online board reuses.
tessalor_ensure_library(tessalor_ui)
target_sources(tessalor_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/hex_path.h ${CMAKE_CURRENT_LIST_DIR}/hex_path.cpp
  ${CMAKE_CURRENT_LIST_DIR}/board_view.h ${CMAKE_CURRENT_LIST_DIR}/board_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/board_shapes.h ${CMAKE_CURRENT_LIST_DIR}/board_shapes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hill_painter.h ${CMAKE_CURRENT_LIST_DIR}/hill_painter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mine_icon.h ${CMAKE_CURRENT_LIST_DIR}/mine_icon.cpp
)
target_sources(tessalor_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/hex_board_painter.h ${CMAKE_CURRENT_LIST_DIR}/hex_board_painter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/minimap_painter.h ${CMAKE_CURRENT_LIST_DIR}/minimap_painter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tail_layers.h ${CMAKE_CURRENT_LIST_DIR}/tail_layers.cpp
)
