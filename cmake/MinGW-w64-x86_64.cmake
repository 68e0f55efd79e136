# Cross-builds Velmarr for 64-bit Windows on Debian with MinGW-w64's GCC (posix
# threads: std::thread and std::mutex need them), as scripts/build-windows.sh does.
# Debian's packages: g++-mingw-w64-x86-64-posix, libz-mingw-w64-dev.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_velmarr_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_velmarr_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_velmarr_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_velmarr_mingw}-windres)
set(CMAKE_AR ${_velmarr_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_velmarr_mingw}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${_velmarr_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs run on a Windows machine (and under Wine) with nothing beside
# them: the C and C++ run-times and winpthreads are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests found by gtest_discover_tests are listed by running them under Wine.
find_program(VELMARR_WINE wine)
if(VELMARR_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${VELMARR_WINE}")
endif()
