#!/usr/bin/env bash
# Installs what building and testing need, and nothing when it is all there.
# Debian packages through apt (as root, or with sudo), then the page's npm
# packages from the committed lock file.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # page build and browser tests
  chromium fonts-wqy-microhei fonts-noto-color-emoji
  # desktop host
  cmake g++ make pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev
  nlohmann-json3-dev libssl-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libx11-dev
  # host tests: a display, a session bus, the resource compiler, the fuzzer runtime
  xvfb xauth dbus binutils-mingw-w64-x86-64 clang libclang-rt-14-dev
)
# The machine's Node.js may come with its own npm; Debian's only when neither is there.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
# Extra package groups on request, e.g. KESTOVA_EXTRA="librsvg2-bin icoutils".
read -r -a extra <<< "${KESTOVA_EXTRA:-}"
packages+=("${extra[@]}")

missing=()
for p in "${packages[@]}"; do
  [ -n "$p" ] || continue
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "install-deps: missing ${missing[*]}; run this script as root or install sudo" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# npm ci only when the lock file changed since the last install.
stamp=page/node_modules/.kestova-lock
if [ ! -f "$stamp" ] || ! cmp -s page/package-lock.json "$stamp"; then
  echo "install-deps: npm ci in page/"
  (cd page && npm ci --no-audit --no-fund --loglevel=error)
  cp page/package-lock.json "$stamp"
fi
