"""A private D-Bus session bus with no service activation, and the notification recorder on it."""

import os
import subprocess
import sys
import time

from .procs import kill_group, spawn
from .records import read_jsonl

_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class SessionBus:
    """dbus-daemon with a config of our own: nothing on the bus but what a test starts."""

    def __init__(self, folder: str):
        os.makedirs(folder, exist_ok=True)
        config = os.path.join(folder, "session.conf")
        with open(config, "w") as f:
            f.write(_CONFIG.format(folder=folder))
        self._log = open(os.path.join(folder, "dbus-daemon.log"), "wb")
        self.process = spawn(
            ["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address=1",
             "--nopidfile", "--nosyslog"],
            stdout=subprocess.PIPE, stderr=self._log)
        line = self.process.stdout.readline().decode().strip()
        if not line:
            self.close()
            raise RuntimeError("dbus-daemon printed no address")
        self.address = line

    def close(self) -> None:
        kill_group(self.process.pid, self.process)
        self._log.close()


class NotificationRecorder:
    """Runs notifyd.py on the bus; reads back every call it recorded."""

    def __init__(self, bus_address: str, folder: str):
        self.log_path = os.path.join(folder, "notifications.jsonl")
        open(self.log_path, "w").close()
        self._err = open(os.path.join(folder, "notifyd.log"), "wb")
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "notifyd.py")
        self.process = spawn(
            [sys.executable, script, bus_address, self.log_path],
            stdout=subprocess.PIPE, stderr=self._err)
        line = self.process.stdout.readline().decode().strip()
        if line != "ready":
            self.close()
            raise RuntimeError("the notification recorder did not start (see notifyd.log)")

    def calls(self, method: str | None = None) -> list[dict]:
        records = read_jsonl(self.log_path)
        return [r for r in records if method is None or r["method"] == method]

    def notifications(self) -> list[dict]:
        return self.calls("Notify")

    def wait_notifications(self, count: int, timeout: float = 15.0) -> list[dict]:
        deadline = time.monotonic() + timeout
        while True:
            found = self.notifications()
            if len(found) >= count:
                return found
            if time.monotonic() > deadline:
                raise AssertionError(f"{count} notification(s) not shown within {timeout}s; "
                                     f"seen: {found}")
            time.sleep(0.1)

    def clear(self) -> None:
        open(self.log_path, "w").close()

    def close(self) -> None:
        kill_group(self.process.pid, self.process)
        self._err.close()
