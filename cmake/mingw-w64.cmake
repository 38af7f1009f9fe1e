# Cross-compiling Kestrup for 64-bit Windows with Debian's mingw-w64 (the POSIX-thread variant,
# which GoogleTest needs). Programs are linked statically, so that they run without the
# compiler's DLLs; tests run under wine when it is installed.
#   cmake -S . -B build-mingw -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DKESTRUP_GUI=OFF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KESTRUP_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${KESTRUP_MINGW_TRIPLE}-gcc-posix ${KESTRUP_MINGW_TRIPLE}-gcc
             REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${KESTRUP_MINGW_TRIPLE}-g++-posix ${KESTRUP_MINGW_TRIPLE}-g++
             REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${KESTRUP_MINGW_TRIPLE}-windres)

# Libraries and headers come from the cross prefix (and from prefixes given on the command
# line, such as the GoogleTest built for Windows); programs of the build machine from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${KESTRUP_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# GCC 12 warns falsely about some std::string concatenations at -O2 (its bug 105329).
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Libraries found by CMake's modules (zlib for the tests) are linked in whole, too.
set(ZLIB_USE_STATIC_LIBS ON)

# gtest_discover_tests and ctest start the test programs through wine.
find_program(KESTRUP_WINE NAMES wine64 wine)
if(KESTRUP_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTRUP_WINE})
endif()
