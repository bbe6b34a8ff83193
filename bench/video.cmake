# Display renderer: one busy frame (four playfields, text, line effects on
# every line, 1024 sprites).
get_filename_component(zk_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
if(TARGET zk_board)
  set(zk_video_bench_lib zk_board)
else()
  if(NOT TARGET zk_video_standalone)
    add_library(zk_video_standalone STATIC
      ${zk_root}/board/video.cpp
      ${zk_root}/board/sprites.cpp
      ${zk_root}/tests/video/memory_defs.cpp)
    target_include_directories(zk_video_standalone PUBLIC ${zk_root})
  endif()
  set(zk_video_bench_lib zk_video_standalone)
endif()
add_executable(video_bench ${zk_root}/bench/video_bench.cpp)
target_link_libraries(video_bench PRIVATE ${zk_video_bench_lib} benchmark::benchmark)
