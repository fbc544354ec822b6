# Every dependency comes from a Debian -dev package; scripts/install-deps installs them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# Core (no Qt): JSON, hashing and sealing, Unicode, D-Bus.
find_package(nlohmann_json 3.10 REQUIRED)
pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)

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
