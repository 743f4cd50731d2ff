# Shared by scripts/build and scripts/test. Sourced, not run.
set -euo pipefail

ZEL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Debian packages a user's build needs: the library and the build-time tools
# (scripts/build); dpkg-dev and file give cpack the dependencies of the
# Debian package (its shlibdeps step runs both).
ZEL_PACKAGES=(
  cmake ninja-build pkg-config g++ ccache dpkg-dev file
  zlib1g-dev libpugixml-dev
  juce-modules-source-data
  libfreetype-dev fonts-dejavu-core fonts-dejavu-extra
  libxcb1-dev libxcb-shm0-dev libxcb-randr0-dev libxcb-xkb-dev libxkbcommon-x11-dev
)

# Test-only packages, installed by scripts/test: the test builds are clang's
# (a clang build's configure picks llvm's archiver and binary tools where
# they are installed, so they are installed); libpng writes the snapshot
# pictures of the drawing tests; XTest drives input and Xvfb is the display
# of the tests labelled x11; lld links the test builds' large programs.
ZEL_TEST_PACKAGES=(
  clang libclang-rt-14-dev llvm
  libgtest-dev libgmock-dev
  libpng-dev
  libxcb-xtest0-dev xvfb xauth
  lld
)

# The benchmarks and their anchors, installed by scripts/build --bench (which
# alone builds them): LZ4 for the QPAK blocks, pixman for the bitmap fills and
# blends, cairo for the strokes, XDamage for the host benchmark's first
# picture of an editor. The host benchmark also builds from the test host's
# objects (gtest, XTest, libpng) and runs under xvfb-run; bench/table, which
# runs them all and prints the figures' table, is Python.
ZEL_BENCH_PACKAGES=(
  libbenchmark-dev
  python3
  liblz4-dev
  libpixman-1-dev
  libcairo2-dev
  libxcb-damage0-dev
  libgtest-dev libxcb-xtest0-dev libpng-dev
  xvfb xauth
)

# Debian's Ardour and what scripts/ardour-check drives it with: a display
# with a window manager, xdotool, the window and picture tools, and Python
# for the session files.
ZEL_ARDOUR_PACKAGES=(
  ardour
  xvfb xauth openbox xdotool x11-utils imagemagick
  python3
)

# zel_listed_packages [base] [test] [bench] [ardour]: ZEL_PACKAGES, plus the
# test, benchmark or Ardour lists when named, one name a line.
zel_listed_packages() {
  printf '%s\n' "${ZEL_PACKAGES[@]}"
  local extra
  for extra in "$@"; do
    case "$extra" in
      base) ;;
      test) printf '%s\n' "${ZEL_TEST_PACKAGES[@]}" ;;
      bench) printf '%s\n' "${ZEL_BENCH_PACKAGES[@]}" ;;
      ardour) printf '%s\n' "${ZEL_ARDOUR_PACKAGES[@]}" ;;
      *) echo "zel_listed_packages: unknown list '$extra'" >&2; return 1 ;;
    esac
  done
}

# zel_install_packages [test] [bench] [ardour]: the packages zel_listed_packages names.
# Installs only what is missing; the package lists are refreshed only then.
zel_install_packages() {
  local listed wanted
  listed=$(zel_listed_packages "$@")
  mapfile -t wanted <<<"$listed"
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

# zel_configure <preset>: configures the build tree of a preset of
# CMakePresets.json (build/<preset>; the bench preset's is build/release).
zel_configure() {
  (cd "$ZEL_ROOT" && cmake --preset "$1" >/dev/null)
}

# zel_installed_closure <package>...: the installed packages that the given
# ones bring through Depends and Pre-Depends, with the base system (essential
# and required packages), one name a line. Of alternatives the first one
# installed counts, as apt would pick it.
zel_installed_closure() {
  local fields='${Package}\t${db:Status-Abbrev}\t${Essential}\t${Priority}\t${Provides}\t${Pre-Depends}, ${Depends}\n'
  dpkg-query -W -f="$fields" |
    perl -e '
      my (%inst, %deps, %prov, @todo);
      while (<STDIN>) {
        chomp;
        my ($p, $st, $ess, $prio, $provides, $deps) = split /\t/, $_, 6;
        next unless $st =~ /^ii/;
        $inst{$p} = 1;
        push @todo, $p if $ess eq "yes" || $prio eq "required";
        $deps{$p} .= ", $deps";
        for (split /\s*,\s*/, $provides) { s/\s*\(.*//; push @{$prov{$_}}, $p if $_ ne ""; }
      }
      sub pick { for (@_) { (my $n = $_) =~ s/\s*\(.*|:\w+$//g; $n =~ s/^\s+|\s+$//g;
                            return $n if $inst{$n}; return $prov{$n}[0] if $prov{$n}; } return; }
      push @todo, @ARGV;
      my %seen;
      while (defined(my $p = shift @todo)) {
        next if $seen{$p}++;
        for my $group (split /\s*,\s*/, $deps{$p} // "") {
          my $n = pick(split /\s*\|\s*/, $group);
          push @todo, $n if defined $n;
        }
      }
      print "$_\n" for sort grep { $inst{$_} } keys %seen;
    ' "$@"
}

# zel_check_configure_packages <base|test|bench> <build dir>...: every program,
# library, folder and pkg-config file that the configure steps of the given
# builds found must come from a package the calling script installs
# (zel_listed_packages of that list, with what they depend on), or a fresh
# machine fails where this one passed.
zel_check_configure_packages() {
  local listed installs
  listed=$(zel_listed_packages "$1")
  shift
  mapfile -t installs <<<"$listed"
  local closure
  closure=$(zel_installed_closure "${installs[@]}")
  local -A provided=()
  local p
  for p in $closure; do provided[$p]=1; done
  local paths=() dir line
  for dir in "$@"; do
    while IFS= read -r line; do
      paths+=("$line")
    done < <(sed -n -E 's/^[A-Za-z0-9_.+-]+:(FILEPATH|PATH)=(\/.+)$/\2/p' "$dir/CMakeCache.txt")
    while IFS= read -r line; do
      paths+=("$(pkg-config --path "$line")")
    done < <(sed -n -E 's/^[A-Za-z0-9_.+-]+_MODULE_NAME:INTERNAL=(.+)$/\1/p' "$dir/CMakeCache.txt")
  done
  # One dpkg -S for all the paths, then one for the targets of the links among
  # those no package owns (/usr/bin/c++ and the like are alternatives).
  local -A owners=()
  local path
  mapfile -t paths < <(printf '%s\n' "${paths[@]}" | sort -u)
  local wanted=()
  for path in "${paths[@]}"; do
    case "$path" in "$ZEL_ROOT"|"$ZEL_ROOT"/*|/usr/local) continue ;; esac
    [ -e "$path" ] && wanted+=("$path")
  done
  [ ${#wanted[@]} -gt 0 ] || return 0
  while IFS= read -r line; do owners[${line##*: }]=${line%: *}; done < <(dpkg -S "${wanted[@]}" 2>/dev/null || true)
  local -A real=()
  for path in "${wanted[@]}"; do
    [ -n "${owners[$path]:-}" ] || real[$path]=$(readlink -f "$path")
  done
  if [ ${#real[@]} -gt 0 ]; then
    while IFS= read -r line; do owners[${line##*: }]=${line%: *}; done < <(dpkg -S "${real[@]}" 2>/dev/null || true)
  fi
  local found bad=0
  for path in "${wanted[@]}"; do
    local named=${owners[$path]:-}
    [ -n "$named" ] || [ -z "${real[$path]:-}" ] || named=${owners[${real[$path]}]:-}
    found=
    for p in ${named//,/ }; do
      p=${p%%:*}
      if [ -n "${provided[$p]:-}" ]; then found=$p; break; fi
    done
    if [ -z "$found" ]; then
      echo "configure uses $path (package: ${named:-none}), which no package the scripts install provides" >&2
      bad=1
    fi
  done
  if [ "$bad" -ne 0 ]; then
    echo "Add the packages above to the lists in scripts/lib/common.sh." >&2
    return 1
  fi
  echo "Every program and file the configure steps found comes from a package the scripts install."
}
