#!/usr/bin/env bash
# Sets up a Debian machine for QVRs and either starts the demo or runs the tests.
#
#   tools/setup.sh demo   install packages, build, lay out demo/ and start the program
#   tools/setup.sh test   install packages, build, run every test
#
# Run as root on a fresh Debian 12 machine (packages are installed with apt-get).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"
demo_cuit="20-12345678-6"   # first fictitious taxpayer of data/verq/contribs.csv

# The databases' password is a setting: the value peers' files are written with,
# unless the caller provides another one.
export QVRS_DB_PASSWORD="${QVRS_DB_PASSWORD:-qoWtuBesLamY}"

packages=(build-essential cmake ninja-build pkg-config mold
          qt6-base-dev qt6-translations-l10n libsqlcipher-dev libssl-dev libzint-dev zlib1g-dev libarchive-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          xvfb xauth x11-apps xdotool fonts-dejavu-core imagemagick poppler-utils unzip
          zbar-tools)

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

build_all() {
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Debug}" ${CMAKE_ARGS:-}
  cmake --build "$build" -j "$(nproc)"
}

run_demo() {
  local prog="$root/demo/QVRs"
  mkdir -p "$prog"
  # Reference data, nomenclator, help, report templates, qvrs.ini, the program and
  # its command-line front qvrs-cli;
  # the demo host register goes one folder up (demo/verq.mdb).
  "$build/tools/qvrs-install" "$root/data" "$prog" --password-from-env --program "$build/qvrs" \
    --cli "$build/qvrs-cli" --force
  echo "Demo installation in $prog; starting QVRs for the demo taxpayer $demo_cuit."
  if [ -n "${DISPLAY:-}" ]; then
    exec "$prog/qvrs" "$demo_cuit"
  fi
  # No display: run under a virtual one, take a picture of the screen, then end
  # the program the way a shutting-down system does (it compacts and closes).
  local seconds="${QVRS_DEMO_SECONDS:-20}"
  echo "There is no display: running under xvfb-run for $seconds s; the screen is saved to demo/screenshot.png."
  xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
    "$1" "$2" & pid=$!
    # Answer the welcome message the way a user does, with Enter.
    sleep $(( $3 / 2 )); xdotool key Return 2>/dev/null || true
    sleep $(( $3 - $3 / 2 ))
    import -window root "$4" 2>/dev/null || xwd -root -silent > "${4%.png}.xwd"
    kill -TERM "$pid"; wait "$pid"' _ "$prog/qvrs" "$demo_cuit" "$seconds" "$root/demo/screenshot.png"
  echo "Saved demo/screenshot.png"
}

run_tests() {
  cd "$build"
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" --timeout 600
}

case "${1:-}" in
  demo) install_packages; build_all; run_demo ;;
  test) install_packages; build_all; run_tests ;;
  *) echo "usage: $0 demo|test" >&2; exit 2 ;;
esac
