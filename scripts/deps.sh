#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing need, when any is missing.
#   scripts/deps.sh         what the program needs
#   scripts/deps.sh --test  that, and what the tests, sanitizer and fuzz builds need
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config
    qt6-base-dev qt6-svg-dev libqt6sql6-sqlite libgl-dev
    libzmq3-dev cppzmq-dev libtinyxml2-dev libfmt-dev nlohmann-json3-dev
    libflatbuffers-dev flatbuffers-compiler libbackward-cpp-dev binutils-dev libdw-dev
    libsqlite3-dev libgtest-dev libgmock-dev libbenchmark-dev
)
if [[ "${1:-}" == "--test" ]]; then
    packages+=(clang-16 libclang-rt-16-dev clang-format)
fi

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    SUDO=""
    [[ $(id -u) -eq 0 ]] || SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
