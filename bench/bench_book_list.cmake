add_executable(bench_book_list ${CMAKE_CURRENT_LIST_DIR}/bench_book_list.cpp)
target_link_libraries(bench_book_list PRIVATE folianta_store platform_dbui PkgConfig::SQLITE3)
