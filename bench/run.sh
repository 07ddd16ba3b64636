#!/usr/bin/env bash
# Times streamcost, streamcost with the portable loop forced, the floor and the naive comparison
# version on random instances read from files, the programs taken in turn run after run, and
# prints side by side the median wall-clock times, their ratios to the floor and the peak memory.
# It stops with an error when two programs that compute the answer disagree, or when the floor
# does not print the last row that the file gives it ({symbol count, code of the last symbol}).
#
#     bench/run.sh [--runs N] [--sizes "COUNT..."] [--costs "CROSS SWITCH[, ...]"] [--no-build] [PROGRAM...]
#
#   --runs N       timed runs per program and instance, after one untimed warm-up (default 5)
#   --sizes LIST   symbol counts of the instances (default "1000000 10000000 100000000")
#   --costs LIST   cross_cost and switch_cost of the instances, pairs separated by commas, one
#                  table each (default "3 2"). "all" stands for the three cases the loops tell
#                  apart: "3 2" in range, "1000000000000000000 3" (a huge cross_cost, which no
#                  sum of the blocks holds) and "4611686018427387907 4611686018427387899" (every
#                  step wraps)
#   --no-build     use the binaries in build/bench as they are
#   PROGRAM...     any of: streamcost portable floor floor16 memset naive (default: streamcost
#                  portable floor naive, in that order); portable is streamcost's run with the
#                  portable loop in place of the chosen one; floor16 is the floor writing one
#                  16-byte row per store, the yardstick the old figures were taken against;
#                  memset is the floor clearing its rows with memset instead of writing them
#
# The instances go to bench/data/ (not versioned) and are made once; the same seed gives the same
# files on every machine. Peak memory is the child's ru_maxrss. Run nothing else heavy meanwhile:
# a 10^8 instance needs 1.6 GB for streamcost's table and about 5.6 GB for the naive version.
set -euo pipefail
# shellcheck source=bench/shared.sh
source "$(dirname "$0")/shared.sh"

seed=20261222
runs=5
sizes="1000000 10000000 100000000"
costs="3 2"
build=1
programs=()

while (($#)); do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        --sizes) sizes=$2; shift 2 ;;
        --costs) costs=$2; shift 2 ;;
        --no-build) build=0; shift ;;
        -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        -*) echo "run.sh: unknown option $1" >&2; exit 2 ;;
        *) programs+=("$1"); shift ;;
    esac
done
((${#programs[@]})) || programs=(streamcost portable floor naive)
[[ $costs == all ]] && costs="3 2, 1000000000000000000 3, 4611686018427387907 4611686018427387899"
IFS=, read -r -a cost_pairs <<<"$costs"

# --- The programs ---------------------------------------------------------------------------
# Every program reads one instance file on standard input. The files hold "N C S\n" and then
# the N symbols and "\n", so a program that wants the numbers on line 1 and the symbols on line 2
# reads them as they are.
#
# program_command NAME: the executable and its arguments, split at blanks.
# program_check NAME: what its output is compared with: "answer" (the answer, the same for every
#   program that computes it) or "last_row" (the floor's last row: the symbol count and the code of
#   the last symbol).
#
# To add linecost (which keeps at most 100,000 rows, so its peak memory stays small): a line
#     linecost) echo "$build_dir/linecost/linecost" ;;
# in program_command (its check is "answer", the default) and "linecost" in build_targets. Its
# ratio against the floor then appears by itself. Nothing else in the script names a program.
program_command() {
    case $1 in
        streamcost) echo "$build_dir/streamcost/streamcost" ;;
        portable) echo "$build_dir/bench/streamcost_variant portable" ;;
        floor) echo "$build_dir/bench/floor" ;;
        floor16) echo "$build_dir/bench/floor 16" ;;
        memset) echo "$build_dir/bench/floor memset" ;;
        naive) echo "$build_dir/bench/naive" ;;
        *) return 1 ;;
    esac
}

program_check() {
    case $1 in
        floor|floor16|memset) echo last_row ;;
        *) echo answer ;;
    esac
}

build_targets=(streamcost streamcost_variant floor naive make_instance measure)

for program in "${programs[@]}"; do
    program_command "$program" >/dev/null || { echo "run.sh: unknown program $program" >&2; exit 2; }
done

# --- Build and data -------------------------------------------------------------------------
if ((build)); then build_bench "${build_targets[@]}"; fi

mkdir -p "$data_dir"
# One table per pair of costs.
for pair in "${cost_pairs[@]}"; do
    read -r cross_cost switch_cost <<<"$pair"
    instance_file() { echo "$data_dir/symbols-$1-$cross_cost-$switch_cost-$seed.txt"; }
    for count in $sizes; do
        file=$(instance_file "$count")
        if [[ ! -s $file ]]; then
            echo "making $file" >&2
            "$build_dir/bench/make_instance" "$file.tmp" "$count" "$cross_cost" "$switch_cost" "$seed" >/dev/null
            mv "$file.tmp" "$file"
        fi
    done

    # --- Measurements ---------------------------------------------------------------------------
    # results[PROGRAM,COUNT] = "MEDIAN MIN MAX PEAK_KIB MINOR_FAULTS MAJOR_FAULTS OUTPUT"
    unset results
    declare -A results
    for count in $sizes; do
        file=$(instance_file "$count")
        # One measure call takes the programs in turn, run after run.
        command=()
        for program in "${programs[@]}"; do
            ((${#command[@]})) && command+=(--and)
            read -r -a words <<<"$(program_command "$program")"
            command+=("${words[@]}")
        done
        echo "timing ${programs[*]} on $count symbols ($runs runs each, in turn)" >&2
        mapfile -t lines < <("$measure" --runs "$runs" "$file" "${command[@]}")
        if ((${#lines[@]} != ${#programs[@]})); then
            echo "run.sh: measure failed on $file" >&2
            exit 1
        fi
        answer=""
        for i in "${!programs[@]}"; do
            program=${programs[i]}
            line=${lines[i]}
            results[$program,$count]=$line
            output=${line#* * * * * * }
            case $(program_check "$program") in
                last_row)
                    expected="$count $(tail -c 2 "$file" | head -c 1 | od -An -tu1 | tr -d ' ')"
                    if [[ $output != "$expected" ]]; then
                        echo "run.sh: $program printed $output on $file, expected $expected" >&2
                        exit 1
                    fi ;;
                answer)
                    if [[ -z $answer ]]; then
                        answer=$output
                    elif [[ $output != "$answer" ]]; then
                        echo "run.sh: $program printed $output on $file, another program $answer" >&2
                        exit 1
                    fi ;;
            esac
        done
    done

    field() { local -a values=(${results[$1,$2]}); echo "${values[$3]}"; }
    has() { local p; for p in "${programs[@]}"; do [[ $p == "$1" ]] && return 0; done; return 1; }
    divide() { awk -v a="$1" -v b="$2" -v f="$3" 'BEGIN { printf f, a / b }'; }

    # The ratios shown: every program against the floor, and the naive version against streamcost.
    ratios=()
    if has floor; then
        for program in "${programs[@]}"; do
            [[ $program == floor ]] || ratios+=("$program/floor")
        done
    fi
    if has streamcost && has naive; then
        ratios+=(naive/streamcost)
    fi

    echo
    echo "Wall-clock seconds, median of $runs runs [min - max], programs in turn; costs $cross_cost $switch_cost, seed $seed; load average $(cut -d' ' -f1-3 /proc/loadavg)"
    printf '%-11s' symbols
    for program in "${programs[@]}"; do printf '  %-27s' "$program"; done
    for ratio in "${ratios[@]}"; do printf '  %-17s' "$ratio"; done
    echo
    for count in $sizes; do
        printf '%-11s' "$count"
        for program in "${programs[@]}"; do
            printf '  %-27s' "$(printf '%.4f [%.4f - %.4f]' "$(field "$program" "$count" 0)" \
                "$(field "$program" "$count" 1)" "$(field "$program" "$count" 2)")"
        done
        for ratio in "${ratios[@]}"; do
            printf '  %-17s' "$(divide "$(field "${ratio%/*}" "$count" 0)" "$(field "${ratio#*/}" "$count" 0)" %.2f)"
        done
        echo
    done

    echo
    echo "Nanoseconds per symbol (median time / symbols)"
    printf '%-11s' symbols
    for program in "${programs[@]}"; do printf '  %-12s' "$program"; done
    echo
    for count in $sizes; do
        printf '%-11s' "$count"
        for program in "${programs[@]}"; do
            printf '  %-12s' "$(divide "$(field "$program" "$count" 0)e9" "$count" %.2f)"
        done
        echo
    done

    echo
    echo "Peak resident memory in MiB, largest of the runs (median minor page faults)"
    printf '%-11s  %-14s' symbols "16(n+1) bytes"
    for program in "${programs[@]}"; do printf '  %-20s' "$program"; done
    echo
    for count in $sizes; do
        printf '%-11s  %-14s' "$count" "$(divide $((16 * (count + 1))) 1048576 %.1f)"
        for program in "${programs[@]}"; do
            printf '  %-20s' "$(divide "$(field "$program" "$count" 3)" 1024 %.1f) ($(field "$program" "$count" 4))"
        done
        echo
    done
    echo
    echo "Outputs checked: the same answer from every program that computes it; the floor's last row."
done
