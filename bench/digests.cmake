# Digests of whole window images, to prove a change keeps the look; no benchmark, so it is built
# without Google Benchmark too. The native build exports it for the Windows build, which compares
# its own output under Wine with this machine's (cmake/compare_digests.cmake).
if(TARGET zk_frontend)
  add_executable(frame_digests ${CMAKE_CURRENT_LIST_DIR}/frame_digests.cpp)
  target_link_libraries(frame_digests PRIVATE ${ZK_SDL_MAIN} zk_host_testing zk_frontend)
  if(NOT CMAKE_CROSSCOMPILING)
    zk_host_tool(frame_digests)
  elseif(TARGET zk_host::frame_digests AND ZK_TESTS)
    add_test(NAME windows.frame_digests
      COMMAND ${CMAKE_COMMAND} -DNATIVE=$<TARGET_FILE:zk_host::frame_digests> -DCROSS=$<TARGET_FILE:frame_digests>
              -DRUN=${CMAKE_CROSSCOMPILING_EMULATOR} -DOUT=${CMAKE_BINARY_DIR}/digests
              -P ${CMAKE_SOURCE_DIR}/cmake/compare_digests.cmake)
    set_tests_properties(windows.frame_digests PROPERTIES TIMEOUT 900 ${ZK_TEST_PROPERTIES})
  endif()
endif()
