"""What every whole-program benchmark here does around its measurements: the checks before it
starts, the move into the end-to-end harness's namespace, and the work folder and JSON after."""

import json
import os
import shutil
import signal
import sys

import harness
from harness import namespace


def skip(why: str) -> None:
    print(f"SKIP: {why}", flush=True)
    sys.exit(harness.SKIP)


def check_binary(binary: str) -> None:
    """Exits (77) where the machine cannot run the benchmark, or (1) without the program."""
    reason = harness.missing_prerequisite()
    if reason:
        skip(reason)
    if not os.access(binary, os.X_OK):
        print(f"FAIL: no program at --binary {binary} (build the ziru-desktop target)")
        sys.exit(1)


def enter_namespace() -> None:
    """Re-runs this script inside the harness's private namespace, unless it already is there."""
    if not namespace.inside():
        sys.stdout.flush()
        namespace.reexec_inside()  # does not return
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))


def finish(workdir: str, keep: bool, json_path, data) -> None:
    if json_path:
        with open(json_path, "w") as f:
            json.dump(data, f, indent=2)
    if keep:
        print(f"work folder kept: {workdir}")
    else:
        shutil.rmtree(workdir, ignore_errors=True)
