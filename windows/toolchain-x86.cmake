# Cross build for 32-bit Windows with Debian's i686 MinGW-w64 (posix thread model). COM methods
# and Win32 callbacks are __stdcall there, which the headers' STDMETHODCALLTYPE and CALLBACK carry.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(PLEXUDO_MINGW_PREFIX i686-w64-mingw32)
# widl writes a 32-bit type library (no --win64); Wine's 32-bit stdole2.tlb is imported.
set(PLEXUDO_WIDL_ARCH_FLAGS --win32)
set(PLEXUDO_WINE_PE_DIR /usr/lib/i386-linux-gnu/wine/i386-windows)
set(PLEXUDO_ARCH x86)
set(CMAKE_C_COMPILER ${PLEXUDO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PLEXUDO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${PLEXUDO_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${PLEXUDO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
