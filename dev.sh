#!/usr/bin/env bash
# Developer entry point: `./dev.sh play` builds and starts the game on the sample game folder,
# `./dev.sh test` builds with sanitizers and runs every test, `./dev.sh bench` runs the benchmarks.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
# Compile and test jobs; VX_JOBS bounds both where several builds share one machine.
jobs=${VX_JOBS:-$(nproc)}
# Paths in the compiler cache are taken relative to the checkout, so that clones share cached objects.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

ensure_packages() {
    local missing=() p
    while read -r p; do
        [[ -z "$p" || "$p" == \#* ]] && continue
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done < packages.txt
    ((${#missing[@]})) || return 0
    echo "dev.sh: installing ${missing[*]}"
    local sudo=()
    [[ $(id -u) -ne 0 ]] && sudo=(sudo)
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

configure() { # folder, build type, extra cmake arguments
    local dir=$1 type=$2
    shift 2
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${launcher[@]}" "$@"
}

case "${1:-}" in
play)
    ensure_packages
    # Only the game and its folder: the tests, benchmarks and tools are a developer's (`cmake --build build`).
    configure build RelWithDebInfo -DVORTAXA_TESTS=OFF
    cmake --build build -j"$jobs" --target vortaxa game_folder
    if [[ -x build/vortaxa ]]; then
        cd build/game && exec ../vortaxa
    fi
    echo "dev.sh: the engine builds, but there is no game yet."
    ;;
test)
    ensure_packages
    configure build-asan Debug -DVORTAXA_SANITIZE=ON -DVORTAXA_TESTS=ON
    cmake --build build-asan -j"$jobs"
    cd build-asan
    status=0
    ctest --output-on-failure --no-tests=error -j"$jobs" --timeout 600 || status=$?
    exit $status
    ;;
bench)
    ensure_packages
    configure build Release -DVORTAXA_TESTS=ON
    cmake --build build -j"$jobs" --target benchmarks
    for b in build/bench/bench_*; do
        [[ -x "$b" ]] && "$b" "${@:2}"
    done
    ;;
*)
    echo "usage: ./dev.sh play | test | bench [benchmark arguments]" >&2
    exit 2
    ;;
esac
