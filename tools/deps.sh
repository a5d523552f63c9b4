#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the run command need,
# skipping those already present. Safe to run again.
set -euo pipefail
packages=(
    build-essential cmake pkg-config ccache
    qt6-base-dev qt6-base-dev-tools libxcb1-dev
    libcurl4-openssl-dev nlohmann-json3-dev libcpp-httplib-dev libexpat1-dev
    libhowardhinnant-date-dev tzdata
    libgtest-dev libgmock-dev libbenchmark-dev
    clang-14 libclang-rt-14-dev
    xvfb trayer xdotool x11-utils x11-apps imagemagick tinyproxy dbus
    fonts-dejavu-core xfonts-base fonts-wqy-microhei
    curl passwd util-linux
    lintian appstream xfce4-panel xfwm4
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
    $SUDO apt-get update -q
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
