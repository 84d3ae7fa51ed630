#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the run need. Fast when all are present.
set -euo pipefail

PACKAGES=(
  cmake g++ ninja-build pkg-config
  qtbase5-dev qtbase5-dev-tools qtdeclarative5-dev qtquickcontrols2-5-dev
  libqt5websockets5-dev qtmultimedia5-dev libqt5multimedia5-plugins libqt5svg5-dev
  qttools5-dev qttools5-dev-tools
  qml-module-qtquick2 qml-module-qtquick-controls qml-module-qtquick-controls2
  qml-module-qtquick-templates2 qml-module-qtquick-layouts qml-module-qtquick-dialogs
  qml-module-qtquick-window2 qml-module-qtqml-models2 qml-module-qttest
  libssl-dev openssl libopus-dev libogg-dev libmpg123-dev
  golang-go golang-github-pion-webrtc.v3-dev golang-github-valyala-fastjson-dev
  xvfb xauth imagemagick libgl1-mesa-dri fonts-dejavu-core fonts-open-sans fonts-noto-color-emoji
  pulseaudio pulseaudio-utils gstreamer1.0-plugins-base gstreamer1.0-plugins-good xdotool
  libbenchmark-dev zlib1g-dev libpng-dev sox python3 clang lld libclang-rt-14-dev
  dbus-daemon
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo
echo "deps: installing ${#missing[@]} packages"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
