# Shared by the scripts: installs what the build needs when it is missing.
# Sourced, not run.
QM_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
QM_PACKAGES="cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev libncurses-dev clang tmux sqlite3"

qm_install_missing() {
  local missing="" p
  for p in $QM_PACKAGES "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  echo "installing:$missing"
  if [ "$(id -u)" -ne 0 ]; then
    echo "error: missing packages:$missing (run as root, or install them)" >&2
    return 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >/dev/null && apt-get install -y -q $missing >/dev/null
}

# qm_install_optional PACKAGE...: installs what helps but is not needed (a
# faster linker); the build falls back when it stays missing.
qm_install_optional() {
  local missing="" p
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "note: not installed:$missing (optional; run as root to install)" >&2
    return 0
  fi
  echo "installing (optional):$missing"
  export DEBIAN_FRONTEND=noninteractive
  { apt-get update -q && apt-get install -y -q $missing; } >/dev/null 2>&1 ||
    echo "note: could not install$missing; building without" >&2
  return 0
}

# qm_build DIR [cmake options...]: configures (once) and builds one tree.
qm_build() {
  local dir=$1; shift
  cmake -S "$QM_ROOT" -B "$dir" -G Ninja "$@" >/dev/null || return 1
  cmake --build "$dir" -j "$(nproc)"
}
