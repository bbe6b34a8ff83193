# Review of the arithmetic, logic, shift, bit and bit-field families.
add_executable(cpu_review_rev3_tests ${CMAKE_CURRENT_LIST_DIR}/review_rev3_test.cpp)
target_link_libraries(cpu_review_rev3_tests PRIVATE zk_testbus zk_cpu GTest::gtest_main)
gtest_discover_tests(cpu_review_rev3_tests TEST_PREFIX cpu.)
