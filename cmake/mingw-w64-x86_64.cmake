# Cross-compiles for 64-bit Windows with Debian's MinGW-w64, the posix thread model (std::thread,
# std::mutex), linked statically so that an .exe needs no DLL of the tool chain. The Windows
# libraries come from tools/windows-deps.sh: their prefix is ZK_WINDOWS_DEPS (a cache variable or
# the environment). Programs built here run on this machine under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZK_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${ZK_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${ZK_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

if(NOT ZK_WINDOWS_DEPS AND DEFINED ENV{ZK_WINDOWS_DEPS})
  set(ZK_WINDOWS_DEPS $ENV{ZK_WINDOWS_DEPS})
endif()
set(ZK_WINDOWS_DEPS "${ZK_WINDOWS_DEPS}" CACHE PATH "Prefix of the Windows libraries (tools/windows-deps.sh)")
# try_compile projects read this file again; they need the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZK_WINDOWS_DEPS)

# Libraries, headers and packages only from the prefix (and the tool chain's own folder);
# programs from the build machine.
set(CMAKE_FIND_ROOT_PATH ${ZK_WINDOWS_DEPS} /usr/${ZK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads the prefix's .pc files, never the build machine's.
if(ZK_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} ${ZK_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
endif()

# libgcc, libstdc++ and winpthreads go into the .exe, and the linker takes static archives.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Debian 12's wine64 package puts the 64-bit loader outside PATH; `wine` is its wrapper.
if(EXISTS /usr/lib/wine/wine64)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
else()
  find_program(ZK_WINE NAMES wine64 wine)
  if(ZK_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ZK_WINE})
  endif()
endif()
