# Board painter and minimap on the Huge board, into an offscreen 1920 × 1080 image.
# Run: ./build/bench/bench_render --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
add_executable(bench_render ${CMAKE_CURRENT_LIST_DIR}/bench_render.cpp)
target_include_directories(bench_render PRIVATE ${PROJECT_SOURCE_DIR}/tools/gallery)
target_link_libraries(bench_render PRIVATE tessalor_ui benchmark::benchmark)
