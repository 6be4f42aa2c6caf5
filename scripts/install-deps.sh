#!/usr/bin/env bash
# Installs the Debian packages Morlith builds, tests and benchmarks with; only what is missing.
# Idempotent: runs apt-get update once, and only when something has to be installed.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git python3
  clang libclang-rt-14-dev
  libsdl2-dev libepoxy-dev libimgui-dev libstb-dev zlib1g-dev libmeshoptimizer-dev
  libgl1-mesa-dri libegl-mesa0 mesa-utils
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool x11-apps x11-utils
)
# Extra packages that only the benchmarks need (peers measured against).
if [ "${1:-}" = "--bench" ]; then
  packages+=(libassimp-dev libirrlicht-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "install-deps: installing ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
