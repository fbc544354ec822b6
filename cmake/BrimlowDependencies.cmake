# Every dependency comes from a Debian -dev package; scripts/install-deps installs them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# Core (no Qt): JSON, hashing and sealing, Unicode. The core speaks D-Bus and the journal's native
# protocol itself, so it neither links nor loads libdbus or libsystemd; only the app layer links
# libsystemd, for its sd-bus connections (src/desktop finds it).
find_package(nlohmann_json 3.10 REQUIRED)
pkg_check_modules(NETTLE REQUIRED nettle)
pkg_check_modules(UTF8PROC REQUIRED libutf8proc)
# The status-line process starts on every Claude Code status update, and every shared library it loads
# adds to that start; the core therefore takes Nettle and utf8proc from their static archives.
function(brimlow_static_dependency target archive include_dirs)
  find_library(${target}_ARCHIVE NAMES ${archive} REQUIRED)
  add_library(${target} INTERFACE)
  target_link_libraries(${target} INTERFACE ${${target}_ARCHIVE})
  target_include_directories(${target} SYSTEM INTERFACE ${include_dirs})
endfunction()
brimlow_static_dependency(brimlow_nettle libnettle.a "${NETTLE_INCLUDE_DIRS}")
brimlow_static_dependency(brimlow_utf8proc libutf8proc.a "${UTF8PROC_INCLUDE_DIRS}")
target_compile_definitions(brimlow_utf8proc INTERFACE UTF8PROC_STATIC)

# App layer.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets DBus Network Svg Concurrent)
find_package(QCoro6 REQUIRED COMPONENTS Core)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)

if(BRIMLOW_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(BRIMLOW_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
