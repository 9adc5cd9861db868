# What one preferences write and one recorded solo match cost, each written through to disk.
# Run: build/bench/bench_storage --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
add_executable(bench_storage ${CMAKE_CURRENT_LIST_DIR}/bench_storage.cpp)
target_link_libraries(bench_storage PRIVATE tessalor_game benchmark::benchmark)
