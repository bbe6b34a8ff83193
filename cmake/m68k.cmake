# m68k_program(<name> <source.s> <cpu flag>)
# Assembles a test program into a flat binary at address 0 and into a C++
# array (<name>_bin / <name>_bin_size) in ${CMAKE_BINARY_DIR}/m68k/<name>.cpp.
# Test programs may `.include` the shared pieces in tests/common/programs.
set(M68K_INCLUDE_DIR ${CMAKE_SOURCE_DIR}/tests/common/programs)
file(GLOB M68K_INCLUDES ${M68K_INCLUDE_DIR}/*.inc)

function(m68k_program name src cpu)
  set(out ${CMAKE_BINARY_DIR}/m68k)
  file(MAKE_DIRECTORY ${out})
  add_custom_command(
    OUTPUT ${out}/${name}.bin ${out}/${name}.lst
    COMMAND ${M68K_AS} ${cpu} -I ${M68K_INCLUDE_DIR} -al=${out}/${name}.lst -o ${out}/${name}.o ${src}
    COMMAND ${M68K_LD} -Ttext=0 -e 0 -o ${out}/${name}.elf ${out}/${name}.o
    COMMAND ${M68K_OBJCOPY} -O binary ${out}/${name}.elf ${out}/${name}.bin
    DEPENDS ${src} ${M68K_INCLUDES}
    COMMENT "Assembling ${name}")
  add_custom_command(
    OUTPUT ${out}/${name}.cpp
    COMMAND ${CMAKE_COMMAND} -DIN=${out}/${name}.bin -DOUT=${out}/${name}.cpp -DNAME=${name}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
    DEPENDS ${out}/${name}.bin ${CMAKE_SOURCE_DIR}/cmake/embed.cmake)
  set(${name}_SRC ${out}/${name}.cpp PARENT_SCOPE)
endfunction()
