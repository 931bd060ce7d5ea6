# Cross build of the Windows programs with Debian's MinGW-w64 (POSIX threads flavour):
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PP_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PP_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PP_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PP_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PP_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in: each .exe (and the tests' stand-in DLLs) runs
# alone, no runtime DLLs to carry along.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
