# Data moves, address moves and the exact flag words of multiply/divide,
# bounds and decimal handlers.
add_executable(cpu_review_rev2_tests ${CMAKE_CURRENT_LIST_DIR}/review_rev2_test.cpp)
target_link_libraries(cpu_review_rev2_tests PRIVATE zk_testbus zk_cpu GTest::gtest_main)
gtest_discover_tests(cpu_review_rev2_tests TEST_PREFIX cpu.)
