add_executable(bench_snapshot ${CMAKE_CURRENT_LIST_DIR}/bench_snapshot.cpp)
target_link_libraries(bench_snapshot PRIVATE tessalor_sim benchmark::benchmark)
