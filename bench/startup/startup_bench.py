#!/usr/bin/python3
"""Start-up to first paint and memory of the whole process tree: ziru-desktop against Chromium.

Runs inside the end-to-end harness (tests/e2e/harness: private mount namespace, stand-in HTTPS
service for https://ziru.example/, Xvfb, private session bus, temporary home). Both programs open
the same web-app-shell home page; the reference is Chromium as an app window on it, the browser
tab a user would otherwise keep open. Each run gets a fresh home (a fresh profile for Chromium).

Per run: wall time from spawning the program to the page's first-paint report reaching the
service; then, once settled, the sum of RSS and of PSS over the program's process tree and the
peak RSS of its main process. Prints medians with min and max, and ziru/chromium ratios of the
medians (below 1: ziru-desktop is faster or smaller).

Needs root (the harness's namespace and port 443); exit status 77 with "SKIP: ..." when the
machine cannot run it.
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import asdict, dataclass, field
from typing import Callable, Optional

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

import harness  # noqa: E402
from harness import namespace  # noqa: E402
from harness.service import REPORT_PATH  # noqa: E402

import homepage  # noqa: E402
import proctree  # noqa: E402

SKIP = harness.SKIP


@dataclass
class Sample:
    program: str
    run: int  # 0 is the warm-up
    first_paint_ms: float
    tree_rss_kib: int
    tree_pss_kib: int
    main_peak_rss_kib: int
    processes: list[dict] = field(default_factory=list)
    # From the page's own clock: when navigation started, counted from the spawn, and how long
    # from there to the report.
    navigation_start_ms: Optional[float] = None
    page_ms: Optional[float] = None
    page_nodes: int = 0
    # The page's own timings (ms from navigation start): last byte of the document, DOM ready,
    # and the Paint Timing entries where the engine has them.
    page_timings: dict = field(default_factory=dict)


@dataclass
class Program:
    name: str
    launch: Callable[[harness.Env], harness.App]


def ziru(extra_env: dict[str, str]) -> Callable[[harness.Env], harness.App]:
    return lambda env: env.launch(extra_env=extra_env)


def chromium(path: str, trust: str) -> Callable[[harness.Env], harness.App]:
    def launch(env: harness.Env) -> harness.App:
        home = env.home
        args = [f"--app={homepage.URL}", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync",
                f"--user-data-dir={os.path.join(home.root, 'chromium-profile')}", "--no-sandbox"]
        if trust == "nss":
            _trust_in_nss_db(os.path.join(home.home, ".pki", "nssdb"), env.ca_cert)
        else:
            args.append("--ignore-certificate-errors")
        return env.launch(args=tuple(args), binary=path)
    return launch


def _trust_in_nss_db(folder: str, ca_cert: str) -> None:
    """Chromium on Linux takes locally trusted roots from the user's NSS database, not from the
    system bundle the harness extends."""
    os.makedirs(folder, exist_ok=True)
    db = f"sql:{folder}"
    for argv in (["certutil", "-N", "-d", db, "--empty-password"],
                 ["certutil", "-A", "-d", db, "-n", "ZIRU bench CA", "-t", "C,,", "-i", ca_cert]):
        done = subprocess.run(argv, capture_output=True, text=True, timeout=30)
        if done.returncode != 0:
            raise RuntimeError(f"{' '.join(argv)}: {done.stderr.strip()}")


def _report_time(service: harness.Service) -> tuple[float, dict]:
    for request in service.requests(homepage.HOST, REPORT_PATH, include_reports=True):
        try:
            data = json.loads(request.body)
        except ValueError:
            continue
        if data.get("kind") == homepage.REPORT_KIND:
            return request.time, data
    raise AssertionError("the first-paint report was not recorded")


def _wait_first_paint(env: harness.Env, app: harness.App, name: str, timeout: float) -> None:
    deadline = time.monotonic() + timeout
    while True:
        try:
            env.service.wait_report(homepage.REPORT_KIND, timeout=0.05,
                                    where=lambda r: r.get("frame") == "main")
            return
        except AssertionError as error:
            if not app.alive():
                raise AssertionError(f"{name} ended (status {app.process.returncode}) before "
                                     f"its first paint; stderr tail: {app.stderr[-1500:]}") from None
            if time.monotonic() > deadline:
                raise AssertionError(f"{name}: {error}; stderr tail: {app.stderr[-1500:]}") from None


def measure(env: harness.Env, program: Program, run: int, assets, settle: float,
            timeout: float) -> Sample:
    env.new_case(f"{program.name}-{run}")
    homepage.install(env.service, assets)
    app = program.launch(env)
    # The monotonic clock of the spawn, and the same instant on the wall clock the page's
    # performance.timeOrigin uses.
    spawned_wall = time.time() - (time.monotonic() - app.started)
    tree = proctree.TreeMemory([])
    try:
        with app:
            _wait_first_paint(env, app, program.name, timeout)
            arrived, data = _report_time(env.service)
            time.sleep(settle)
            if not app.alive():
                raise AssertionError(f"{program.name} ended (status {app.process.returncode}) "
                                     f"while settling; stderr tail: {app.stderr[-1500:]}")
            tree = proctree.tree_memory(app.pid)
    finally:
        proctree.kill_leftovers(tree)
    if int(data.get("nodes") or 0) < homepage.SHELL_NODES:
        raise AssertionError(f"{program.name}: the page reported before its app shell was built "
                             f"({data.get('nodes')} elements)")
    main = tree.process(app.pid)
    if main is None:
        raise AssertionError(f"{program.name}: its main process was not found in /proc")
    navigation = None
    if isinstance(data.get("timeOrigin"), (int, float)):
        navigation = data["timeOrigin"] - spawned_wall * 1000
    return Sample(
        program=program.name, run=run, first_paint_ms=(arrived - app.started) * 1000,
        tree_rss_kib=tree.rss_kib, tree_pss_kib=tree.pss_kib, main_peak_rss_kib=main.peak_rss_kib,
        processes=[asdict(p) for p in tree.processes], navigation_start_ms=navigation,
        page_ms=data.get("now"), page_nodes=int(data.get("nodes") or 0),
        page_timings={"responseEnd": data.get("responseEnd"),
                      "domContentLoaded": data.get("domContentLoaded"),
                      "firstFrame": data.get("firstFrame"),
                      **(data.get("paints") or {})})


# --- output

def _mib(kib: float) -> str:
    return f"{kib / 1024:.1f} MiB"


def _ms(ms: float) -> str:
    return f"{ms:.0f} ms"


FIGURES = [
    ("start-up to first paint", "first_paint_ms", _ms),
    ("  navigation start", "navigation_start_ms", _ms),
    ("  first-contentful-paint", "fcp_ms", _ms),
    ("PSS, whole tree", "tree_pss_kib", _mib),
    ("RSS, whole tree", "tree_rss_kib", _mib),
    ("peak RSS, main process", "main_peak_rss_kib", _mib),
    ("processes", None, lambda n: f"{n:.0f}"),
]


def _value(sample: Sample, key: Optional[str]) -> Optional[float]:
    if key is None:
        return len(sample.processes)
    if key == "fcp_ms":  # the engine's own Paint Timing entry, counted from the spawn
        fcp = sample.page_timings.get("first-contentful-paint")
        if fcp is None or sample.navigation_start_ms is None:
            return None
        return sample.navigation_start_ms + fcp
    return getattr(sample, key)


def _values(samples: list[Sample], key: Optional[str]) -> list[float]:
    return [v for v in (_value(s, key) for s in samples) if v is not None]


def summarize(by_program: dict[str, list[Sample]]) -> dict:
    summary = {}
    for name, samples in by_program.items():
        summary[name] = {}
        for label, key, _ in FIGURES:
            values = _values(samples, key)
            if not values:
                continue
            summary[name][key or "processes"] = {
                "median": statistics.median(values), "min": min(values), "max": max(values)}
    return summary


def print_summary(summary: dict, runs: int) -> None:
    names = list(summary)
    print(f"\nmedian [min - max] over {runs} run(s) each, after a warm-up:")
    header = f"{'':26}" + "".join(f"{n:>34}" for n in names)
    if len(names) == 2:
        header += f"{names[0] + '/' + names[1]:>24}"
    print(header)
    for label, key, fmt in FIGURES:
        key = key or "processes"
        line = f"{label:26}"
        for name in names:
            f = summary[name].get(key)
            text = f"{fmt(f['median'])} [{fmt(f['min'])} - {fmt(f['max'])}]" if f else "-"
            line += f"{text:>34}"
        if len(names) == 2:
            a, b = (summary[n].get(key, {}).get("median") for n in names)
            line += f"{a / b:>24.2f}" if a is not None and b else f"{'-':>24}"
        print(line)


def print_breakdown(sample: Sample) -> None:
    print(f"\n{sample.program}, run {sample.run}: processes (RSS / PSS / peak RSS)")
    for p in sample.processes:
        print(f"  {p['pid']:>7}  {p['name'][:40]:40} {_mib(p['rss_kib']):>11} "
              f"{_mib(p['pss_kib']):>11} {_mib(p['peak_rss_kib']):>11}")


def print_sample(s: Sample) -> None:
    where = "warm-up" if s.run == 0 else f"run {s.run}"
    page = ""
    if s.navigation_start_ms is not None and s.page_ms is not None:
        page = f" (navigation starts at {s.navigation_start_ms:.0f} ms, then {s.page_ms:.0f} ms)"
        page += "".join(f"\n{'':26}{k} {v:.0f}" for k, v in s.page_timings.items()
                        if isinstance(v, (int, float)))
    print(f"{s.program:>14} {where:>8}: first paint {_ms(s.first_paint_ms)}{page}; "
          f"PSS {_mib(s.tree_pss_kib)}, RSS {_mib(s.tree_rss_kib)} in {len(s.processes)} "
          f"processes; main peak RSS {_mib(s.main_peak_rss_kib)}", flush=True)


# --- driver

def parse_args() -> argparse.Namespace:
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "src", "ziru-desktop"),
                        help="the ziru-desktop program (default: build/src/ziru-desktop)")
    parser.add_argument("--chromium", default="chromium", help="the reference browser")
    parser.add_argument("--no-reference", action="store_true",
                        help="measure ziru-desktop alone (no Chromium)")
    parser.add_argument("-n", "--runs", type=int, default=7, help="measured runs per program")
    parser.add_argument("--warmup", type=int, default=1, help="unmeasured runs first")
    parser.add_argument("--settle", type=float, default=2.0,
                        help="seconds between first paint and the memory reading")
    parser.add_argument("--timeout", type=float, default=60.0,
                        help="seconds a run may take to report its first paint")
    parser.add_argument("--ignore-certificate-errors", action="store_true",
                        help="let Chromium skip certificate checks instead of trusting the "
                             "test CA through an NSS database in its home")
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                        help="add a variable to ziru-desktop's environment (repeatable), e.g. to "
                             "compare WebKit settings")
    parser.add_argument("--json", help="also write every sample and the summary to this file")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    parser.add_argument("-v", "--verbose", action="store_true",
                        help="list each program's processes for its last run")
    args = parser.parse_args()
    args.binary = os.path.abspath(args.binary)  # the program starts in its temporary home
    return args


def main() -> None:
    args = parse_args()
    reason = harness.missing_prerequisite()
    if reason:
        print(f"SKIP: {reason}", flush=True)
        sys.exit(SKIP)
    if not os.access(args.binary, os.X_OK):
        print(f"FAIL: no program at --binary {args.binary} (build the ziru-desktop target)")
        sys.exit(1)
    extra_env = dict(v.split("=", 1) for v in args.env)
    programs = [Program("ziru-desktop", ziru(extra_env))]
    if not args.no_reference:
        path = shutil.which(args.chromium)
        trust = "flag" if args.ignore_certificate_errors else "nss"
        missing = [t for t, need in ((args.chromium, True), ("certutil", trust == "nss"))
                   if need and shutil.which(t) is None]
        if missing:
            print(f"SKIP: {', '.join(missing)} not installed (scripts/install-deps --bench), "
                  f"or run with --no-reference", flush=True)
            sys.exit(SKIP)
        programs.append(Program("chromium", chromium(path, trust)))
    if not namespace.inside():
        sys.stdout.flush()
        namespace.reexec_inside()  # does not return

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    assets = homepage.build()
    print(f"home page: {sum(len(a.body) for a in assets) // 1024} KiB in {len(assets)} files; "
          f"{args.warmup} warm-up + {args.runs} run(s) per program; settle {args.settle} s",
          flush=True)
    if not args.no_reference and args.ignore_certificate_errors:
        print("chromium: --ignore-certificate-errors (the test CA is not in its NSS database)")
    workdir = tempfile.mkdtemp(prefix="ziru-bench-")
    samples: dict[str, list[Sample]] = {p.name: [] for p in programs}
    failed = False
    try:
        with harness.Env(workdir, args.binary) as env:
            for run in range(args.warmup + args.runs):
                # Alternating which program goes first spreads any drift of the machine evenly.
                for program in (programs if run % 2 == 0 else programs[::-1]):
                    number = run - args.warmup + 1 if run >= args.warmup else 0
                    sample = measure(env, program, number, assets, args.settle, args.timeout)
                    print_sample(sample)
                    if number:
                        samples[program.name].append(sample)
    except Exception as error:  # one failed run makes the figures meaningless; say why
        print(f"FAIL: {error}", flush=True)
        failed = True
    if failed:
        print(f"work folder kept: {workdir}")
        sys.exit(1)
    summary = summarize(samples)
    if args.verbose:
        for name in samples:
            print_breakdown(samples[name][-1])
    print_summary(summary, args.runs)
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"summary": summary,
                       "samples": {n: [asdict(s) for s in ss] for n, ss in samples.items()}},
                      f, indent=2)
    if args.keep:
        print(f"work folder kept: {workdir}")
    else:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
