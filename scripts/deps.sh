#!/usr/bin/env bash
# Installs the Debian packages the build needs that are missing. As root it
# calls apt-get directly; as a normal user through sudo.
#   scripts/deps.sh run    what building and starting the program needs
#   scripts/deps.sh install   that, plus what making its Debian package needs (README's Install)
#   scripts/deps.sh test   that, plus what the tests, benchmarks and fuzzing need,
#                          the package's test and the real tray hosts
#   scripts/deps.sh resources   what resources/make_about.py needs to draw the pictures again
set -euo pipefail

run_pkgs=(cmake g++ make pkg-config qt6-base-dev libgl-dev fonts-dejavu-core
          libxcb1-dev libx11-dev libsm-dev libice-dev libjpeg62-turbo-dev xvfb xfonts-base x11-xkb-utils trayer x11-utils imagemagick xauth)
test_pkgs=(libgtest-dev libgmock-dev libbenchmark-dev libxcb-res0-dev clang libclang-rt-14-dev libtsan2
           xdotool python3 python3-xlib inotify-tools util-linux
           dbus-daemon dbus-bin python3-dbus python3-gi openbox xcompmgr)
# cpack's computation of the package's dependencies (dpkg-shlibdeps, and file
# to find the programs), and strip.
install_pkgs=(dpkg-dev file binutils)
# The package's test: that, the desktop entry's and metadata's validators,
# readelf, lintian; and the real tray hosts of the end-to-end tests and the
# real desktop session (xfce4-session, xfwm4).
package_pkgs=("${install_pkgs[@]}" desktop-file-utils appstream lintian)
tray_pkgs=(tint2 xfce4-panel xfconf lxqt-panel dbus-x11 xfce4-session xfwm4)

resource_pkgs=(python3-pil fonts-dejavu-core)

case ${1:-run} in
run) groups=(build) ;;
install) groups=(build install) ;;
test) groups=(build tests packaging trays) ;;
resources) groups=(resources) ;;
*) echo "usage: scripts/deps.sh [run|install|test|resources]" >&2; exit 2 ;;
esac

# The missing packages of the group $1 (the array named $2) into `missing`,
# with one line saying which and why.
declare -A why=([build]="to build and run the program" [tests]="for the tests, benchmarks and fuzzing"
                [install]="to make the Debian package" [packaging]="to build and check the Debian package" [trays]="for the end-to-end tests in real tray hosts and a real desktop session"
                [resources]="to draw the About window's pictures")
missing=()
add_missing() {
  local -n list=$2
  local group=()
  for p in "${list[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      group+=("$p")
    fi
  done
  if [ ${#group[@]} -gt 0 ]; then
    echo "Installing ${why[$1]} ($1): ${group[*]}"
    missing+=("${group[@]}")
  fi
}
for g in "${groups[@]}"; do
  case $g in
  build) add_missing build run_pkgs ;;
  tests) add_missing tests test_pkgs ;;
  install) add_missing install install_pkgs ;;
  packaging) add_missing packaging package_pkgs ;;
  trays) add_missing trays tray_pkgs ;;
  resources) add_missing resources resource_pkgs ;;
  esac
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "These packages are missing and neither root nor sudo is at hand: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# Another apt run (an unattended upgrade, a second helper) holds the lock:
# wait for it, up to ten minutes, instead of failing.
lock=(-o DPkg::Lock::Timeout=600)
"${as_root[@]}" apt-get "${lock[@]}" update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
