# Cross-compiling for another Linux architecture, for `triplet` (set by the architecture's own
# toolchain file): clang++ with that target, the target's binutils, and the target's multiarch
# packages (libstdc++-12-dev:<arch>, libgtk-3-dev:<arch>) for its C++ library, C library and GTK
# headers, found by the target's pkg-config. Debian's g++ cross compilers would do as well, but
# they cannot be installed beside gcc-multilib, which the Wine tests need.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET ${triplet})
set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})
foreach(tool AR RANLIB STRIP OBJCOPY OBJDUMP READELF)
    string(TOLOWER ${tool} name)
    set(CMAKE_${tool} /usr/bin/${triplet}-${name} CACHE FILEPATH "${name} of the target")
endforeach()
# The target's pkg-config reads only the target's .pc files: the machine's own would bring its
# include folder (/usr/include/x86_64-linux-gnu) onto the compile line.
set(PKG_CONFIG_EXECUTABLE /usr/bin/${triplet}-pkg-config CACHE FILEPATH "pkg-config of the target")
