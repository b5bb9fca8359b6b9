add_executable(bench_startup ${CMAKE_CURRENT_LIST_DIR}/bench_startup.cpp)
target_link_libraries(bench_startup PRIVATE folianta_mainwindow PkgConfig::SQLITE3)
target_compile_definitions(bench_startup PRIVATE FOLIANTA_BENCH_DATA_DIR="${CMAKE_BINARY_DIR}/bench-data")
