"""A recording org.kde.StatusNotifierWatcher for the private session bus, standing in for the
panel that shows tray icons.

Run as a program: sni_watcher.py BUS_ADDRESS LOG_FILE. It prints "ready" once it owns the name,
then appends one JSON line per registration, and per signal that a tray item or its menu emits,
until it is terminated. `Watcher` runs it from a test, and `Items` reads the items it found.
"""

import json
import os
import signal
import subprocess
import sys
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"

INTERFACE = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem">
      <arg type="s" name="service" direction="in"/>
    </method>
    <method name="RegisterStatusNotifierHost">
      <arg type="s" name="service" direction="in"/>
    </method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""


def connect(address: str) -> Gio.DBusConnection:
    return Gio.DBusConnection.new_for_address_sync(
        address,
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)


def main() -> int:
    address, log_path = sys.argv[1], sys.argv[2]
    log = open(log_path, "a", buffering=1)
    loop = GLib.MainLoop()
    items: list[str] = []
    connection = connect(address)

    def on_call(conn, sender, path, interface, method, params, invocation):
        service = params.unpack()[0]
        log.write(json.dumps({"method": method, "sender": sender, "service": service}) + "\n")
        if method == "RegisterStatusNotifierItem":
            items.append(service)
            conn.emit_signal(None, path, interface, "StatusNotifierItemRegistered",
                             GLib.Variant("(s)", (service,)))
        invocation.return_value(None)

    def on_get(conn, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", items)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    def on_signal(conn, sender, path, interface, member, params):
        log.write(json.dumps({"signal": member, "interface": interface, "sender": sender,
                              "path": path, "args": params.unpack()}) + "\n")

    for interface in (ITEM, MENU):
        connection.signal_subscribe(None, interface, None, None, None, Gio.DBusSignalFlags.NONE,
                                    on_signal)
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    connection.register_object("/StatusNotifierWatcher", node.interfaces[0], on_call, on_get,
                               None)

    def on_acquired(*_):
        print("ready", flush=True)

    def on_lost(*_):
        print(f"lost the name {WATCHER}", file=sys.stderr, flush=True)
        loop.quit()

    Gio.bus_own_name_on_connection(connection, WATCHER, Gio.BusNameOwnerFlags.NONE, on_acquired,
                                   on_lost)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()
    return 0


class Watcher:
    """Runs this file on the bus; reads back what it recorded. A context manager: it stops on
    exit, as a panel that goes away."""

    def __init__(self, bus_address: str, folder: str, name: str = "watcher"):
        from .procs import spawn
        self.log_path = os.path.join(folder, f"{name}.jsonl")
        open(self.log_path, "w").close()
        self._err = open(os.path.join(folder, f"{name}.log"), "wb")
        self.process = spawn([sys.executable, os.path.abspath(__file__), bus_address,
                              self.log_path], stdout=subprocess.PIPE, stderr=self._err)
        line = self.process.stdout.readline().decode().strip()
        if line != "ready":
            self.close()
            raise RuntimeError(f"the tray watcher did not start (see {name}.log)")

    def __enter__(self) -> "Watcher":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def records(self) -> list[dict]:
        from .records import read_jsonl
        return read_jsonl(self.log_path)

    def registrations(self) -> list[str]:
        return [r["service"] for r in self.records()
                if r.get("method") == "RegisterStatusNotifierItem"]

    def signals(self, member: str | None = None) -> list[dict]:
        return [r for r in self.records()
                if "signal" in r and (member is None or r["signal"] == member)]

    def wait(self, what, timeout: float = 15.0, describe: str = "the tray watcher's records"):
        """Polls what() until it gives something true; returns it."""
        deadline = time.monotonic() + timeout
        while True:
            found = what()
            if found:
                return found
            if time.monotonic() > deadline:
                raise AssertionError(f"{describe}: nothing within {timeout}s; "
                                     f"records: {self.records()}")
            time.sleep(0.1)

    def close(self) -> None:
        from .procs import kill_group
        kill_group(self.process.pid, self.process)
        self._err.close()


class Items:
    """Reads tray items and their menus over the bus, as a panel does."""

    def __init__(self, bus_address: str):
        self.connection = connect(bus_address)

    def call(self, name: str, path: str, interface: str, method: str,
             args: GLib.Variant | None = None, reply: str | None = None):
        result = self.connection.call_sync(
            name, path, interface, method, args,
            GLib.VariantType.new(reply) if reply else None, Gio.DBusCallFlags.NONE, 15000, None)
        return result.unpack() if result is not None else None

    def properties(self, name: str) -> dict:
        return self.call(name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
                         GLib.Variant("(s)", (ITEM,)), "(a{sv})")[0]

    def item(self, name: str, method: str, *args: int) -> None:
        self.call(name, "/StatusNotifierItem", ITEM, method, GLib.Variant("(ii)", args))

    def menu_path(self, name: str) -> str:
        return self.properties(name)["Menu"]

    def layout(self, name: str) -> tuple[int, tuple]:
        """The menu's revision and its whole tree: (id, properties, [children])."""
        return self.call(name, self.menu_path(name), MENU, "GetLayout",
                         GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")

    def click_menu_item(self, name: str, item_id: int) -> None:
        self.call(name, self.menu_path(name), MENU, "Event",
                  GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("s", ""), 0)))

    def has_owner(self, name: str) -> bool:
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "NameHasOwner", GLib.Variant("(s)", (name,)), "(b)")[0]

    def close(self) -> None:
        self.connection.close_sync(None)


if __name__ == "__main__":
    sys.exit(main())
