# What the benchmark scripts share, sourced by each (`source "$(dirname "$0")/shared.sh"`): they
# run from the top of the tree, take their programs from the bench preset's build and keep their
# instances in bench/data/ (not versioned).
# shellcheck shell=bash disable=SC2034  # the names are for the scripts that source this
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit
build_dir=build/bench
data_dir=bench/data
measure=$build_dir/bench/measure

# build_bench TARGET...: those targets of the bench preset, configured first where it is not yet.
build_bench() {
    [[ -f $build_dir/CMakeCache.txt ]] || cmake --preset bench >/dev/null
    cmake --build --preset bench --target "$@" >/dev/null
}
