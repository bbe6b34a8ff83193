# Data and address moves: MOVE/MOVEA/MOVEQ, MOVEM/MOVEP/MOVE16 and
# LEA/PEA/EXG/SWAP/LINK/UNLK.
add_executable(cpu_move_tests ${CMAKE_CURRENT_LIST_DIR}/move_test.cpp)
target_link_libraries(cpu_move_tests PRIVATE zk_testbus zk_cpu GTest::gtest_main)
gtest_discover_tests(cpu_move_tests TEST_PREFIX cpu.)
