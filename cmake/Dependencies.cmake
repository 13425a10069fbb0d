# System libraries from Debian's packages (installed by scripts/setup.sh).
# One line per library: kite_system_library(<pkg-config name>) finds it and links it into
# the engine.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

set(KITE_SYSTEM_LIBS Threads::Threads)
macro(kite_system_library module)
  string(MAKE_C_IDENTIFIER ${module} prefix)
  string(TOUPPER ${prefix} prefix)
  pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET ${module})
  list(APPEND KITE_SYSTEM_LIBS PkgConfig::${prefix})
endmacro()

kite_system_library(egl)
kite_system_library(glesv2)
kite_system_library(glfw3)
# The screen's rotation, which the accelerometer's axes follow (kite/platform/linux).
kite_system_library(x11)
kite_system_library(xrandr)
kite_system_library(libpng)
kite_system_library(zlib)
kite_system_library(minizip)
kite_system_library(tinyxml2)
kite_system_library(libcrypto)
kite_system_library(freetype2)
kite_system_library(fontconfig)
kite_system_library(libxxhash)
kite_system_library(libjpeg)
kite_system_library(libtiff-4)
kite_system_library(libwebp)
kite_system_library(openal)
kite_system_library(sndfile)
# HTTP client of the scripts (kite/network), the downloads and the shell's requests.
kite_system_library(libcurl)
# Chipmunk 7 ships no pkg-config file.
find_library(KITE_LIB_chipmunk NAMES chipmunk REQUIRED)
list(APPEND KITE_SYSTEM_LIBS ${KITE_LIB_chipmunk})

# Lua: LuaJIT 2.1 (Debian's libluajit-5.1-dev) by default, the reference Lua 5.1 as its C++
# build with -DTAVRIN_LUA=lua5.1. Both raise errors that unwind our frames with their
# destructors run: the C++ build throws a C++ exception from lua_error, and LuaJIT unwinds
# with the C++ unwinder on x86-64 (see "Developer notes" in the README). tolua++ (static),
# LuaSocket's socket and mime cores and lua-cjson take Lua's symbols from the program; they
# are found by file name because their pkg-config files would add the C build of Lua.
foreach(lib tolua++5.1 lua5.1-socket lua5.1-mime lua5.1-cjson)
  string(MAKE_C_IDENTIFIER ${lib} var)
  find_library(KITE_LIB_${var} NAMES ${lib} REQUIRED)
  list(APPEND KITE_SYSTEM_LIBS ${KITE_LIB_${var}})
endforeach()
set(TAVRIN_LUA "luajit" CACHE STRING "The Lua implementation: luajit or lua5.1 (the C++ build)")
set_property(CACHE TAVRIN_LUA PROPERTY STRINGS luajit lua5.1)
if(TAVRIN_LUA STREQUAL "luajit")
  kite_system_library(luajit)
elseif(TAVRIN_LUA STREQUAL "lua5.1")
  kite_system_library(lua5.1-c++)
else()
  message(FATAL_ERROR "TAVRIN_LUA must be luajit or lua5.1, not '${TAVRIN_LUA}'")
endif()

# Libraries of the later layers only, linked where they are used.
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
# Voice messages (shell/voice): Speex narrowband in Ogg.
pkg_check_modules(SPEEX REQUIRED IMPORTED_TARGET speex)
pkg_check_modules(OGG REQUIRED IMPORTED_TARGET ogg)
# The session bus (kite/platform/linux/SessionBus): the desktop's notification service and the
# user's service manager for reminders, the media players for the audio session.
pkg_check_modules(SDBUS REQUIRED IMPORTED_TARGET libsystemd)
list(APPEND KITE_SYSTEM_LIBS PkgConfig::SDBUS)

# A program keeps only the shared libraries it calls: libcurl and the many libraries it
# brings stay out of the programs that never send a request.
add_link_options(LINKER:--as-needed)
