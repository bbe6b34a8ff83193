# Translator benchmark: the same synthetic programs translated and
# interpreted, timed in one run; the busy-board program translated.
if(TARGET zk_board AND TARGET zk_translate)
  m68k_program(tr_bench_mix ${CMAKE_CURRENT_LIST_DIR}/programs/translator_mix.s -m68020)
  m68k_program(tr_bench_busy ${CMAKE_CURRENT_LIST_DIR}/board_busy.s -m68020)
  set(tr_bench_sources)
  foreach(p mix busy)
    set(bin ${CMAKE_BINARY_DIR}/m68k/tr_bench_${p}.bin)
    zk_translate_rom(bench_${p} ${bin} gen UNITS 1 ARGS --rom ${bin})
    list(APPEND tr_bench_sources ${tr_bench_${p}_SRC} ${gen})
  endforeach()
  add_executable(translator_bench ${CMAKE_CURRENT_LIST_DIR}/translator_bench.cpp ${tr_bench_sources})
  target_link_libraries(translator_bench PRIVATE zk_board benchmark::benchmark)
endif()

# The translation check's time on a program that ends many slices a frame.
if(TARGET zk_board AND TARGET zk_translate)
  m68k_program(check_busy ${CMAKE_CURRENT_LIST_DIR}/board_busy.s "-m68020;--defsym;SR_WRITES=1")
  set(bin ${CMAKE_BINARY_DIR}/m68k/check_busy.bin)
  zk_translate_rom(check_busy ${bin} gen UNITS 1 ARGS --rom ${bin})
  add_executable(check_time ${CMAKE_CURRENT_LIST_DIR}/check_time.cpp
                 ${CMAKE_SOURCE_DIR}/tools/translator/translation_check.cpp ${check_busy_SRC} ${gen})
  target_include_directories(check_time PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(check_time PRIVATE zk_board)
endif()
