# Frame composition: one window image at 1280 x 800 on the software renderer.
if(TARGET zk_frontend)
  add_executable(media_bench ${CMAKE_CURRENT_LIST_DIR}/media_bench.cpp)
  target_link_libraries(media_bench PRIVATE zk_host_testing zk_frontend benchmark::benchmark)
endif()
