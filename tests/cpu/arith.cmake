# ADD/SUB/CMP/TST/NEG/CLR/EXT families.
m68k_program(arith_sweep ${CMAKE_CURRENT_LIST_DIR}/programs/arith_sweep.s -m68000)
add_executable(cpu_arith_tests
  ${CMAKE_CURRENT_LIST_DIR}/arith_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arith_programs_test.cpp
  ${arith_sweep_SRC})
target_link_libraries(cpu_arith_tests PRIVATE zk_testbus zk_cpu GTest::gtest_main)
gtest_discover_tests(cpu_arith_tests TEST_PREFIX cpu.)
