# Multiply/divide, bounds checks, decimal arithmetic, TAS/CAS/CAS2: direct
# cases and assembled sweep programs.
m68k_program(mdb_muldiv ${CMAKE_CURRENT_LIST_DIR}/programs/mdb_muldiv.s -m68020)
m68k_program(mdb_bcd ${CMAKE_CURRENT_LIST_DIR}/programs/mdb_bcd.s -m68020)
m68k_program(mdb_check ${CMAKE_CURRENT_LIST_DIR}/programs/mdb_check.s -m68020)
add_executable(cpu_mdb_tests
  ${CMAKE_CURRENT_LIST_DIR}/mdb_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mdb_program_test.cpp
  ${mdb_muldiv_SRC} ${mdb_bcd_SRC} ${mdb_check_SRC})
target_link_libraries(cpu_mdb_tests PRIVATE zk_testbus zk_cpu GTest::gtest_main)
gtest_discover_tests(cpu_mdb_tests TEST_PREFIX cpu. DISCOVERY_TIMEOUT 60)
