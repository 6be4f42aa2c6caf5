#!/usr/bin/env bash
# Installs the Debian packages Morlith needs; only what is missing.
#   install-deps.sh --run     what building and running the viewer and its tools needs
#   install-deps.sh           that, plus what the tests need (the default: `make test`)
#   install-deps.sh --bench   that, plus the peer libraries the benchmarks measure against
# Idempotent: runs apt-get update once, and only when something has to be installed.
set -euo pipefail

run_packages=(
  build-essential cmake pkg-config
  libsdl2-dev libepoxy-dev libimgui-dev libstb-dev zlib1g-dev libmeshoptimizer-dev
  libturbojpeg0-dev libspng-dev libgif-dev libpng-dev
  libgl1-mesa-dri libegl-mesa0
)
test_packages=(
  git python3 clang libclang-rt-14-dev mesa-utils
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  xvfb xdotool x11-apps x11-utils openbox
  nodejs
  desktop-file-utils libxml2-utils shared-mime-info lintian
)
# npm from Debian, unless the installed nodejs brings its own (which conflicts with Debian's).
command -v npm >/dev/null 2>&1 || test_packages+=(npm)
bench_packages=(
  libassimp-dev libirrlicht-dev libx11-dev
)

packages=("${run_packages[@]}")
case "${1:-}" in
  --run) ;;
  --bench) packages+=("${test_packages[@]}" "${bench_packages[@]}") ;;
  "") packages+=("${test_packages[@]}") ;;
  *) echo "usage: install-deps.sh [--run|--bench]" >&2; exit 2 ;;
esac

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
