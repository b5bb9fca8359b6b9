# Not a test: it moves 512 MiB several times; run it by hand.
add_executable(bench_download ${CMAKE_CURRENT_LIST_DIR}/bench_download.cpp)
target_link_libraries(bench_download PRIVATE renova_core loopback_servers)
target_compile_definitions(bench_download PRIVATE BENCH_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
