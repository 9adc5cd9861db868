# Pictures of the solo match screen (offscreen): gallery_solo <output directory>
add_executable(gallery_solo ${CMAKE_CURRENT_LIST_DIR}/gallery/gallery_solo.cpp)
target_link_libraries(gallery_solo PRIVATE tessalor_ui)
