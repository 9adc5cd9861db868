# Headless bot tournaments: seeded bot-only matches per mode and strength, played at full speed.
add_executable(bot_arena ${CMAKE_CURRENT_LIST_DIR}/bot_arena.cpp)
target_link_libraries(bot_arena PRIVATE tessalor_game)
