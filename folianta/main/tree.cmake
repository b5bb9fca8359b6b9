# The category tree and its item model: no window needed, so the main window,
# the tests and the benchmark share the one library.
add_library(folianta_tree STATIC TGroupTree.cpp TGroupTreeModel.cpp TGroupMoveRule.cpp)
target_link_libraries(folianta_tree PUBLIC Qt6::Core Qt6::Gui PRIVATE platform_error)
target_include_directories(folianta_tree PUBLIC ${PROJECT_SOURCE_DIR})
