# The Windows build's own settings (cmake/mingw-w64-x86_64.cmake cross-compiles): the Wine runner
# for its programs and tests, and what the tests need under it.

# Programs built here run under cmake/wine-run.sh.in, in the build's own Wine prefix.
find_program(ZK_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine REQUIRED)
set(ZK_WINE ${CMAKE_CROSSCOMPILING_EMULATOR})
if(NOT ZK_WINE)
  message(FATAL_ERROR "No Wine to run the Windows programs (tools/windows-deps.sh installs it)")
endif()
set(ZK_WINE_DIR ${CMAKE_BINARY_DIR}/wine)
configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-run.sh.in ${ZK_WINE_DIR}/run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZK_WINE_DIR}/run)

# The prefix's headers stand where /usr/include stands for the native build (<stb/...>).
include_directories(SYSTEM ${ZK_WINDOWS_DEPS}/include)

# The test cases are listed when ctest runs (not while building, which would start Wine for
# every test program), and each needs the Wine server that the run's last step stops.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
set(ZK_TEST_PROPERTIES FIXTURES_REQUIRED zk_wine)

# The SDL libraries of the prefix are static: the programs get SDL2main's WinMain (and main),
# which hands SDL_main the command line as UTF-8. Found here, its targets are seen everywhere.
find_package(SDL2 REQUIRED)
set(ZK_SDL_MAIN SDL2::SDL2main)

# What the program holds of the prefix's libraries and of the tool chain's runtime, with their
# licences (gathered by tools/windows-deps.sh); cmake --install puts them into licences/.
file(GLOB ZK_BUNDLED_LICENCES ${ZK_WINDOWS_DEPS}/licences/*.txt)
