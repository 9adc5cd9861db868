# One frame of the main menu's animated background, and the splash's painters.
# Run: build/bench/bench_menu --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
add_executable(bench_menu ${CMAKE_CURRENT_LIST_DIR}/bench_menu.cpp)
target_link_libraries(bench_menu PRIVATE tessalor_ui benchmark::benchmark)
