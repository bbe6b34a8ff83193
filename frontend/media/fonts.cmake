# The two embedded fonts, turned into byte arrays at build time:
# zk_font_pixel (font 0) and zk_font_sans (font 1).
set(zk_font_dir ${CMAKE_SOURCE_DIR}/assets/fonts)
set(zk_font_out ${CMAKE_BINARY_DIR}/fonts)
file(MAKE_DIRECTORY ${zk_font_out})
foreach(pair "zk_font_pixel=C-64-Regular.ttf" "zk_font_sans=Inter-SemiBold.otf")
  string(REPLACE "=" ";" parts ${pair})
  list(GET parts 0 name)
  list(GET parts 1 file)
  add_custom_command(
    OUTPUT ${zk_font_out}/${name}.cpp
    COMMAND ${CMAKE_COMMAND} -DIN=${zk_font_dir}/${file} -DOUT=${zk_font_out}/${name}.cpp -DNAME=${name}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
    DEPENDS ${zk_font_dir}/${file} ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
    COMMENT "Embedding ${file}")
  target_sources(zk_frontend PRIVATE ${zk_font_out}/${name}.cpp)
endforeach()
