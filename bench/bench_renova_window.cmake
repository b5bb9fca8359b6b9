# Not a test: it moves a 256 MiB package; run it by hand.
add_executable(bench_renova_window ${CMAKE_CURRENT_LIST_DIR}/bench_renova_window.cpp)
target_link_libraries(bench_renova_window PRIVATE renova_windows loopback_servers scripted_prompt Qt6::Test)
target_compile_definitions(bench_renova_window PRIVATE BENCH_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
