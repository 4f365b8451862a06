"""The program under test: started with the harness's environment and nothing of its own."""

import json
import os
import subprocess
import time
from typing import Callable, Optional

from .dbus import wait_name_released
from .home import APP_ID
from .procs import group_members, kill_group, spawn
from .x11 import X11, Geometry, WindowInfo, xwininfo_geometry

TITLE = "ZIRU"


class App:
    """One run of the binary. Use as a context manager: the process group dies on exit."""

    def __init__(self, binary: str, env: dict[str, str], x11: X11, log_folder: str,
                 args: tuple[str, ...] = (), cwd: Optional[str] = None):
        self.binary = binary
        self.env = env
        self.x11 = x11
        self.stdout_path = os.path.join(log_folder, "stdout.log")
        self.stderr_path = os.path.join(log_folder, "stderr.log")
        self._stdout = open(self.stdout_path, "wb")
        self._stderr = open(self.stderr_path, "wb")
        self.started = time.monotonic()
        self.process = spawn([binary, *args], env=env, stdout=self._stdout, stderr=self._stderr,
                             stdin=subprocess.DEVNULL, cwd=cwd or env.get("HOME"))
        self.pid = self.process.pid

    def __enter__(self) -> "App":
        return self

    def __exit__(self, *exc) -> None:
        self.stop()

    def stop(self) -> None:
        """Ends whatever is left of the run: the program and everything it started, and the
        program's hold on its single-instance name, so that the next launch is a first one."""
        kill_group(self.pid, self.process)
        self._stdout.close()
        self._stderr.close()
        if "DBUS_SESSION_BUS_ADDRESS" in self.env:
            wait_name_released(self.env["DBUS_SESSION_BUS_ADDRESS"], APP_ID, self.pid)

    # --- output and exit

    @property
    def stdout(self) -> str:
        self._stdout.flush()
        with open(self.stdout_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    @property
    def stderr(self) -> str:
        self._stderr.flush()
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def alive(self) -> bool:
        return self.process.poll() is None

    def wait_exit(self, timeout: float = 20.0) -> int:
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program did not end within {timeout}s; "
                                 f"stderr tail: {self.stderr[-2000:]}") from None

    def group_alive(self) -> bool:
        """Whether anything the program started is still running in its process group."""
        return bool(group_members(self.pid))

    # --- windows

    def windows(self) -> list[WindowInfo]:
        """The program's visible top-level windows, in stacking order (bottom first)."""
        return self.x11.toplevels(pid=self.pid)

    def wait_windows(self, count: int, timeout: float = 30.0,
                     where: Callable[[WindowInfo], bool] = lambda w: True) -> list[WindowInfo]:
        deadline = time.monotonic() + timeout
        while True:
            if not self.alive():
                raise AssertionError(f"the program ended (status {self.process.returncode}) "
                                     f"before showing a window; stderr: {self.stderr[-3000:]}")
            found = [w for w in self.windows() if where(w)]
            if len(found) >= count:
                return found
            if time.monotonic() > deadline:
                raise AssertionError(f"{count} window(s) not shown within {timeout}s; "
                                     f"visible: {found}; stderr: {self.stderr[-2000:]}")
            time.sleep(0.05)

    def wait_window(self, timeout: float = 30.0) -> int:
        """The id of the first visible window of the program (the main window on start-up)."""
        return self.wait_windows(1, timeout)[0].id

    def geometry(self, wid: int) -> Geometry:
        return self.x11.geometry(wid)

    def xwininfo(self, wid: int) -> Geometry:
        return xwininfo_geometry(self.x11.display_name, wid, self.env)

    def wait_geometry(self, wid: int, want: Callable[[Geometry], bool],
                      timeout: float = 15.0) -> Geometry:
        """Polls until want(geometry) holds; returns the last geometry either way."""
        deadline = time.monotonic() + timeout
        while True:
            g = self.x11.geometry(wid)
            if want(g) or time.monotonic() > deadline:
                return g
            time.sleep(0.05)

    def settle(self, wid: int, quiet: float = 0.5, timeout: float = 15.0) -> Geometry:
        """Waits until the geometry has not changed for `quiet` seconds.

        A quiet spell proves nothing about a change the program has yet to make: wait for the
        expected geometry first (wait_geometry), then settle to see that it stays.
        """
        deadline = time.monotonic() + timeout
        last = self.x11.geometry(wid)
        since = time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.05)
            g = self.x11.geometry(wid)
            if g != last:
                last, since = g, time.monotonic()
            elif time.monotonic() - since >= quiet:
                break
        return last

    def title(self, wid: int) -> Optional[str]:
        return self.x11.name(wid)

    def min_size(self, wid: int) -> Optional[tuple[int, int]]:
        return self.x11.min_size(wid)

    def close_window(self, wid: int) -> None:
        self.x11.close_window(wid)

    # --- input, through xdotool as a user's keyboard would

    def xdotool(self, *args: str, timeout: float = 15.0) -> str:
        done = subprocess.run(["xdotool", *args], env={**self.env, "DISPLAY": self.x11.display_name},
                              capture_output=True, text=True, timeout=timeout)
        if done.returncode != 0:
            raise AssertionError(f"xdotool {' '.join(args)} failed: {done.stderr.strip()}")
        return done.stdout

    def focus(self, wid: int) -> None:
        self.xdotool("windowfocus", "--sync", str(wid))

    def key(self, wid: int, *keys: str, synthetic: bool = False) -> None:
        """Presses keys (xdotool names, e.g. "ctrl+r") in the window.

        By default the window gets the input focus and the keys go through XTEST, as real key
        presses do; synthetic=True sends them to the window with XSendEvent instead.
        """
        if synthetic:
            self.xdotool("key", "--window", str(wid), *keys)
        else:
            self.focus(wid)
            self.xdotool("key", "--clearmodifiers", *keys)

    def click(self, x: int, y: int, button: int = 1) -> None:
        """A mouse click at a place on the screen (root coordinates)."""
        # No --sync: it waits for a motion event, which never comes when the pointer is already
        # there. XTEST events are processed in order, so the click lands after the move anyway.
        self.xdotool("mousemove", str(x), str(y), "click", str(button))

    def click_window(self, wid: int) -> None:
        """Raises a window (nothing else stacks windows without a window manager) and clicks
        the middle of it: a real click, which pages take as a user gesture."""
        self.xdotool("windowraise", str(wid))
        g = self.geometry(wid)
        self.click(g.x + g.width // 2, g.y + g.height // 2)

    def resize(self, wid: int, width: int, height: int) -> None:
        self.xdotool("windowsize", str(wid), str(width), str(height))

    def move(self, wid: int, x: int, y: int) -> None:
        self.xdotool("windowmove", str(wid), str(x), str(y))

    def screenshot(self, path: str) -> str:
        subprocess.run(["import", "-window", "root", path],
                       env={**self.env, "DISPLAY": self.x11.display_name}, check=True,
                       capture_output=True, timeout=30)
        return path


def parse_state(text: str) -> dict:
    """Parses the window-state file, refusing repeated names (json.loads would keep the last)."""
    def no_repeats(pairs):
        names = [k for k, _ in pairs]
        repeated = {k for k in names if names.count(k) > 1}
        if repeated:
            raise AssertionError(f"repeated member(s) {sorted(repeated)} in the window-state file")
        return dict(pairs)
    return json.loads(text, object_pairs_hook=no_repeats)
