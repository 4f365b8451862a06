#!/bin/sh
# Parses the same URL corpus with our parser (bench_url_bench) and with Node's built-in URL, and
# prints both rates and their ratio. Usage: bench/url/compare.sh [BUILD_DIR]  (default: build)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
bench="$build/bench/bench_url_bench"
[ -x "$bench" ] || { echo "missing $bench: build the bench_url_bench target first" >&2; exit 1; }
command -v node >/dev/null || { echo "node is not on PATH" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --dump-corpus="$work/corpus.json" >/dev/null
"$bench" --benchmark_filter=BM_ParseCorpusWithHref --benchmark_min_time=2 \
  --benchmark_format=json >"$work/ours.json"
node "$here/node_url_bench.mjs" "$work/corpus.json" --json >"$work/node.json"

node --input-type=module -e '
import { readFileSync } from "node:fs";
const ours = JSON.parse(readFileSync(process.argv[1], "utf8")).benchmarks[0].items_per_second;
const node = JSON.parse(readFileSync(process.argv[2], "utf8"));
const m = (x) => (x / 1e6).toFixed(3) + " M URLs/s";
console.log(`corpus:          ${node.urls} URLs (urltestdata.json inputs + generated web URLs)`);
console.log(`ours (C++):      ${m(ours)}`);
console.log(`node ${process.version} URL: ${m(node.urls_per_second)}`);
console.log(`ratio ours/node: ${(ours / node.urls_per_second).toFixed(2)}`);
' "$work/ours.json" "$work/node.json"
