"""What the desktop's accessibility tree says is on screen: a program's menu bar and its menus.

`AccessibilityBus` starts the accessibility bus on the test's private session bus (as a desktop
session does at log-in), so that a GTK program started after it exposes its widgets there.
`menus(pid)` reads, in a process of its own (the client library reads the bus address when it
starts), the menu bar of that program: every menu's name, whether it is showing, and its items.
"""

import json
import os
import subprocess
import sys
import time

from .procs import kill_group, spawn

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"

_READER = r"""
import json, sys
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

pid = int(sys.argv[1])
Atspi.init()
Role, State = Atspi.Role, Atspi.StateType

def states(node):
    return node.get_state_set()

def name(node):
    return node.get_name() or ""

def find_menu_bars(node, depth, found):
    if depth > 8 or node is None:
        return
    role = node.get_role()
    if role == Role.MENU_BAR:
        found.append(node)
        return
    # Window contents other than menus (the web view's document) are not walked.
    if role in (Role.DOCUMENT_WEB, Role.DOCUMENT_FRAME, Role.EMBEDDED):
        return
    for i in range(node.get_child_count()):
        find_menu_bars(node.get_child_at_index(i), depth + 1, found)

desktop = Atspi.get_desktop(0)
bars = []
for i in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(i)
    if app is not None and app.get_process_id() == pid:
        find_menu_bars(app, 0, bars)

out = []
for bar in bars:
    top = states(bar)
    menus = []
    for i in range(bar.get_child_count()):
        menu = bar.get_child_at_index(i)
        items = []
        for j in range(menu.get_child_count()):
            item = menu.get_child_at_index(j)
            s = states(item)
            items.append({"name": name(item), "role": item.get_role_name(),
                          "showing": s.contains(State.SHOWING)})
        s = states(menu)
        menus.append({"name": name(menu), "role": menu.get_role_name(),
                      "showing": s.contains(State.SHOWING), "selected": s.contains(State.SELECTED),
                      "items": items})
    out.append({"showing": top.contains(State.SHOWING), "menus": menus})
print(json.dumps(out))
"""


class AccessibilityBus:
    def __init__(self, session_bus: str, display: str, runtime_dir: str, folder: str):
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                    "DBUS_SESSION_BUS_ADDRESS": session_bus, "DISPLAY": display,
                    "XDG_RUNTIME_DIR": runtime_dir}
        self._log = open(os.path.join(folder, "at-spi-bus-launcher.log"), "wb")
        self.process = spawn([LAUNCHER, "--launch-immediately"], env=self.env,
                             stdout=self._log, stderr=self._log)
        self._wait_registered()

    def _wait_registered(self, timeout: float = 15.0) -> None:
        """Until the launcher has the accessibility bus running and says where it is."""
        deadline = time.monotonic() + timeout
        while True:
            done = subprocess.run(
                ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                 "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                env=self.env, capture_output=True, text=True)
            if done.returncode == 0 and "unix:" in done.stdout:
                return
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.close()
                raise RuntimeError(f"no accessibility bus: {done.stderr.strip()}")
            time.sleep(0.1)

    def menus(self, pid: int) -> list[dict]:
        """The menu bars of the program with that process id, as the accessibility tree has them."""
        done = subprocess.run([sys.executable, "-c", _READER, str(pid)], env=self.env,
                              capture_output=True, text=True, timeout=60)
        if done.returncode != 0:
            raise RuntimeError(f"reading the accessibility tree failed: {done.stderr[-2000:]}")
        return json.loads(done.stdout)

    def wait_menus(self, pid: int, want, timeout: float = 15.0) -> list[dict]:
        """Reads the menu bars until `want(bars)` holds; the last reading goes into the error."""
        deadline = time.monotonic() + timeout
        while True:
            bars = self.menus(pid)
            if want(bars):
                return bars
            if time.monotonic() > deadline:
                raise AssertionError(f"the accessibility tree never showed it: {bars}")
            time.sleep(0.2)

    def close(self) -> None:
        kill_group(self.process.pid, self.process)
        self._log.close()

    def __enter__(self) -> "AccessibilityBus":
        return self

    def __exit__(self, *exc) -> None:
        self.close()
