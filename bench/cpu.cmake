m68k_program(cpu_mix ${CMAKE_CURRENT_SOURCE_DIR}/programs/cpu_mix.s -m68020)
add_executable(cpu_bench cpu_bench.cpp ${cpu_mix_SRC})
target_link_libraries(cpu_bench PRIVATE zk_cpu benchmark::benchmark)
