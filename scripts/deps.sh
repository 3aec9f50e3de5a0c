#!/usr/bin/env bash
# Installs the Debian packages the build needs that are missing. As root it
# calls apt-get directly; as a normal user through sudo.
#   scripts/deps.sh run    what building and starting the program needs
#   scripts/deps.sh test   that, plus what the tests, benchmarks and fuzzing need
#   scripts/deps.sh resources   what resources/make_about.py needs to draw the pictures again
set -euo pipefail

run_pkgs=(cmake g++ make pkg-config qt6-base-dev libgl-dev fonts-dejavu-core
          libxcb1-dev libx11-dev libsm-dev libice-dev libjpeg62-turbo-dev xvfb xfonts-base x11-xkb-utils trayer x11-utils imagemagick xauth)
test_pkgs=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev libtsan2
           xdotool python3 python3-xlib inotify-tools util-linux
           dbus-daemon python3-dbus python3-gi openbox xcompmgr)

resource_pkgs=(python3-pil fonts-dejavu-core)

pkgs=("${run_pkgs[@]}")
if [ "${1:-run}" = test ]; then
  pkgs+=("${test_pkgs[@]}")
elif [ "${1:-run}" = resources ]; then
  pkgs=("${resource_pkgs[@]}")
fi

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "These packages are missing and neither root nor sudo is at hand: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
