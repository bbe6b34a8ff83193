# Every configuration (the plain, sanitizer, fuzz and Windows builds) compiles through ccache
# when the machine has it, so a second build, or a clone in another folder, takes the objects
# the first one made. Paths under the source folder are hashed relative to it, and the working
# folder is left out of the hash (objects' debug information names the folder that made them).
# ZK_CCACHE=OFF, or a launcher given on the command line, keeps it out.
option(ZK_CCACHE "Compile through ccache when it is installed" ON)
if(ZK_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER AND NOT CMAKE_C_COMPILER_LAUNCHER)
  find_program(ZK_CCACHE_PROGRAM ccache)
  if(ZK_CCACHE_PROGRAM)
    find_program(ZK_ENV_PROGRAM env)
    if(ZK_ENV_PROGRAM)
      set(zk_env ${ZK_ENV_PROGRAM})
    else()
      set(zk_env ${CMAKE_COMMAND} -E env)
    endif()
    set(zk_launcher ${zk_env} CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${ZK_CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${zk_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${zk_launcher})
  endif()
endif()
