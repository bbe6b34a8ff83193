# m68k_program(<name> <source.s> <cpu flag>)
# Assembles a test program into a flat binary at address 0 and into a C++
# array (<name>_bin / <name>_bin_size) in ${CMAKE_BINARY_DIR}/m68k/<name>.cpp.
function(m68k_program name src cpu)
  set(out ${CMAKE_BINARY_DIR}/m68k)
  file(MAKE_DIRECTORY ${out})
  add_custom_command(
    OUTPUT ${out}/${name}.bin ${out}/${name}.lst
    COMMAND ${M68K_AS} ${cpu} -al=${out}/${name}.lst -o ${out}/${name}.o ${src}
    COMMAND ${M68K_LD} -Ttext=0 -e 0 -o ${out}/${name}.elf ${out}/${name}.o
    COMMAND ${M68K_OBJCOPY} -O binary ${out}/${name}.elf ${out}/${name}.bin
    DEPENDS ${src}
    COMMENT "Assembling ${name}")
  add_custom_command(
    OUTPUT ${out}/${name}.cpp
    COMMAND ${CMAKE_COMMAND} -DIN=${out}/${name}.bin -DOUT=${out}/${name}.cpp -DNAME=${name}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
    DEPENDS ${out}/${name}.bin ${CMAKE_SOURCE_DIR}/cmake/embed.cmake)
  set(${name}_SRC ${out}/${name}.cpp PARENT_SCOPE)
endfunction()
