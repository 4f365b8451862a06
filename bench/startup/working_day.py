#!/usr/bin/python3
"""A working day in one window: memory over many navigations and page calls.

The main window goes from one service page to the next (1,000 navigations by default). Every page
makes its calls of the page API in rounds, closing what it made: an event listener that hears one
emitted event and is removed, a desktop notification, a menu item inside a menu and an image, both
closed again. Like the pages of a real web app, each page also leaves something behind for the
program to clean up when it goes: an event listener and a notification listener that it never
removes. The page reports how many calls it made and how many failed, then goes on to the next.

After every 100th page (which then waits a moment before going on), the memory of the whole
process tree is read: the sum of PSS, and the main process's own PSS, which is where what the
program keeps for its pages lives (the web process's memory also moves with the engine's garbage
collector). At the end it prints the curve and the growth from the first reading (after 100
pages) to the last, for the tree and for the main process, and the time each 100 pages took: what
pages leave behind that the program keeps shows as growth of the main process, and as pages that
take longer and longer where every page's calls reach what earlier pages left.

Runs inside the end-to-end harness like startup_bench.py (needs root; exit status 77 with
"SKIP: ..." when the machine cannot run it).
"""

import argparse
import json
import os
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

import harness  # noqa: E402
from harness import document  # noqa: E402

import bench_run  # noqa: E402
import homepage  # noqa: E402
import proctree  # noqa: E402

REPORT_KIND = "day-page"
# Every page whose number is a multiple of this waits for the memory reading.
READING_EVERY = 100
PAUSE_MS = 1500

# Ten page calls per round; the rounds of a page run one after the other.
PAGE_JS = """
var S = window.__SHELL__;
var ROUNDS = %(rounds)d, READING_EVERY = %(every)d, PAUSE_MS = %(pause)d, LAST = %(last)d;
var n = +(new URLSearchParams(location.search).get('n') || 1);
var calls = 0, failures = [];
function call(promise) {
  calls++;
  return promise.catch(function (e) { failures.push(String(e && e.message || e)); });
}
var PIXELS = [];
for (var i = 0; i < 16 * 16; i++) PIXELS.push(40, 90, 200, 255);
var ignore = S.core.transformCallback(function () {});

async function round(i) {
  var heard;
  var arrived = new Promise(function (resolve) { heard = resolve; });
  var unlisten = await call(S.event.listen('day-tick', function (e) { heard(e.payload); }));
  await call(S.event.emit('day-tick', {page: n, round: i}));
  await Promise.race([arrived, new Promise(function (r) { setTimeout(r, 2000); })]);
  if (typeof unlisten === 'function') await call(unlisten());
  await call(S.notification.show({title: 'Working day', body: 'page ' + n + ', round ' + i}));
  var item = await call(S.menu.new({kind: 'MenuItem', options: {id: 'open-' + i, text: 'Open'},
                                    handler: ignore}));
  var menu = item && await call(S.menu.new({kind: 'Menu', options: {items: [[item[0], 'MenuItem']]},
                                            handler: ignore}));
  if (menu) await call(S.core.invoke('@resources/close', {rid: menu[0]}));
  if (item) await call(S.core.invoke('@resources/close', {rid: item[0]}));
  var image = await call(S.image.new({rgba: PIXELS, width: 16, height: 16}));
  if (image) await call(S.core.invoke('@resources/close', {rid: image}));
}

document.addEventListener('DOMContentLoaded', async function () {
  // What the page leaves for the program to drop when it goes.
  await call(S.event.listen('day-stay', function () {}));
  await call(S.notification.registerListener('notification', function () {}));
  for (var i = 0; i < ROUNDS; i++) await round(i);
  await report(%(kind)s, {n: n, calls: calls, failures: failures.slice(0, 3),
                          failed: failures.length});
  if (n >= LAST) return;
  var next = function () { location.href = '/day?n=' + (n + 1); };
  if (n %% READING_EVERY === 0) setTimeout(next, PAUSE_MS); else next();
});
"""


def page(rounds: int, last: int) -> str:
    script = PAGE_JS % {"rounds": rounds, "every": READING_EVERY, "pause": PAUSE_MS, "last": last,
                        "kind": json.dumps(REPORT_KIND)}
    return document(body="<h1>Working day</h1>", title="ZIRU", first_script=script)


def _mib(kib: float) -> str:
    return f"{kib / 1024:.1f} MiB"


def parse_args() -> argparse.Namespace:
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "src", "ziru-desktop"),
                        help="the ziru-desktop program (default: build/src/ziru-desktop)")
    parser.add_argument("--pages", type=int, default=1000, help="navigations (pages) in the day")
    parser.add_argument("--rounds", type=int, default=10,
                        help="rounds of ten page calls each page makes")
    parser.add_argument("--timeout", type=float, default=60.0, help="seconds a page may take")
    parser.add_argument("--json", help="also write the readings to this file")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()
    args.binary = os.path.abspath(args.binary)
    if args.pages < READING_EVERY or args.pages % READING_EVERY:
        parser.error(f"--pages must be a multiple of {READING_EVERY}")
    return args


def run_day(env: harness.Env, args: argparse.Namespace) -> list[dict]:
    env.new_case("working-day")
    html = page(args.rounds, args.pages)
    # The main window opens the home page; every page after it is /day?n=...
    env.service.page(homepage.HOST, "/", html)
    env.service.page(homepage.HOST, "/day", html)
    readings = []
    app = env.launch()
    started = block_started = time.monotonic()
    tree = proctree.TreeMemory([])
    try:
        with app:
            for n in range(READING_EVERY, args.pages + 1, READING_EVERY):
                try:
                    reports = env.service.wait_reports(REPORT_KIND, n, timeout=args.timeout * READING_EVERY,
                                                       where=lambda r: r.get("n", 0) <= n)
                except AssertionError:
                    if not app.alive():
                        raise AssertionError(f"ziru-desktop ended (status {app.process.returncode}); "
                                             f"stderr tail: {app.stderr[-1500:]}") from None
                    raise
                block = time.monotonic() - block_started
                time.sleep(PAUSE_MS / 1000 / 2)  # the page is settled, the next not started
                tree = proctree.tree_memory(app.pid)
                main = tree.process(app.pid)
                block_started = time.monotonic()
                calls = sum(r.get("calls", 0) for r in reports)
                failed = sum(r.get("failed", 0) for r in reports)
                reading = {"pages": n, "calls": calls, "failed": failed,
                           "tree_pss_kib": tree.pss_kib, "main_pss_kib": main.pss_kib if main else 0,
                           "tree_uss_kib": tree.uss_kib, "main_uss_kib": main.uss_kib if main else 0,
                           "seconds": block, "processes": len(tree.processes)}
                readings.append(reading)
                print(f"after {n:>5} pages, {calls:>7} calls ({failed} failed): tree PSS "
                      f"{_mib(reading['tree_pss_kib'])}, main {_mib(reading['main_pss_kib'])}; "
                      f"private {_mib(reading['tree_uss_kib'])}, main "
                      f"{_mib(reading['main_uss_kib'])}, "
                      f"{len(tree.processes)} processes; last {READING_EVERY} pages in "
                      f"{block:.1f} s", flush=True)
                if failed:
                    sample = next(r for r in reports if r.get("failed"))
                    raise AssertionError(f"page {sample['n']}: calls failed: {sample['failures']}")
    finally:
        proctree.kill_leftovers(tree)
    print(f"{args.pages} pages in {time.monotonic() - started:.0f} s")
    return readings


def print_summary(readings: list[dict]) -> None:
    first, last = readings[0], readings[-1]
    print(f"\nfrom {first['pages']} to {last['pages']} pages:")
    for label, key in (("tree PSS", "tree_pss_kib"), ("main process PSS", "main_pss_kib"),
                       ("tree private", "tree_uss_kib"), ("main private", "main_uss_kib")):
        growth = last[key] / first[key] - 1
        print(f"  {label:18} {_mib(first[key])} -> {_mib(last[key])} ({growth:+.1%}); "
              f"median {_mib(statistics.median(r[key] for r in readings))}")
    print(f"  time per {READING_EVERY} pages: {first['seconds']:.1f} s -> {last['seconds']:.1f} s")


def main() -> None:
    args = parse_args()
    bench_run.check_binary(args.binary)
    bench_run.enter_namespace()
    print(f"{args.pages} pages, {args.rounds * 10 + 2} page calls each", flush=True)
    workdir = tempfile.mkdtemp(prefix="ziru-day-")
    try:
        with harness.Env(workdir, args.binary) as env:
            readings = run_day(env, args)
    except Exception as error:  # the curve means nothing without the whole day; say why
        print(f"FAIL: {error}\nwork folder kept: {workdir}", flush=True)
        sys.exit(1)
    print_summary(readings)
    bench_run.finish(workdir, args.keep, args.json, readings)


if __name__ == "__main__":
    main()
