#!/usr/bin/env bash
# Times a whole linecost run on a full table (100,000 symbols) for each way the programs can be
# linked, taken in turn by `measure`: fully static (the release and portable presets), the C
# library shared with libstdc++ and libgcc linked in (the package and plain builds), and
# everything shared. Start-up is most of such a run, so this is what the linking costs.
#
#     bench/startup.sh [--runs N]
#
# The three builds go to build/startup-*; the instance to bench/data/ (not versioned).
set -euo pipefail
# shellcheck source=bench/shared.sh
source "$(dirname "$0")/shared.sh"

runs=201
while (($#)); do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        *) echo "startup.sh: unknown option $1" >&2; exit 2 ;;
    esac
done

# build NAME OPTION...: a Release build of linecost with these linking options.
build() {
    local dir=build/startup-$1
    shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCOSTTOOLS_BUILD_TESTS=OFF "$@" >/dev/null
    cmake --build "$dir" --target linecost >/dev/null
}
build static -DCOSTTOOLS_STATIC_PROGRAMS=ON
build runtime-linked-in
build shared -DCOSTTOOLS_STATIC_CXX_RUNTIME=OFF

build_bench measure make_instance read_only
mkdir -p "$data_dir"
instance=$data_dir/linecost-100000.txt
[[ -s $instance ]] || "$build_dir/bench/make_instance" "$instance" 100000 3 2 20261222 >/dev/null

labels=(static runtime-linked-in shared read_only)
mapfile -t lines < <("$measure" --runs "$runs" --warmups 5 "$instance" \
    build/startup-static/linecost/linecost --and build/startup-runtime-linked-in/linecost/linecost \
    --and build/startup-shared/linecost/linecost --and "$build_dir/bench/read_only")
((${#lines[@]} == ${#labels[@]})) || { echo "startup.sh: measure failed" >&2; exit 1; }

echo "A whole linecost run on $instance, median of $runs runs [min - max], peak memory"
for i in "${!labels[@]}"; do
    read -r median min max peak _ <<<"${lines[i]}"
    awk -v l="${labels[i]}" -v a="$median" -v b="$min" -v c="$max" -v p="$peak" \
        'BEGIN { printf "  %-18s %.3f ms [%.3f - %.3f]  %.1f MiB\n", l, a * 1e3, b * 1e3, c * 1e3, p / 1024 }'
done
