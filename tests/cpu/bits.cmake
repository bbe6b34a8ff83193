# Logic, shift/rotate, bit and bit-field families.
m68k_program(bits_sweep ${CMAKE_CURRENT_LIST_DIR}/programs/bits_sweep.s -m68000)
m68k_program(bits_field ${CMAKE_CURRENT_LIST_DIR}/programs/bits_field.s -m68020)
add_executable(cpu_bits_tests ${CMAKE_CURRENT_LIST_DIR}/bits_test.cpp ${bits_sweep_SRC} ${bits_field_SRC})
target_link_libraries(cpu_bits_tests PRIVATE zk_testbus zk_cpu GTest::gtest_main)
gtest_discover_tests(cpu_bits_tests TEST_PREFIX cpu.)
