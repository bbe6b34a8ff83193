# Sound board benchmark: one emulated frame with all voices playing.
if(TARGET zk_board AND TARGET zk_cpu)
  m68k_program(sound_busy ${CMAKE_CURRENT_LIST_DIR}/sound_busy.s -m68000)
  add_executable(sound_bench ${CMAKE_CURRENT_LIST_DIR}/sound_bench.cpp ${sound_busy_SRC})
  target_link_libraries(sound_bench PRIVATE zk_board benchmark::benchmark)
endif()
