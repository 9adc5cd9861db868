# Frame timing of the solo match screen with the real timers: solo_frames --help
add_executable(solo_frames ${CMAKE_CURRENT_LIST_DIR}/solo_frames.cpp)
target_link_libraries(solo_frames PRIVATE tessalor_ui)
