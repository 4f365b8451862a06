"""The e2e harness itself, proved with ordinary tools before any test trusts it with the program.

Every later test relies on these facts: the stand-in hosts resolve to the stand-in service and
its certificate is trusted by OpenSSL, GnuTLS (through GIO, as the web view's network stack) and
curl; requests and page reports are recorded; the download helpers send what they claim; GIO hands
the handled schemes to the recording handler; the notification recorder records; the X11 helpers
see, measure, resize and close windows; and a run leaves nothing behind.
"""

import os
import shutil
import struct
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import Response  # noqa: E402


def run(env, *command, timeout=30, check=True, **kwargs):
    done = subprocess.run(list(command), env=env, capture_output=True, timeout=timeout, **kwargs)
    if check and done.returncode != 0:
        raise AssertionError(f"{command[0]} failed ({done.returncode}): "
                             f"{done.stderr.decode(errors='replace')[-1500:]}")
    return done


def openssl_verifies_every_stand_in_host(env: harness.Env) -> None:
    for host in harness.SERVICE_HOSTS + harness.OTHER_HOSTS:
        done = run(None, "openssl", "s_client", "-connect", f"{host}:443", "-servername", host,
                   "-verify_return_error", "-verify_hostname", host, input=b"", check=False)
        out = done.stdout.decode(errors="replace")
        assert "Verify return code: 0 (ok)" in out, f"{host}: {out[-800:]}"


def gio_tls_client_trusts_the_test_ca(env: harness.Env) -> None:
    # GIO's TLS is glib-networking over GnuTLS, the stack the web view's network process uses.
    import gi
    gi.require_version("Gio", "2.0")
    from gi.repository import Gio

    env.service.page("b.ziru.example", "/gio", "<p>through GIO</p>")
    client = Gio.SocketClient.new()
    client.set_tls(True)
    connection = client.connect_to_host("b.ziru.example:443", 443, None)
    out = connection.get_output_stream()
    out.write_all(b"GET /gio HTTP/1.1\r\nHost: b.ziru.example\r\nUser-Agent: gio-probe\r\n"
                  b"Connection: close\r\n\r\n", None)
    data = b""
    stream = connection.get_input_stream()
    while True:
        chunk = stream.read_bytes(65536, None).get_data()
        if not chunk:
            break
        data += chunk
    connection.close(None)
    assert data.startswith(b"HTTP/1.1 200"), data[:200]
    assert data.endswith(b"<p>through GIO</p>"), data[-200:]
    seen = env.service.requests(host="b.ziru.example", path="/gio")
    assert [r.header("User-Agent") for r in seen] == ["gio-probe"], seen

    # A host name the certificate does not cover must fail the handshake.
    from harness.env import UNCOVERED_HOST
    client = Gio.SocketClient.new()
    client.set_tls(True)
    try:
        connection = client.connect_to_host(f"{UNCOVERED_HOST}:443", 443, None)
        connection.get_output_stream().write_all(b"GET / HTTP/1.1\r\n\r\n", None)
    except Exception as error:
        assert "certificate" in str(error).lower() or "tls" in str(error).lower(), error
    else:
        raise AssertionError("GIO accepted a certificate for a name it does not carry")


def requests_and_reports_are_recorded(env: harness.Env) -> None:
    env.service.page("a.ziru.example", "/hello", "<p>hello</p>")
    done = run(None, "curl", "-sS", "-A", "probe/1", "-H", "X-Extra: 1",
               "https://a.ziru.example/hello?q=1")
    assert done.stdout == b"<p>hello</p>", done.stdout
    [request] = env.service.requests(host="a.ziru.example")
    assert (request.method, request.path, request.route_path) == ("GET", "/hello?q=1", "/hello")
    assert request.header("user-agent") == "probe/1" and request.header("X-EXTRA") == "1"

    missing = run(None, "curl", "-s", "-o", "/dev/null", "-w", "%{http_code}",
                  "https://other.example/nothing-here")
    assert missing.stdout == b"404"

    run(None, "curl", "-sS", "-X", "POST", "--data-binary", '{"kind": "probe", "n": 7}',
        "https://www.ziru.example/__report")
    report = env.service.wait_report("probe", timeout=5)
    assert report["n"] == 7 and report["__host"] == "www.ziru.example", report
    try:
        env.service.wait_report("never", timeout=0.3)
    except AssertionError:
        pass
    else:
        raise AssertionError("wait_report returned a report that never came")


def download_helpers_send_what_they_claim(env: harness.Env) -> None:
    body = os.urandom(300_000)
    env.service.route("ziru.example", "/report.tar.gz",
                      Response.attachment(body, "report.tar.gz", "application/gzip"))
    env.service.route("ziru.example", "/blob", Response.unshowable(b"\x00\x01binary"))
    env.service.route("ziru.example", "/cut",
                      Response.truncated(body[:100_000], declared_length=len(body),
                                         filename="cut.bin"))
    folder = env.case_dir
    full = run(None, "curl", "-sS", "-D", "-", "-o", os.path.join(folder, "full"),
               "https://ziru.example/report.tar.gz").stdout.decode()
    assert 'content-disposition: attachment; filename="report.tar.gz"' in full.lower(), full
    assert open(os.path.join(folder, "full"), "rb").read() == body

    blob = run(None, "curl", "-sS", "-D", "-", "-o", "/dev/null", "https://ziru.example/blob")
    assert "content-type: application/x-ziru-e2e-binary" in blob.stdout.decode().lower()

    size = 5 * 1024 * 1024 + 123
    env.service.route("ziru.example", "/big.bin", Response.large_attachment(size, "big.bin"))
    run(None, "curl", "-sS", "-o", os.path.join(folder, "big"), "https://ziru.example/big.bin")
    with open(os.path.join(folder, "big"), "rb") as f:
        assert f.read() == harness.pattern_bytes(0, size), "streamed body differs from the pattern"

    cut = run(None, "curl", "-sS", "-o", os.path.join(folder, "cut"), "https://ziru.example/cut",
              check=False)
    assert cut.returncode == 18, f"curl should report a partial transfer, got {cut.returncode}"
    assert open(os.path.join(folder, "cut"), "rb").read() == body[:100_000]


def gio_hands_schemes_to_the_recording_handler(env: harness.Env) -> None:
    program_env = env.program_env()
    env.home.check_gio_defaults(program_env)
    urls = ["tel:+911234567890", "mailto:a@ziru.example?subject=Hi%20there#frag",
            "upi://pay?pa=x@y&am=1", "whatsapp://send?text=hi", "https://other.example/x?y=1#z",
            "http://other.example/plain"]
    for url in urls:
        run(program_env, "gio", "open", url)
    handled = env.home.wait_handled(len(urls))
    assert sorted(handled) == sorted(urls), handled


def notifications_are_recorded(env: harness.Env) -> None:
    import gi
    gi.require_version("Gio", "2.0")
    from gi.repository import Gio, GLib

    bus = Gio.DBusConnection.new_for_address_sync(
        env.bus.address,
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    hints = {"desktop-entry": GLib.Variant("s", "example.ziru.desktop"),
             "urgency": GLib.Variant("y", 1)}
    reply = bus.call_sync("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                          "org.freedesktop.Notifications", "Notify",
                          GLib.Variant("(susssasa{sv}i)", ("ZIRU", 0, "icon-name", "Download complete",
                                                           "a.txt is in your Downloads folder.",
                                                           [], hints, -1)),
                          GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 5000, None)
    assert reply.unpack()[0] >= 1
    [note] = env.notifications.wait_notifications(1, timeout=15)
    assert (note["app_name"], note["summary"], note["body"]) == (
        "ZIRU", "Download complete", "a.txt is in your Downloads folder."), note
    assert note["hints"] == {"desktop-entry": "example.ziru.desktop", "urgency": 1}, note
    assert note["hint_types"] == {"desktop-entry": "s", "urgency": "y"}, note
    bus.close_sync(None)


def x11_helpers_find_measure_resize_and_close(env: harness.Env) -> None:
    from Xlib import X, Xatom, display as xdisplay

    d = xdisplay.Display(env.xvfb.display)
    root = d.screen().root
    w = root.create_window(30, 40, 640, 480, 0, d.screen().root_depth,
                           event_mask=X.StructureNotifyMask)
    w.set_wm_name("ZIRU")
    w.change_property(d.intern_atom("_NET_WM_PID"), Xatom.CARDINAL, 32, [os.getpid()])
    w.set_wm_protocols([d.intern_atom("WM_DELETE_WINDOW")])
    w.set_wm_normal_hints(flags=16, min_width=320, min_height=200)
    w.map()
    d.sync()
    try:
        x11 = env.x11
        deadline = time.monotonic() + 15
        found = []
        while not found and time.monotonic() < deadline:
            found = x11.toplevels(pid=os.getpid())
            time.sleep(0.05)
        assert [(f.id, f.name) for f in found] == [(w.id, "ZIRU")], found
        assert x11.geometry(w.id) == harness.Geometry(30, 40, 640, 480), x11.geometry(w.id)
        app_env = env.program_env()
        from harness.x11 import xwininfo_geometry
        assert xwininfo_geometry(env.xvfb.display, w.id, app_env) == x11.geometry(w.id)
        assert x11.min_size(w.id) == (320, 200)
        run(app_env, "xdotool", "windowsize", str(w.id), "500", "400")
        run(app_env, "xdotool", "windowmove", str(w.id), "7", "9")
        d.sync()
        deadline = time.monotonic() + 15
        while x11.geometry(w.id) != harness.Geometry(7, 9, 500, 400) and time.monotonic() < deadline:
            time.sleep(0.05)
        assert x11.geometry(w.id) == harness.Geometry(7, 9, 500, 400), x11.geometry(w.id)

        x11.close_window(w.id)
        deadline = time.monotonic() + 15
        got = None
        while got is None and time.monotonic() < deadline:
            while d.pending_events():
                event = d.next_event()
                if event.type == X.ClientMessage:
                    got = event.data[1][0]
            time.sleep(0.02)
        assert got == d.intern_atom("WM_DELETE_WINDOW"), got

        shot = os.path.join(env.case_dir, "root.png")
        run(app_env, "import", "-window", "root", shot)
        with open(shot, "rb") as f:
            header = f.read(24)
        assert header[:8] == b"\x89PNG\r\n\x1a\n"
        assert struct.unpack(">II", header[16:24]) == (1920, 1080)
    finally:
        w.destroy()
        d.close()


def a_run_leaves_nothing_behind(env: harness.Env) -> None:
    marker = os.path.join(env.case_dir, "child-started")
    app = harness.App("/bin/sh", env.program_env(), env.x11, env.case_dir,
                      args=("-c", f"sleep 300 & touch {marker}; sleep 300"))
    with app:
        deadline = time.monotonic() + 15
        while not os.path.exists(marker) and time.monotonic() < deadline:
            time.sleep(0.05)
        assert app.group_alive()
    assert not app.group_alive(), "processes of the run are still alive after stop()"
    assert app.process.returncode is not None


if __name__ == "__main__":
    if shutil.which("curl") is None:
        print("SKIP: curl is not installed (scripts/install-deps)", flush=True)
        sys.exit(harness.SKIP)
    harness.main([
        openssl_verifies_every_stand_in_host,
        gio_tls_client_trusts_the_test_ca,
        requests_and_reports_are_recorded,
        download_helpers_send_what_they_claim,
        gio_hands_schemes_to_the_recording_handler,
        notifications_are_recorded,
        x11_helpers_find_measure_resize_and_close,
        a_run_leaves_nothing_behind,
    ], needs_binary=False)
