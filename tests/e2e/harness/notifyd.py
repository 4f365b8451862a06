"""A recording org.freedesktop.Notifications service for the private session bus.

Run as a program: notifyd.py BUS_ADDRESS LOG_FILE. It prints "ready" once it owns the name, then
appends one JSON line per method call to LOG_FILE until it is terminated.
"""

import json
import signal
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" name="app_name" direction="in"/>
      <arg type="u" name="replaces_id" direction="in"/>
      <arg type="s" name="app_icon" direction="in"/>
      <arg type="s" name="summary" direction="in"/>
      <arg type="s" name="body" direction="in"/>
      <arg type="as" name="actions" direction="in"/>
      <arg type="a{sv}" name="hints" direction="in"/>
      <arg type="i" name="expire_timeout" direction="in"/>
      <arg type="u" name="id" direction="out"/>
    </method>
    <method name="GetCapabilities">
      <arg type="as" name="capabilities" direction="out"/>
    </method>
    <method name="GetServerInformation">
      <arg type="s" name="name" direction="out"/>
      <arg type="s" name="vendor" direction="out"/>
      <arg type="s" name="version" direction="out"/>
      <arg type="s" name="protocol_version" direction="out"/>
    </method>
    <method name="CloseNotification">
      <arg type="u" name="id" direction="in"/>
    </method>
    <signal name="NotificationClosed">
      <arg type="u" name="id"/>
      <arg type="u" name="reason"/>
    </signal>
    <signal name="ActionInvoked">
      <arg type="u" name="id"/>
      <arg type="s" name="action_key"/>
    </signal>
  </interface>
</node>
"""


def plain(value):
    """Hint values as JSON: bytes (image data) become their length."""
    if isinstance(value, (bytes, bytearray)):
        return {"bytes": len(value)}
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dict):
        return {k: plain(v) for k, v in value.items()}
    return value


def main() -> int:
    address, log_path = sys.argv[1], sys.argv[2]
    log = open(log_path, "a", buffering=1)
    next_id = [0]
    loop = GLib.MainLoop()

    def on_call(connection, sender, path, interface, method, params, invocation):
        record = {"method": method, "sender": sender}
        if method == "Notify":
            (app_name, replaces_id, app_icon, summary, body, actions, hints, expire) = params.unpack()
            next_id[0] += 1
            record.update(app_name=app_name, replaces_id=replaces_id, app_icon=app_icon,
                          summary=summary, body=body, actions=list(actions),
                          hints={k: plain(v) for k, v in hints.items()},
                          hint_types={k: hints_variant_type(params, k) for k in hints},
                          expire_timeout=expire, id=next_id[0])
            invocation.return_value(GLib.Variant("(u)", (next_id[0],)))
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body", "actions"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("ziru-e2e", "ziru", "1", "1.2")))
        elif method == "CloseNotification":
            record["id"] = params.unpack()[0]
            invocation.return_value(None)
        log.write(json.dumps(record) + "\n")

    def hints_variant_type(params, key):
        hints = params.get_child_value(6)
        value = hints.lookup_value(key, None)
        return value.get_type_string() if value is not None else None

    connection = Gio.DBusConnection.new_for_address_sync(
        address,
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    connection.register_object("/org/freedesktop/Notifications", node.interfaces[0], on_call,
                               None, None)

    def on_acquired(*_):
        print("ready", flush=True)

    def on_lost(*_):
        print("lost the name org.freedesktop.Notifications", file=sys.stderr, flush=True)
        loop.quit()

    Gio.bus_own_name_on_connection(connection, "org.freedesktop.Notifications",
                                   Gio.BusNameOwnerFlags.NONE, on_acquired, on_lost)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
