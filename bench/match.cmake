# Cost of the local match on the largest board: one tick, one big capture, one round of bot decisions.
add_executable(bench_match ${CMAKE_CURRENT_LIST_DIR}/bench_match.cpp)
target_link_libraries(bench_match PRIVATE tessalor_game benchmark::benchmark)
