# Cross build for 64-bit Windows with mingw-w64 (posix threads); programs run under wine here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A dynamically linked program cannot find the compiler's runtime DLLs under wine (or on a
# machine without the toolchain), so everything links statically and runs alone.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# GCC 12 reports a false -Wrestrict inside std::string's inlined copies at -O3 (GCC bug 105329);
# with warnings as errors it would stop the build over the standard library's own code.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
