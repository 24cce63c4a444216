#!/usr/bin/env bash
# Installs what building and testing need (Debian 12 packages and the page's
# npm packages), builds the page and the Linux shell. Safe to run again.
# --packages-only installs the Debian packages and stops (the workflow's
# cross-build on Debian 12 installs the same list this way).
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  cmake g++ make pkg-config ccache
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  nlohmann-json3-dev libbrotli-dev brotli libssl-dev libsqlite3-dev libyaml-cpp-dev
  libglib2.0-dev libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  xvfb xauth x11-utils x11-apps xdotool imagemagick time python3
  chromium librsvg2-bin webp fonts-dejavu-core fonts-noto-color-emoji
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64
  dpkg-dev desktop-file-utils rpm cpio
  clang-tidy-16 clang-format-16
  clang-16 libclang-rt-16-dev
)

missing=()
for package in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
# Node.js 20 comes with the machine; a machine without it gets Debian's.
command -v node >/dev/null || missing+=(nodejs npm)
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  # Another apt run (a package install of the test command, a desktop's
  # updater) is waited for rather than failed on.
  apt_options=(-o DPkg::Lock::Timeout=600)
  if [ "${CI:-}" = true ]; then
    # A CI machine's packages need not survive a power cut (dpkg syncs no
    # file), nor its manual pages an index (man-db's trigger is skipped).
    apt_options+=(-o Dpkg::Options::=--force-unsafe-io)
    $SUDO rm -f /var/lib/man-db/auto-update
  fi
  $SUDO apt-get "${apt_options[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get "${apt_options[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi
[ "${1:-}" != --packages-only ] || exit 0

# The page: installed exactly from the lock file, then built into
# web/installer-dist, which the shell compiles in.
# playwright-core drives Debian's chromium; it never downloads a browser.
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
if [ ! -d web/node_modules ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
  (cd web && npm ci --no-audit --no-fund)
fi
(cd web && npm run build --silent)

source scripts/compiler-cache.sh
cmake --preset linux >/dev/null
cmake --build --preset linux
