add_executable(bench_group_tree ${CMAKE_CURRENT_LIST_DIR}/bench_group_tree.cpp)
target_link_libraries(bench_group_tree PRIVATE folianta_tree benchmark::benchmark)
