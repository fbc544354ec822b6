#!/usr/bin/env bash
# Makes the releases that the installed-update tests update between, with a throwaway key and the
# update settings of the local update server (update_server.py):
#   installed/brimlow   release 1.0.0 (build 1), built by scripts/make-release and installed with cmake
#   dist/               release 1.0.1 (build 2) as scripts/make-release writes it
#   unmarked/           that release without its marker, packed and signed the same way
#   broken/             that release with an application library that cannot be loaded, packed and
#                       signed the same way: it installs, and its executable exits at once
#   aborting/           that release with an application library that loads, then aborts two seconds
#                       into its start, packed and signed the same way
#   pluginless/         that release with a qt.conf beside its executable that points its plugins at an
#                       empty folder, as a release packed without its platform plugins, packed and signed
#                       the same way: its toolkit finds no platform to draw on anywhere
# Both releases come out of one build folder, kept between runs, so the second build only compiles
# what the version changes and every later run only what the sources changed.
#   make-test-releases.sh SOURCE_FOLDER WORK_FOLDER
set -euo pipefail
source=$1 work=$2

rm -rf "$work/installed" "$work/dist-first" "$work/dist" "$work/unmarked" "$work/broken" "$work/aborting" \
  "$work/pluginless" "$work/key.pem"
mkdir -p "$work/unmarked" "$work/broken" "$work/aborting" "$work/pluginless"
openssl genpkey -algorithm ed25519 -out "$work/key.pem"

export BRIMLOW_UPDATE_SERVER_HOST=updates.test
export BRIMLOW_UPDATE_PUBLIC_FEED_URL=https://updates.test/brimlow/linux/feed.xml
export BRIMLOW_PRIVATE_UPDATES_KEYCHAIN_GROUP=ABCDE12345.net.quillonworks.brimlow.mac
export BRIMLOW_RELEASE_URL=https://updates.test/brimlow/releases
export BRIMLOW_RELEASE_BUILD_DIR=$work/build
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4}

BRIMLOW_RELEASE_OUTPUT=$work/dist-first "$source/scripts/make-release" 1.0.0 1 "$work/key.pem"
cmake --install "$work/build" --prefix "$work/installed/brimlow"
BRIMLOW_RELEASE_OUTPUT=$work/dist "$source/scripts/make-release" 1.0.1 2 "$work/key.pem"

artifact=$(echo "$work"/dist/Brimlow-1.0.1-2-linux-*.tar.gz)
name=$(basename "$artifact")
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT

# Unpacks the release into $staging for a change of a variant's.
unpack() {
  rm -rf "$staging" && mkdir "$staging"
  tar --extract --gzip --file "$artifact" --directory "$staging"
}

# Packs $staging as the variant's artifact and signs it with the release key.
pack_as() {
  tar --create --gzip --file "$work/$1/$name" --directory "$staging" \
    --owner=0 --group=0 --numeric-owner --mode=go-w --sort=name .
  openssl pkeyutl -sign -inkey "$work/key.pem" -rawin -in "$work/$1/$name" | base64 -w0 >"$work/$1/$name.sig"
}

unpack
rm "$staging/brimlow.release"
pack_as unmarked

unpack
echo "not a library" >"$staging/lib/libbrimlow_gui.so"
pack_as broken

unpack
cat >"$work/aborting.c" <<'SOURCE'
#include <stdlib.h>
#include <unistd.h>
int brimlow_run_application(int argc, char** argv) {
    (void)argc;
    (void)argv;
    sleep(2);
    abort();
}
SOURCE
cc -shared -fPIC -o "$staging/lib/libbrimlow_gui.so" "$work/aborting.c"
pack_as aborting

unpack
mkdir "$staging/no-plugins"
printf '[Paths]\nPrefix = .\nPlugins = no-plugins\n' >"$staging/qt.conf"
pack_as pluginless
