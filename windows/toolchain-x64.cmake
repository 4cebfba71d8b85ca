# Cross build for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, for std::thread
# and std::mutex in the standard library).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PLEXUDO_MINGW_PREFIX x86_64-w64-mingw32)
# widl writes a 64-bit type library; Wine's stdole2.tlb of the same architecture is imported.
set(PLEXUDO_WIDL_ARCH_FLAGS --win64)
set(PLEXUDO_WINE_PE_DIR /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
set(PLEXUDO_ARCH x64)
set(CMAKE_C_COMPILER ${PLEXUDO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PLEXUDO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${PLEXUDO_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${PLEXUDO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
