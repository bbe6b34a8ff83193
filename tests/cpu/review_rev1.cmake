# Review of the spine and program control: context, run loop, table,
# effective addresses, system instructions, traps, branches and Scc.
add_executable(cpu_review_rev1_tests ${CMAKE_CURRENT_LIST_DIR}/review_rev1_test.cpp)
target_link_libraries(cpu_review_rev1_tests PRIVATE zk_testbus zk_cpu GTest::gtest_main)
gtest_discover_tests(cpu_review_rev1_tests TEST_PREFIX cpu.)
