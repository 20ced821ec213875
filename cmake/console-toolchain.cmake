# Cross-building the console variant with an ARM Linux gcc. The sysroot must hold the console's
# SDL 1.2, SDL_mixer, SDL_ttf, SDL_image, SDL_gfx and libpng, headers and libraries, with their
# pkg-config files.
#
#   cmake -S . -B build-console -DCMAKE_TOOLCHAIN_FILE=cmake/console-toolchain.cmake \
#         -DCONSOLE_SYSROOT=/opt/console/sysroot \
#         -DVESPERON_CONSOLE=ON -DVESPERON_TESTS=OFF -DVESPERON_BENCH=OFF
#   cmake --build build-console
#
# The build runs one of its own programs (embed_asset, which turns the font and the skin sheet
# into data); a cross-built one runs through qemu-arm when that is installed (qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CONSOLE_TRIPLE arm-linux-gnueabi CACHE STRING "Prefix of the cross compiler's programs")
set(CONSOLE_SYSROOT "" CACHE PATH "Root of the console's headers and libraries")

set(CMAKE_C_COMPILER ${CONSOLE_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${CONSOLE_TRIPLE}-g++)

if(CONSOLE_SYSROOT)
  set(CMAKE_SYSROOT ${CONSOLE_SYSROOT})
  set(CMAKE_FIND_ROOT_PATH ${CONSOLE_SYSROOT})
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${CONSOLE_SYSROOT})
  set(ENV{PKG_CONFIG_LIBDIR} "${CONSOLE_SYSROOT}/usr/lib/pkgconfig:${CONSOLE_SYSROOT}/usr/share/pkgconfig")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(CONSOLE_QEMU qemu-arm)
if(CONSOLE_QEMU)
  if(CONSOLE_SYSROOT)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CONSOLE_QEMU} -L ${CONSOLE_SYSROOT})
  else()
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CONSOLE_QEMU})
  endif()
endif()
