# Builds for 64-bit Windows with Debian's MinGW-w64, in the POSIX thread
# model that std::thread and Qt need. ZOMIREL_WINDOWS_PREFISSO is the folder
# of the libraries built for Windows (scripts/windows/librerie.sh); Wine
# runs the programs that the build and the tests start.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZOMIREL_TRIPLETTA x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZOMIREL_TRIPLETTA}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZOMIREL_TRIPLETTA}-g++-posix)
set(CMAKE_RC_COMPILER ${ZOMIREL_TRIPLETTA}-windres)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

if(NOT ZOMIREL_WINDOWS_PREFISSO)
  set(ZOMIREL_WINDOWS_PREFISSO "$ENV{ZOMIREL_WINDOWS_PREFISSO}")
endif()
# The checks CMake compiles read this file again, in a project of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZOMIREL_WINDOWS_PREFISSO)

set(CMAKE_FIND_ROOT_PATH ${ZOMIREL_WINDOWS_PREFISSO} ${ZOMIREL_WINDOWS_PREFISSO}/qt /usr/${ZOMIREL_TRIPLETTA})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads the Windows libraries' files only, never this machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${ZOMIREL_WINDOWS_PREFISSO}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
# Qt's tools (moc, rcc, uic) are this machine's own, of the same version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake)
