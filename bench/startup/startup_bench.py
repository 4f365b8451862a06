#!/usr/bin/python3
"""Start-up phases and memory of the whole process tree: ziru-desktop against two references.

Runs inside the end-to-end harness (tests/e2e/harness: private mount namespace, stand-in HTTPS
service for https://ziru.example/, Xvfb, private session bus, temporary home). Every program opens
the same web-app-shell home page. The references: the floor, a bare GTK window with a WebKitGTK
web view and the same web-view settings (bare_view.c, built beside the benchmarks), which is the
least any program of this kind can take; and Chromium as an app window on the page, the browser
tab a user would otherwise keep open. Each run gets a fresh home (a fresh profile for Chromium).

Per run, programs interleaved: the start-up phases counted from the spawn (GTK ready, window
shown, navigation start, page loaded, first full frame; the first two from phase_probe.c, loaded
into the GTK programs), the wall time to the page's report reaching the service; then, once
settled, the sum of RSS and of PSS over the program's process tree and the peak RSS of its main
process. Prints medians with min and max, and ziru's ratio to each reference: the ratio of the
medians and the spread of the run-by-run ratios (below 1: ziru-desktop is faster or smaller).

Needs root (the harness's namespace and port 443); exit status 77 with "SKIP: ..." when the
machine cannot run it.
"""

import argparse
import json
import os
import shutil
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
from harness.service import REPORT_PATH  # noqa: E402

import bench_run  # noqa: E402
import homepage  # noqa: E402
import proctree  # noqa: E402



ZIRU, FLOOR, CHROMIUM = "ziru-desktop", "bare-view", "chromium"


@dataclass
class Sample:
    program: str
    run: int  # 0 is the warm-up
    first_paint_ms: float  # the report's arrival: the first full frame as the service sees it
    tree_rss_kib: int
    tree_pss_kib: int
    main_peak_rss_kib: int
    tree_uss_kib: int = 0
    processes: list[dict] = field(default_factory=list)
    # From the page's own clock: when navigation started, counted from the spawn, and how long
    # from there to the report.
    navigation_start_ms: Optional[float] = None
    page_ms: Optional[float] = None
    page_nodes: int = 0
    # The page's own timings (ms from navigation start): last byte of the document, DOM ready,
    # and the Paint Timing entries where the engine has them.
    page_timings: dict = field(default_factory=dict)
    # Start-up phases in ms from the spawn: the probe's marks and the page's.
    phases: dict = field(default_factory=dict)
    user_agent: str = ""


# What a launch needs besides the environment: the file the phase probe writes to.
Launch = Callable[[harness.Env, Optional[str]], harness.App]


@dataclass
class Program:
    name: str
    launch: Launch
    probed: bool  # a GTK program the phase probe goes into


def _probe_env(probe: Optional[str], phases: Optional[str]) -> dict[str, str]:
    return {"LD_PRELOAD": probe, "ZIRU_BENCH_PHASES": phases} if probe and phases else {}


def ziru(extra_env: dict[str, str], probe: Optional[str], binary: Optional[str] = None) -> Launch:
    return lambda env, phases: env.launch(extra_env={**extra_env, **_probe_env(probe, phases)},
                                          binary=binary)


def bare_view(path: str, probe: Optional[str], user_agent: Callable[[], str]) -> Launch:
    """The floor, with ziru-desktop's window size and the user agent its page reported."""
    def launch(env: harness.Env, phases: Optional[str]) -> harness.App:
        args = (homepage.URL, user_agent(), "1360", "860")
        return env.launch(extra_env=_probe_env(probe, phases), args=args, binary=path)
    return launch


def chromium(path: str, trust: str) -> Launch:
    def launch(env: harness.Env, _phases: Optional[str]) -> harness.App:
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
    phases_file = os.path.join(env.case_dir, "phases") if program.probed else None
    app = program.launch(env, phases_file)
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
    phases = _probe_marks(phases_file, app.started)
    if navigation is not None:
        phases["navigation start"] = navigation
        for phase, key in (("page loaded", "load"), ("first full frame", "now")):
            if isinstance(data.get(key), (int, float)) and data[key] > 0:
                phases[phase] = navigation + data[key]
    return Sample(
        program=program.name, run=run, first_paint_ms=(arrived - app.started) * 1000,
        tree_rss_kib=tree.rss_kib, tree_pss_kib=tree.pss_kib, main_peak_rss_kib=main.peak_rss_kib,
        tree_uss_kib=tree.uss_kib,
        processes=[asdict(p) for p in tree.processes], navigation_start_ms=navigation,
        page_ms=data.get("now"), page_nodes=int(data.get("nodes") or 0),
        page_timings={"responseEnd": data.get("responseEnd"),
                      "domContentLoaded": data.get("domContentLoaded"),
                      "load": data.get("load"), "firstFrame": data.get("firstFrame"),
                      **(data.get("paints") or {})},
        phases=phases, user_agent=str(data.get("userAgent") or ""))


PROBE_PHASES = {"gtk-ready": "GTK ready", "window-shown": "window shown",
                "load-issued": "load issued"}


def _probe_marks(path: Optional[str], started: float) -> dict[str, float]:
    """The phase probe's first mark of each phase, in ms from the spawn (both clocks are
    CLOCK_MONOTONIC)."""
    marks: dict[str, float] = {}
    if not path or not os.path.exists(path):
        return marks
    with open(path) as f:
        for line in f:
            name, _, ns = line.partition(" ")
            if name in PROBE_PHASES and PROBE_PHASES[name] not in marks:
                marks[PROBE_PHASES[name]] = int(ns) / 1e6 - started * 1000
    return marks


# --- output

def _mib(kib: float) -> str:
    return f"{kib / 1024:.1f} MiB"


def _ms(ms: float) -> str:
    return f"{ms:.0f} ms"


# (label, key): a key in Sample.phases, or a Sample field; the order is the start-up's.
FIGURES = [
    ("GTK ready", "phase:GTK ready", _ms),
    ("load issued", "phase:load issued", _ms),
    ("window shown", "phase:window shown", _ms),
    ("navigation start", "phase:navigation start", _ms),
    ("page loaded", "phase:page loaded", _ms),
    ("first full frame", "phase:first full frame", _ms),
    ("report at the service", "first_paint_ms", _ms),
    ("first-contentful-paint", "fcp_ms", _ms),
    ("PSS, whole tree", "tree_pss_kib", _mib),
    ("private (USS), tree", "tree_uss_kib", _mib),
    ("RSS, whole tree", "tree_rss_kib", _mib),
    ("peak RSS, main process", "main_peak_rss_kib", _mib),
    ("processes", "processes", lambda n: f"{n:.0f}"),
]


def _value(sample: Sample, key: str) -> Optional[float]:
    if key == "processes":
        return len(sample.processes)
    if key.startswith("phase:"):
        return sample.phases.get(key[len("phase:"):])
    if key == "fcp_ms":  # the engine's own Paint Timing entry, counted from the spawn
        fcp = sample.page_timings.get("first-contentful-paint")
        if fcp is None or sample.navigation_start_ms is None:
            return None
        return sample.navigation_start_ms + fcp
    return getattr(sample, key)


def _values(samples: list[Sample], key: str) -> list[float]:
    return [v for v in (_value(s, key) for s in samples) if v is not None]


def _spread(values: list[float]) -> dict:
    return {"median": statistics.median(values), "min": min(values), "max": max(values)}


def summarize(by_program: dict[str, list[Sample]]) -> dict:
    """Each program's figures, and ziru-desktop's ratios to each reference: the ratio of the
    medians, and the spread of the ratios of the runs taken side by side."""
    summary: dict = {"programs": {}, "ratios": {}}
    for name, samples in by_program.items():
        summary["programs"][name] = {key: _spread(values) for _, key, _ in FIGURES
                                     if (values := _values(samples, key))}
    ours = by_program.get(ZIRU, [])
    for reference, samples in by_program.items():
        if reference == ZIRU:
            continue
        ratios = {}
        for _, key, _ in FIGURES:
            a = summary["programs"][ZIRU].get(key)
            b = summary["programs"][reference].get(key)
            pairs = [x / y for x, y in ((_value(s, key), _value(r, key)) for s, r in zip(ours, samples))
                     if x is not None and y]
            if a and b and b["median"] and pairs:
                ratios[key] = {"of_medians": a["median"] / b["median"], **_spread(pairs)}
        summary["ratios"][reference] = ratios
    return summary


def print_summary(summary: dict, runs: int) -> None:
    programs, ratios = summary["programs"], summary["ratios"]
    print(f"\nmedian [min - max] over {runs} run(s) each, after a warm-up; ratios: "
          f"{ZIRU}/reference of the medians [min - max of the run-by-run ratios]:")
    header = f"{'':24}" + "".join(f"{n:>30}" for n in programs)
    header += "".join(f"{'/' + r:>26}" for r in ratios)
    print(header)
    for label, key, fmt in FIGURES:
        line = f"{label:24}"
        for name in programs:
            f = programs[name].get(key)
            text = f"{fmt(f['median'])} [{fmt(f['min'])} - {fmt(f['max'])}]" if f else "-"
            line += f"{text:>30}"
        for reference in ratios:
            r = ratios[reference].get(key)
            text = f"{r['of_medians']:.2f} [{r['min']:.2f} - {r['max']:.2f}]" if r else "-"
            line += f"{text:>26}"
        print(line)


def print_breakdown(sample: Sample) -> None:
    print(f"\n{sample.program}, run {sample.run}: processes (RSS / PSS / peak RSS)")
    for p in sample.processes:
        print(f"  {p['pid']:>7}  {p['name'][:40]:40} {_mib(p['rss_kib']):>11} "
              f"{_mib(p['pss_kib']):>11} {_mib(p['peak_rss_kib']):>11}")


def print_sample(s: Sample) -> None:
    where = "warm-up" if s.run == 0 else f"run {s.run}"
    phases = ", ".join(f"{k} {v:.0f}" for k, v in sorted(s.phases.items(), key=lambda kv: kv[1]))
    print(f"{s.program:>14} {where:>8}: report {_ms(s.first_paint_ms)} ({phases}); "
          f"PSS {_mib(s.tree_pss_kib)}, RSS {_mib(s.tree_rss_kib)} in {len(s.processes)} "
          f"processes; main peak RSS {_mib(s.main_peak_rss_kib)}", flush=True)


# --- driver

def parse_args() -> argparse.Namespace:
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "src", "ziru-desktop"),
                        help="the ziru-desktop program (default: build/src/ziru-desktop)")
    parser.add_argument("--chromium", default="chromium", help="the reference browser")
    parser.add_argument("--floor", help="the bare web view (default: bench/startup/bare_view "
                                        "of --binary's build folder)")
    parser.add_argument("--probe", help="the phase probe (default: bench/startup/phase_probe.so "
                                        "of --binary's build folder)")
    parser.add_argument("--no-chromium", action="store_true", help="leave Chromium out")
    parser.add_argument("--no-floor", action="store_true", help="leave the bare web view out")
    parser.add_argument("--no-reference", action="store_true",
                        help="measure ziru-desktop alone (neither reference)")
    parser.add_argument("--also", action="append", default=[], metavar="NAME=BINARY",
                        help="another build of ziru-desktop, measured in the same rotation as a "
                             "further reference (repeatable): what a change saves is --binary's "
                             "ratio to the build without it")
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
    built = os.path.join(os.path.dirname(os.path.dirname(args.binary)), "bench", "startup")
    args.floor = os.path.abspath(args.floor or os.path.join(built, "bare_view"))
    args.probe = os.path.abspath(args.probe or os.path.join(built, "phase_probe.so"))
    if args.no_reference:
        args.no_chromium = args.no_floor = True
    return args





def main() -> None:
    args = parse_args()
    bench_run.check_binary(args.binary)
    for path, what in ((args.probe, "the phase probe"), (args.floor, "the bare web view")):
        if (path == args.probe or not args.no_floor) and not os.path.exists(path):
            print(f"FAIL: no {what} at {path} (build the benchmarks: ZIRU_BUILD_BENCH)")
            sys.exit(1)
    extra_env = dict(v.split("=", 1) for v in args.env)
    # The floor gets the user agent ziru-desktop's page reported (ziru-desktop runs first).
    seen_agent: dict[str, str] = {}
    programs = [Program(ZIRU, ziru(extra_env, args.probe), probed=True)]
    for name, path in (v.split("=", 1) for v in args.also):
        programs.append(Program(name, ziru(extra_env, args.probe, os.path.abspath(path)),
                                probed=True))
    if not args.no_floor:
        programs.append(Program(FLOOR, bare_view(args.floor, args.probe,
                                                 lambda: seen_agent[ZIRU]), probed=True))
    if not args.no_chromium:
        path = shutil.which(args.chromium)
        trust = "flag" if args.ignore_certificate_errors else "nss"
        missing = [t for t, need in ((args.chromium, True), ("certutil", trust == "nss"))
                   if need and shutil.which(t) is None]
        if missing:
            bench_run.skip(f"{', '.join(missing)} not installed (scripts/install-deps --bench), "
                  f"or run with --no-chromium")
        programs.append(Program(CHROMIUM, chromium(path, trust), probed=False))
    bench_run.enter_namespace()
    assets = homepage.build()
    print(f"home page: {sum(len(a.body) for a in assets) // 1024} KiB in {len(assets)} files; "
          f"{args.warmup} warm-up + {args.runs} run(s) per program; settle {args.settle} s",
          flush=True)
    if not args.no_chromium and args.ignore_certificate_errors:
        print("chromium: --ignore-certificate-errors (the test CA is not in its NSS database)")
    workdir = tempfile.mkdtemp(prefix="ziru-bench-")
    samples: dict[str, list[Sample]] = {p.name: [] for p in programs}
    failed = False
    try:
        with harness.Env(workdir, args.binary) as env:
            for run in range(args.warmup + args.runs):
                # Rotating which program goes first spreads any drift of the machine evenly.
                shift = run % len(programs)
                for program in programs[shift:] + programs[:shift]:
                    number = run - args.warmup + 1 if run >= args.warmup else 0
                    sample = measure(env, program, number, assets, args.settle, args.timeout)
                    print_sample(sample)
                    seen_agent.setdefault(program.name, sample.user_agent)
                    if program.name != CHROMIUM and sample.user_agent != seen_agent[ZIRU]:
                        raise AssertionError(f"{program.name} sent the user agent "
                                             f"{sample.user_agent!r}, not ziru-desktop's")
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
    bench_run.finish(workdir, args.keep, args.json,
                     {"summary": summary,
                      "samples": {n: [asdict(s) for s in ss] for n, ss in samples.items()}})


if __name__ == "__main__":
    main()
