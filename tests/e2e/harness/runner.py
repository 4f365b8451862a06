"""Runs one e2e test file: checks the machine, enters the private namespace, runs its cases.

Exit status: 0 when every case passed, 1 when any failed, 77 (CTest's skip) when this machine
cannot run e2e tests at all. A case never passes by being skipped. Where the e2e tests must run
(ZIRU_E2E_REQUIRED=1, as CI sets it), a machine that cannot run them is a failure (1), with the
reason.
"""

import argparse
import os
import shutil
import signal
import sys
import tempfile
import time
import traceback
from typing import Callable

from . import namespace
from .env import Env

SKIP = 77
REQUIRED = "ZIRU_E2E_REQUIRED"
Case = Callable[[Env], None]

_TOOLS = ["Xvfb", "xdotool", "xwininfo", "dbus-daemon", "openssl", "mount", "gio", "import"]


def missing_prerequisite() -> str | None:
    """Why this machine cannot run the harness at all, or None when it can."""
    if os.geteuid() != 0:
        return "needs root (a private mount namespace and port 443)"
    missing = [t for t in _TOOLS if shutil.which(t) is None]
    if missing:
        return f"missing tools: {', '.join(missing)} (run scripts/install-deps)"
    try:
        import gi  # noqa: F401
        import Xlib  # noqa: F401
    except ImportError as error:
        return f"missing Python module: {error.name} (python3-gi, python3-xlib)"
    if not os.path.exists(namespace.CA_BUNDLE):
        return f"no system CA bundle at {namespace.CA_BUNDLE} (ca-certificates)"
    if not namespace.inside():
        return namespace.can_unshare()
    return None


def main(cases: list[Case], needs_binary: bool = True) -> None:
    parser = argparse.ArgumentParser(description=sys.modules["__main__"].__doc__)
    parser.add_argument("--binary", help="the ziru-desktop program to test")
    parser.add_argument("-k", dest="select", action="append", default=[],
                        help="run only cases whose name contains this text (repeatable)")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    parser.add_argument("--screen", default="1920x1080x24", help="Xvfb screen size and depth")
    args = parser.parse_args()

    reason = missing_prerequisite()
    if reason:
        if os.environ.get(REQUIRED) == "1":
            print(f"FAIL: end-to-end tests are required here ({REQUIRED}=1) but cannot run: "
                  f"{reason}", flush=True)
            sys.exit(1)
        print(f"SKIP: {reason}", flush=True)
        sys.exit(SKIP)
    if needs_binary and not (args.binary and os.access(args.binary, os.X_OK)):
        print(f"FAIL: the program to test is not there: --binary {args.binary!r}", flush=True)
        sys.exit(1)
    if not namespace.inside():
        sys.stdout.flush()
        namespace.reexec_inside()  # does not return

    # A polite stop (CTest, Ctrl+C) unwinds through the context managers, which tear all down.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    selected = [c for c in cases if not args.select or any(s in c.__name__ for s in args.select)]
    workdir = tempfile.mkdtemp(prefix="ziru-e2e-")
    print(f"work folder: {workdir}", flush=True)
    failed: list[str] = []
    passed = 0
    started = time.monotonic()
    try:
        with Env(workdir, args.binary and os.path.abspath(args.binary), screen=args.screen) as env:
            for case in selected:
                print(f"--- {case.__name__}", flush=True)
                case_started = time.monotonic()
                env.new_case(case.__name__)
                try:
                    case(env)
                except Exception:
                    failed.append(case.__name__)
                    traceback.print_exc(file=sys.stdout)
                    print(f"FAIL {case.__name__} ({time.monotonic() - case_started:.1f}s); "
                          f"logs in {env.case_dir}", flush=True)
                else:
                    passed += 1
                    print(f"PASS {case.__name__} ({time.monotonic() - case_started:.1f}s)",
                          flush=True)
    except Exception:
        traceback.print_exc(file=sys.stdout)
        print("FAIL: the test environment could not be set up or torn down", flush=True)
        failed.append("<environment>")
    total = time.monotonic() - started
    print(f"e2e {os.path.basename(sys.argv[0])}: {passed} passed, {len(failed)} failed "
          f"in {total:.1f}s" + (f" ({', '.join(failed)})" if failed else ""), flush=True)
    if not selected:
        print("FAIL: no case selected", flush=True)
        sys.exit(1)
    if failed or args.keep:
        print(f"work folder kept: {workdir}", flush=True)
    else:
        shutil.rmtree(workdir, ignore_errors=True)
    sys.exit(1 if failed else 0)


def wait_until(condition, timeout: float) -> bool:
    """Polls condition until it holds or timeout seconds pass; returns its last value."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()
