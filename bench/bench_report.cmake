# A plain program (not a test): prints preparation speed, memory per page
# and the time to show pages at every zoom.
add_executable(bench_report ${CMAKE_CURRENT_LIST_DIR}/bench_report.cpp)
target_link_libraries(bench_report PRIVATE folianta_print Qt6::Test)
