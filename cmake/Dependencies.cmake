# System libraries from Debian's packages (installed by scripts/setup.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)

set(KITE_SYSTEM_LIBS
  PkgConfig::EGL PkgConfig::GLESV2 PkgConfig::GLFW PkgConfig::PNG PkgConfig::XXHASH Threads::Threads)
