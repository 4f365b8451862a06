"""What the desktop's launcher hears: com.canonical.Unity.LauncherEntry signals on the session bus,
recorded by dbus-monitor."""

import os
import subprocess
import time

from .procs import kill_group, spawn


class LauncherSignals:
    """dbus-monitor recording launcher-entry signals; a context manager, ready once entered."""

    def __init__(self, bus_address: str, folder: str):
        self.log = os.path.join(folder, "dbus-monitor.log")
        with open(self.log, "w") as out:
            self._monitor = spawn(["dbus-monitor", "--address", bus_address,
                                   "type='signal',interface='com.canonical.Unity.LauncherEntry'"],
                                  stdout=out, stderr=subprocess.STDOUT)

    def __enter__(self) -> "LauncherSignals":
        # dbus-monitor loses its own name when the bus makes it a monitor: from then on every
        # signal that matches its rule is printed.
        deadline = time.monotonic() + 15
        while "member=NameLost" not in self._text():
            if time.monotonic() > deadline or self._monitor.poll() is not None:
                self.close()
                raise AssertionError(f"dbus-monitor did not become a monitor: "
                                     f"{self._text()[-1000:]}")
            time.sleep(0.05)
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def close(self) -> None:
        kill_group(self._monitor.pid, self._monitor)

    def _text(self) -> str:
        with open(self.log) as f:
            return f.read()

    def updates(self) -> list[str]:
        """The Update signals seen so far, each as one line of dbus-monitor's text."""
        blocks = self._text().split("\nsignal ")
        return [" ".join(b.split()) for b in blocks if "member=Update" in b]

    def wait_updates(self, count: int, timeout: float = 15.0) -> list[str]:
        deadline = time.monotonic() + timeout
        while len(self.updates()) < count and time.monotonic() < deadline:
            time.sleep(0.1)
        return self.updates()
