# Display renderer: one busy frame (four playfields, text, line effects on
# every line, 1024 sprites).
if(TARGET zk_board)
  add_executable(video_bench ${CMAKE_CURRENT_LIST_DIR}/video_bench.cpp)
  target_link_libraries(video_bench PRIVATE zk_board benchmark::benchmark)
endif()
