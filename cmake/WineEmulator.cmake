# Runs the cross-built programs under wine, in a prefix of the build folder's own, so that
# CTest (and GoogleTest's test discovery) can run them like native ones.
if(NOT CMAKE_CROSSCOMPILING OR NOT WIN32 OR CMAKE_CROSSCOMPILING_EMULATOR)
  return()
endif()

find_program(PP_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(PP_WINE64 NAMES wine64 wine)
if(NOT PP_WINE64)
  message(STATUS "wine not found: the Windows programs are built but not run")
  return()
endif()
find_program(PP_WINESERVER NAMES wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(PP_WINESERVER NAMES wineserver)
set(PP_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "The wine prefix the tests run in")
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE
               @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

# The Linux build whose pp_sim serves the simulated counter to the Windows programs.
set(PP_LINUX_BUILD ${CMAKE_SOURCE_DIR}/build CACHE PATH "The Linux build folder holding bin/pp_sim")
