# Cross-building for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix: the POSIX
# thread model, which std::thread and std::mutex need). Dependencies built for Windows by
# scripts/windows.sh are found through STATION_WINDOWS_PREFIX (OpenSSL, SQLite, GoogleTest).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
if(DEFINED ENV{STATION_WINDOWS_PREFIX})
  set(STATION_WINDOWS_PREFIX "$ENV{STATION_WINDOWS_PREFIX}" CACHE PATH "Windows builds of the dependencies")
endif()
if(STATION_WINDOWS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${STATION_WINDOWS_PREFIX})
  list(APPEND CMAKE_PREFIX_PATH ${STATION_WINDOWS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and gtest_discover_tests run the Windows programs through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
