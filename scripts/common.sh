# Shared by run.sh and test.sh: installs what is missing, then configures and builds.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-translations-l10n libgtest-dev libgmock-dev
          fonts-dejavu-core xvfb xauth poppler-utils libqt6sql6-sqlite libqt6sql6-psql)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# build_tree DIR [cmake options...]
build_tree() {
  local dir="$1"; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@"
  fi
  ninja -C "$dir" -j"$(nproc)"
}

# A throw-away PostgreSQL server for the records' tests (scripts/pg_cluster.sh),
# stopped when the calling script exits; its URL in SETUP720_TEST_POSTGRES.
start_test_postgres() {
  SETUP720_TEST_POSTGRES="$("$ROOT/scripts/pg_cluster.sh" start)"
  export SETUP720_TEST_POSTGRES
  trap '"$ROOT/scripts/pg_cluster.sh" stop "$SETUP720_TEST_POSTGRES"' EXIT
  echo "PostgreSQL for the tests: $SETUP720_TEST_POSTGRES"
}
