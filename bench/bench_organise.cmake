add_executable(bench_organise ${CMAKE_CURRENT_LIST_DIR}/bench_organise.cpp)
target_link_libraries(bench_organise PRIVATE folianta_organise PkgConfig::SQLITE3)
