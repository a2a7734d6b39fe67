#!/usr/bin/env bash
# Developer entry point: `./dev.sh play` builds and starts the game on the sample game folder,
# `./dev.sh test` builds with sanitizers and runs every test (`./dev.sh test core` one folder's), `./dev.sh bench`
# runs the benchmarks.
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
    cd build/game && exec ../vortaxa
    ;;
test)
    ensure_packages
    configure build-asan Debug -DVORTAXA_SANITIZE=ON -DVORTAXA_TESTS=ON
    cd build-asan
    if [[ -n "${2:-}" ]]; then
        # One folder's tests (`./dev.sh test core`): only its test program and what that runs are built.
        cmake --build . -j"$jobs" --target "test_$2"
        exec ctest --output-on-failure --no-tests=error -j"$jobs" -L "^$2\$"
    fi
    cmake --build . -j"$jobs"
    status=0
    ctest --output-on-failure --no-tests=error -j"$jobs" --timeout 600 || status=$?
    exit $status
    ;;
bench)
    ensure_packages
    # A folder of its own: sharing build/ with `play` would rebuild everything at each switch of build type.
    configure build-release Release -DVORTAXA_TESTS=ON
    cmake --build build-release -j"$jobs" --target benchmarks
    for b in build-release/bench/bench_*; do
        [[ -x "$b" ]] && "$b" "${@:2}"
    done
    ;;
*)
    echo "usage: ./dev.sh play | test [folder] | bench [benchmark arguments]" >&2
    exit 2
    ;;
esac
