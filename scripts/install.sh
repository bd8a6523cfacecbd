#!/usr/bin/env bash
# Installs everything the build, the app and the tests need on Debian 12.
# Idempotent: packages already present are skipped, so a second run costs a few seconds.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

apt_packages=(
  g++ cmake ninja-build pkg-config make git ccache
  qt6-base-dev qt6-declarative-dev qt6-multimedia-dev qt6-svg-dev libqt6svg6
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-layouts
  qml6-module-qtquick-templates qml6-module-qtquick-controls qml6-module-qtquick-shapes
  qml6-module-qtquick-dialogs qml6-module-qt5compat-graphicaleffects qml6-module-qtmultimedia
  qml6-module-qttest qml6-module-qt-labs-platform qml6-module-qt-labs-qmlmodels
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libcmark-gfm-dev libcmark-gfm-extensions-dev nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev qtkeychain-qt6-dev libsimdjson-dev
  dbus-daemon gnome-keyring libsecret-tools
  xvfb xauth x11-apps xdotool imagemagick fonts-dejavu-core fonts-manrope fonts-jetbrains-mono
  fonts-material-design-icons-iconfont fonts-noto-color-emoji fonts-noto-cjk python3-fonttools sox libsox-fmt-mp3 lame qrencode
)

missing=()
for pkg in "${apt_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

# Node.js and npm may come from elsewhere than Debian (a newer npm is often installed by hand);
# ask Debian for them only when the commands are missing.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

if ((${#missing[@]})); then
  sudo_cmd=""
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
  echo "install: apt packages missing: ${missing[*]}"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "install: apt packages present"
fi

# npm packages (the outside agent and the code highlighter) live in third_party/node_modules,
# pinned by package.json and package-lock.json; never committed.
if ! (cd "$here/third_party" && npm ls --depth=0 >/dev/null 2>&1); then
  echo "install: npm packages"
  (cd "$here/third_party" && npm ci --no-audit --no-fund --loglevel=error 2>/dev/null \
    || npm install --no-audit --no-fund --loglevel=error)
else
  echo "install: npm packages present"
fi
