#!/usr/bin/env bash
# Installs every Debian package the client needs to build, run and test.
# Idempotent: does nothing when everything is already there.
set -euo pipefail

packages=(
  # toolchain
  g++ clang clang-format cmake ninja-build ccache lld pkg-config python3 git
  # scripting
  liblua5.1-0-dev lua5.1 libtolua++5.1-dev lua-socket lua-socket-dev lua-cjson lua-cjson-dev
  libluajit-5.1-dev
  # data formats
  libjsoncpp-dev rapidjson-dev libtinyxml2-dev libminizip-dev zlib1g-dev libxxhash-dev
  # physics, voice
  chipmunk-dev libspeex-dev libspeexdsp-dev libogg-dev
  # network
  libcurl4-openssl-dev libssl-dev libcpp-httplib-dev
  # the tests' certificate authority and certificates
  openssl
  # text and images
  libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-wqy-microhei fonts-terminus-otb libpng-dev libjpeg-dev libtiff-dev libwebp-dev
  # reminders: the session bus library
  libsystemd-dev
  # audio
  libopenal-dev libsndfile1-dev
  # window and GL
  libglfw3-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri xvfb xauth xdotool
  # the screen's rotation, which the accelerometer's axes follow (X11's RandR)
  libxrandr-dev
  # the clipboard test's other X client, which reads what the window copied (Python's tkinter)
  python3-tk
  # tests, benchmarks, fixtures
  libgtest-dev libgmock-dev libbenchmark-dev libglm-dev imagemagick
  # the peer engine of bench/bunnymark-side-by-side.py (run beside the client, never linked)
  love
  # independent readers and writers of voice files for the voice tests
  speex oggz-tools
  # the reminder tests' private session bus, and the command a handed-over reminder runs
  dbus-daemon systemd
  # locale sources, from which the tests make a locale whose decimal point is a comma
  locales
  # fuzzing (./fuzz.sh): clang's libFuzzer runtime
  libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
