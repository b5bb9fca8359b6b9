add_qt_test(test_group_tree SOURCES test_group_tree.cpp LIBS folianta_tree)
