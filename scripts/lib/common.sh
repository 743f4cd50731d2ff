# Shared by scripts/build and scripts/test. Sourced, not run.
set -euo pipefail

ZEL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Debian packages every build needs: the library, the tests, the benchmarks
# and the build-time tools.
ZEL_PACKAGES=(
  cmake ninja-build g++ ccache
  clang libclang-rt-14-dev
  zlib1g-dev libpugixml-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  liblz4-dev
  juce-modules-source-data
  libfreetype-dev fonts-dejavu-core fonts-dejavu-extra
  libxcb1-dev libxcb-shm0-dev libxcb-randr0-dev libxcb-xkb-dev libxkbcommon-x11-dev
)

# Test-only packages, installed by scripts/test: libpng writes the snapshot
# pictures of the drawing tests; XTest drives input and Xvfb is the display
# of the tests labelled x11.
ZEL_TEST_PACKAGES=(
  libpng-dev
  libxcb-xtest0-dev xvfb xauth
)

# The benchmarks' anchors, installed by scripts/build (which alone builds
# zel_bench): pixman for the bitmap fills and blends, cairo for the strokes.
ZEL_BENCH_PACKAGES=(
  libpixman-1-dev
  libcairo2-dev
)

# zel_install_packages [test] [bench]: ZEL_PACKAGES, plus the test or
# benchmark lists when named. Installs only what is missing; the package
# lists are refreshed only then.
zel_install_packages() {
  local wanted=("${ZEL_PACKAGES[@]}")
  local extra
  for extra in "$@"; do
    case "$extra" in
      test) wanted+=("${ZEL_TEST_PACKAGES[@]}") ;;
      bench) wanted+=("${ZEL_BENCH_PACKAGES[@]}") ;;
      *) echo "zel_install_packages: unknown list '$extra'" >&2; return 1 ;;
    esac
  done
  local missing=()
  local p
  for p in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
}

zel_jobs() {
  # ZEL_JOBS caps parallelism on a shared machine.
  if [ -n "${ZEL_JOBS:-}" ]; then echo "$ZEL_JOBS"; else nproc 2>/dev/null || echo 2; fi
}

# zel_configure <build dir> <cmake args...>
zel_configure() {
  local dir=$1
  shift
  cmake -S "$ZEL_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
}
