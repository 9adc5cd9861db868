# Pictures of the splash, the main menu (wide and narrow, solo panel open per mode) and the about
# screen, rendered offscreen: gallery_menu <output directory>
add_executable(gallery_menu ${CMAKE_CURRENT_LIST_DIR}/gallery/gallery_menu.cpp)
target_link_libraries(gallery_menu PRIVATE tessalor_ui)
