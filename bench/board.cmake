# Board runtime benchmark: busy frames in the interpreter.
if(TARGET zk_board)
  m68k_program(board_bench_busy ${CMAKE_CURRENT_LIST_DIR}/board_busy.s -m68020)
  add_executable(board_bench ${CMAKE_CURRENT_LIST_DIR}/board_bench.cpp ${board_bench_busy_SRC})
  target_link_libraries(board_bench PRIVATE zk_board benchmark::benchmark)
endif()
