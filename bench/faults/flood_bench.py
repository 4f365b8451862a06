#!/usr/bin/python3
"""Large page payloads: how long they hold up the program's main loop, and what memory is left.

Runs inside the end-to-end harness (tests/e2e/harness), like bench/startup. The service's page
listens for an event and emits it with payloads of the given sizes (an array of small objects,
the shape of real application data), one call after the other, for a number of rounds; each call
also comes back to the page as the listener's callback.

Main-loop stall: a probe sends the window _NET_WM_PING every 5 ms; GDK answers it from the main
loop, so the longest wait for an answer is the longest time the loop did nothing else. Memory:
RSS of the program's main process and of its web process before the flood, at their peak
during it, and after it settles.

Needs root (the harness's namespace and port 443); exit status 77 with "SKIP: ..." when the
machine cannot run it.
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

import harness  # noqa: E402
from harness import document, namespace  # noqa: E402
from harness.procs import group_members  # noqa: E402
from Xlib import X, display  # noqa: E402
from Xlib.protocol import event as xevent  # noqa: E402

FLOOD_JS = """
const MiB = 1 << 20;
// About `bytes` of JSON: objects of some 40 bytes each.
function payload(bytes) {
  const items = new Array(Math.floor(bytes / 40));
  for (let i = 0; i < items.length; i++) items[i] = {i: i, s: 'abcdefghijklmnop'};
  return items;
}
async function flood(rounds, sizes, calls) {
  const api = window.__SHELL__;
  let heard = 0, refused = 0;
  await api.event.listen('flood', () => { heard++; });
  const made = sizes.map((mib) => payload(mib * MiB));
  report('ready', {});
  for (let round = 0; round < rounds; round++) {
    const started = performance.now();
    for (let n = 0; n < calls; n++) {
      try { await api.event.emit('flood', made[n % made.length]); } catch (e) { refused++; }
    }
    report('round', {round: round, ms: performance.now() - started, heard: heard,
                     refused: refused});
  }
}
"""


def rss_kib(pid: int) -> int:
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def web_process(app: harness.App) -> int:
    for pid in group_members(app.pid):
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().startswith("WebKitWebProces"):
                    return pid
        except OSError:
            pass
    return 0


class PingProbe:
    """Measures how long the program's main loop takes to answer _NET_WM_PING."""

    def __init__(self, display_name: str, window: int, interval: float = 0.005):
        self.display = display.Display(display_name)
        self.root = self.display.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.window = self.display.create_resource_object("window", window)
        self.protocols = self.display.intern_atom("WM_PROTOCOLS")
        self.ping = self.display.intern_atom("_NET_WM_PING")
        self.interval = interval
        self.waits: list[float] = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self) -> "PingProbe":
        self._thread.start()
        return self

    def __exit__(self, *exc) -> None:
        self._stop.set()
        self._thread.join(timeout=30)
        self.display.close()

    def _run(self) -> None:
        serial = 0
        while not self._stop.is_set():
            serial += 1
            message = xevent.ClientMessage(
                window=self.window, client_type=self.protocols,
                data=(32, [self.ping, serial, self.window.id, 0, 0]))
            sent = time.monotonic()
            self.window.send_event(message, event_mask=0)
            self.display.flush()
            while not self._stop.is_set():
                if not self.display.pending_events():
                    time.sleep(0.0005)
                    continue
                answer = self.display.next_event()
                if (answer.type == X.ClientMessage and answer.client_type == self.protocols
                        and answer.data[1][1] == serial):
                    self.waits.append(time.monotonic() - sent)
                    break
            time.sleep(self.interval)


def run(env: harness.Env, rounds: int, calls: int, sizes: list[int], settle: float) -> dict:
    body = (f"<script>{FLOOD_JS}</script>"
            f"<script>flood({rounds}, {sizes}, {calls});</script>")
    env.service.page("ziru.example", "/", document(body=body))
    with env.launch() as app:
        wid = app.wait_window()
        env.service.wait_report("ready", timeout=120)
        web = web_process(app)
        before = (rss_kib(app.pid), rss_kib(web))
        peak = list(before)
        with PingProbe(app.x11.display_name, wid) as probe:
            deadline = time.monotonic() + 3600
            while len(env.service.reports("round")) < rounds and time.monotonic() < deadline:
                peak = [max(peak[0], rss_kib(app.pid)), max(peak[1], rss_kib(web))]
                time.sleep(0.05)
            waits = list(probe.waits)  # every answer during the flood
        time.sleep(settle)
        after = (rss_kib(app.pid), rss_kib(web))
        rounds = env.service.reports("round")
    return {"before": before, "peak": peak, "after": after, "waits": waits,
            "rounds_ms": [r["ms"] for r in rounds],
            "heard": rounds[-1]["heard"] if rounds else 0,
            "refused": rounds[-1]["refused"] if rounds else 0}


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "src", "ziru-desktop"))
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--calls", type=int, default=40, help="emits per round")
    parser.add_argument("--sizes", default="1,5,10,30", help="payload sizes in MiB, in turn")
    parser.add_argument("--settle", type=float, default=10.0,
                        help="seconds after the flood before memory is read again")
    args = parser.parse_args()
    reason = harness.missing_prerequisite()
    if reason:
        print(f"SKIP: {reason}", flush=True)
        sys.exit(harness.SKIP)
    if not namespace.inside():
        sys.stdout.flush()
        namespace.reexec_inside()  # does not return
    sizes = [float(s) for s in args.sizes.split(",")]
    workdir = tempfile.mkdtemp(prefix="ziru-bench-")
    try:
        with harness.Env(workdir, os.path.abspath(args.binary)) as env:
            env.new_case("flood")
            result = run(env, args.rounds, args.calls, sizes, args.settle)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    waits = sorted(result["waits"])
    mib = lambda kib: f"{kib / 1024:.0f} MB"  # noqa: E731
    print(f"flood: {args.rounds} rounds x {args.calls} emits of {args.sizes} MiB payloads")
    print("rounds (page clock): " + ", ".join(f"{ms / 1000:.1f} s" for ms in result["rounds_ms"])
          + f"; {result['heard']} heard by the listener, {result['refused']} refused")
    if waits:
        print(f"main-loop answer to _NET_WM_PING: {len(waits)} pings, median "
              f"{statistics.median(waits) * 1000:.1f} ms, p99 "
              f"{waits[int(len(waits) * 0.99)] * 1000:.1f} ms, max {waits[-1] * 1000:.0f} ms")
    for name, index in (("program", 0), ("web process", 1)):
        print(f"{name} RSS: before {mib(result['before'][index])}, peak {mib(result['peak'][index])}"
              f", after {args.settle:.0f} s {mib(result['after'][index])}")


if __name__ == "__main__":
    main()
