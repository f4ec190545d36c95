#!/usr/bin/env bash
# Installs the Debian packages the engine, its tests and its tools need; only what is missing.
set -euo pipefail
packages=(
  build-essential g++ cmake pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsdl2-dev zlib1g-dev libpng-dev libjpeg-dev libmikmod-dev
  libgl1-mesa-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  clang-14 libclang-rt-14-dev
  python3
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  # A Debian installed with a root password has no sudo.
  if ! command -v sudo >/dev/null; then
    echo "install-deps.sh: missing packages: ${missing[*]}" >&2
    echo "install-deps.sh: run this script as root (or install sudo) to install them" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi
# Through env: sudo clears the caller's environment, and with it an exported DEBIAN_FRONTEND.
apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
"${sudo_cmd[@]}" "${apt[@]}" update -qq
"${sudo_cmd[@]}" "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
