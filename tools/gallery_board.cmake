# gallery_board <output directory>: renders fixed, seeded match states to PNG for looking at the
# board painter and the minimap.
add_executable(gallery_board ${CMAKE_CURRENT_LIST_DIR}/gallery/gallery_board.cpp)
target_include_directories(gallery_board PRIVATE ${CMAKE_CURRENT_LIST_DIR}/gallery)
target_link_libraries(gallery_board PRIVATE tessalor_ui)
