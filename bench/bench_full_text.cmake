add_executable(bench_full_text ${CMAKE_CURRENT_LIST_DIR}/bench_full_text.cpp)
target_link_libraries(bench_full_text PRIVATE folianta_store platform_dbui Qt6::Test PkgConfig::SQLITE3)
