#!/usr/bin/env bash
# Builds the release configuration and runs every benchmark: the benchmark programs under bench/
# and the start-up benchmark under Xvfb (repetitions: first argument, default 21).
# Never run by ctest: the figures are ratios against baselines measured in the same run.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
repeat="${1:-21}"
"$here/setup.sh"
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build"

# Every benchmark runs, whatever an earlier one found: a missed figure is counted, not fatal, so
# that it hides none of the later verdicts. The last line names the missed ones.
missed=()
run_bench() {
    local name="$1"
    shift
    echo "== $name"
    if ! "$@"; then
        missed+=("$name")
        echo "-- $name: MISSED"
    fi
}

# The browse keeps its files of 1,000,000 and 10,000,000 people between runs (made once).
for b in "$build"/bench/*_bench; do
    [[ -x "$b" ]] || continue
    case "$(basename "$b")" in
        browse_bench)
            run_bench browse_bench "$b" "$build/browse_files" 1000000 10000000 ;;
        rebuild_bench)
            run_bench rebuild_bench "$b" "$build/rebuild_files" 1000000 10000000 ;;
        people_store_bench)
            for n in 1000000 10000000; do
                run_bench "people_store_bench $n" "$b" "$n"
            done ;;
        *)
            run_bench "$(basename "$b")" "$b" ;;
    esac
done

programs=(bare="$build/bench/bare_window"
          bare_text="$build/bench/bare_window --with-text"
          bare_frame="$build/bench/bare_window --frame"
          bare_browse="$build/bench/bare_window --browse"
          bare_compare="$build/bench/bare_window --compare"
          chronaut3="$build/programs/chronaut3/chronaut3"
          chronaut2="$build/programs/chronaut2/chronaut2"
          rostera_empty="$build/programs/rostera/rostera")
targets=(--target chronaut3/bare'<=1.5' --target chronaut2/bare'<=1.5'
         --target chronaut3/bare_compare'<=1.2' --target chronaut2/bare_frame'<=1.2'
         --target rostera_empty/bare_browse'<=1.2')
maker="$build/bench/people_file_maker"
if [[ -x "$maker" ]]; then
    people="$build/people_1M"
    if [[ ! -f "$people/people.db" ]]; then
        mkdir -p "$people"
        "$maker" "$people/people.db" 1000000
    fi
    programs+=(rostera_1M="$build/programs/rostera/rostera@$people")
    targets+=(--target rostera_1M/rostera_empty'<=1.1' --memory-target rostera_1M/rostera_empty'<=1.1')
fi
# bare_text: the bare window with one line of text, which loads the font configuration as every
# window with text does; shown beside the targets, which are against the empty window.
run_bench start-up /usr/bin/python3 "$root/bench/startup_bench.py" --repeat "$repeat" \
    --reference bare_text "${targets[@]}" "${programs[@]}"

run_bench soak env SOAK_BUILD="$build" "$here/soak.sh" 20000

if ((${#missed[@]})); then
    echo "missed: $(IFS=,; echo "${missed[*]}" | sed 's/,/, /g')"
    exit 1
fi
echo "missed: none"
