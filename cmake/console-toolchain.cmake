# Cross-building for the console's 32-bit ARM with Debian's armel cross compiler
# (g++-arm-linux-gnueabi) against a root of armel -dev packages, such as the one
# scripts/console-sysroot.sh unpacks from the Debian archive:
#
#   bash scripts/console-sysroot.sh build-sysroot/armel
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/console-toolchain.cmake \
#         -DCONSOLE_SYSROOT=$PWD/build-sysroot/armel -DEMBED_ASSET_EXECUTABLE=$PWD/build/embed_asset
#   cmake --build build-arm
#
# The test programs run through qemu-arm (qemu-user-static), emulating the CPU named by
# CONSOLE_QEMU_CPU and loading the ARM libraries from the sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CONSOLE_TRIPLE arm-linux-gnueabi CACHE STRING "Prefix of the cross compiler's programs")
set(CONSOLE_SYSROOT "" CACHE PATH "Root of the console's headers and libraries")
set(CONSOLE_QEMU_CPU arm926 CACHE STRING "CPU that qemu-arm emulates for the test programs")

set(CMAKE_C_COMPILER ${CONSOLE_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${CONSOLE_TRIPLE}-g++)
# GCC notes each place where the passing of some arguments changed in GCC 7.1; the program and
# every library it links (Debian 12's armel) are built by compilers after that change.
set(CMAKE_C_FLAGS_INIT -Wno-psabi)
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
# Debian's packages keep their libraries and pkg-config files in the multiarch folders.
set(CMAKE_LIBRARY_ARCHITECTURE ${CONSOLE_TRIPLE})

if(CONSOLE_SYSROOT)
  set(CMAKE_SYSROOT ${CONSOLE_SYSROOT})
  set(CMAKE_FIND_ROOT_PATH ${CONSOLE_SYSROOT})
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${CONSOLE_SYSROOT})
  set(ENV{PKG_CONFIG_LIBDIR} "${CONSOLE_SYSROOT}/usr/lib/${CONSOLE_TRIPLE}/pkgconfig:${CONSOLE_SYSROOT}/usr/lib/pkgconfig:${CONSOLE_SYSROOT}/usr/share/pkgconfig")
  # The libraries' own dependencies are resolved inside the root as well.
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT
    " -Wl,-rpath-link,${CONSOLE_SYSROOT}/lib/${CONSOLE_TRIPLE}:${CONSOLE_SYSROOT}/usr/lib/${CONSOLE_TRIPLE}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(CONSOLE_QEMU NAMES qemu-arm qemu-arm-static)
if(CONSOLE_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CONSOLE_QEMU} -cpu ${CONSOLE_QEMU_CPU})
  if(CONSOLE_SYSROOT)
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -L ${CONSOLE_SYSROOT})
  endif()
endif()
