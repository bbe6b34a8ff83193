# The program's own rest: CPU share, loop passes and frame pacing of zephra
# in the idle menu and in play, measured from outside (not a test). Run
# `bench/loop_bench` from the build folder; the probe is preloaded into it.
if(TARGET zephra AND TARGET zk_game AND TARGET zk_machine_programs)
  find_package(PkgConfig REQUIRED)
  find_package(SDL2 REQUIRED)
  pkg_check_modules(ZK_LOOP_ZIP REQUIRED IMPORTED_TARGET libzip zlib)
  add_library(loop_probe MODULE ${CMAKE_CURRENT_LIST_DIR}/loop_probe.cpp)
  set_target_properties(loop_probe PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(loop_probe PRIVATE SDL2::SDL2 ${CMAKE_DL_LIBS})
  add_executable(loop_bench ${CMAKE_CURRENT_LIST_DIR}/loop_bench.cpp)
  target_link_libraries(loop_bench PRIVATE zk_host_testing zk_game zk_machine_programs PkgConfig::ZK_LOOP_ZIP)
  target_compile_definitions(loop_bench PRIVATE ZEPHRA_EXE="$<TARGET_FILE:zephra>"
                             LOOP_PROBE_LIB="$<TARGET_FILE:loop_probe>")
  add_dependencies(loop_bench zephra loop_probe)
endif()
