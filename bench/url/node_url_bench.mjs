// URLs per second for Node's built-in URL parser over the corpus bench_url_bench writes
// (bench_url_bench --dump-corpus=PATH). Each entry is parsed as `new URL(input, base)` and its
// href read, which is what BM_ParseCorpusWithHref measures on our side.
//
//   node node_url_bench.mjs CORPUS.json [--json]
import { readFileSync } from 'node:fs';

const [path, flag] = process.argv.slice(2);
if (!path) {
  console.error('usage: node node_url_bench.mjs CORPUS.json [--json]');
  process.exit(2);
}
const corpus = JSON.parse(readFileSync(path, 'utf8'));

function runOnce() {
  let sink = 0;
  for (const { input, base } of corpus) {
    try {
      const parsed = base === null ? new URL(input) : new URL(input, base);
      sink += parsed.href.length;
    } catch {
      sink += 1;  // failure is an outcome too, as on our side
    }
  }
  return sink;
}

// Warm up the JIT, then time whole passes for at least two seconds.
for (let i = 0; i < 20; ++i) runOnce();
let passes = 0;
const start = process.hrtime.bigint();
let elapsed = 0n;
while (elapsed < 2_000_000_000n) {
  runOnce();
  ++passes;
  elapsed = process.hrtime.bigint() - start;
}
const seconds = Number(elapsed) / 1e9;
const perSecond = (passes * corpus.length) / seconds;
if (flag === '--json') {
  console.log(JSON.stringify({ urls: corpus.length, passes, seconds, urls_per_second: perSecond }));
} else {
  console.log(`node ${process.version}: ${corpus.length} URLs x ${passes} passes in ` +
              `${seconds.toFixed(2)} s = ${(perSecond / 1e6).toFixed(3)} M URLs/s`);
}
