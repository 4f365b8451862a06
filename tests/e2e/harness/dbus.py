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


def wait_name_released(bus_address: str, name: str, pid: int, timeout: float = 10.0) -> None:
    """Waits until process `pid`, which has ended, no longer owns `name` on the bus. The bus frees
    an ended program's names when it notices the closed connection, a moment after the process
    is gone; a launch in that moment would find the program's single-instance name still taken."""
    # Imported here: without python3-gi the runner skips the tests rather than failing to import.
    import gi
    gi.require_version("Gio", "2.0")
    from gi.repository import Gio, GLib

    flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
             | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    bus = Gio.DBusConnection.new_for_address_sync(bus_address, flags, None, None)

    def ask(method: str, argument: str, reply: str):
        return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", method, GLib.Variant("(s)", (argument,)),
                             GLib.VariantType(reply), Gio.DBusCallFlags.NONE, -1, None).unpack()[0]

    try:
        deadline = time.monotonic() + timeout
        while True:
            try:
                if ask("GetConnectionUnixProcessID", ask("GetNameOwner", name, "(s)"), "(u)") != pid:
                    return
            except GLib.Error:  # no owner, or the owner left between the two questions
                return
            if time.monotonic() > deadline:
                raise AssertionError(f"{name} is still owned on the session bus {timeout}s after "
                                     f"its program ended")
            time.sleep(0.02)
    finally:
        bus.close_sync(None)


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
