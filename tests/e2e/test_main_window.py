"""The main window as a user and the service see it: user agent, page global, title, size.

The stand-in service's home page and its frames report what their first script saw; the service
records every request the program made.
"""

import os
import sys
import threading
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import Response, document  # noqa: E402

USER_AGENT = ("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 "
              "(KHTML, like Gecko) Version/18.0 Safari/605.1.15 ZIRUDesktop/0.2.0")
HOME_HOST = "ziru.example"

# What the first script of a document sees of the page global, and what becomes of it when the
# page tries to change it, in sloppy and in strict code.
PROBE_GLOBAL = """
var __seen = (function () {
  var g = window.__ZIRU_DESKTOP__;
  var r = {type: typeof g, ua: navigator.userAgent};
  if (g === undefined || g === null) return r;
  r.frozen = Object.isFrozen(g);
  r.names = Object.getOwnPropertyNames(g);
  r.version = g.version;
  r.platform = g.platform;
  r.plain_object = Object.getPrototypeOf(g) === Object.prototype;
  g.version = '9.9.9';
  g.added = 1;
  try { delete g.platform; } catch (e) {}
  try { (function () { 'use strict'; g.version = '9.9.9'; })(); r.strict_assign = 'no error'; }
  catch (e) { r.strict_assign = e.name; }
  try { (function () { 'use strict'; g.added = 1; })(); r.strict_add = 'no error'; }
  catch (e) { r.strict_add = e.name; }
  r.after = {same_object: window.__ZIRU_DESKTOP__ === g, version: g.version,
             platform: g.platform, names: Object.getOwnPropertyNames(g)};
  return r;
})();
report('global', __seen);
"""

# The page can still put something else in the property's place.
PROBE_REPLACE = """
window.__ZIRU_DESKTOP__ = 42;
report('replaced', {value: window.__ZIRU_DESKTOP__});
"""

FRAME_PAGE = document(first_script=PROBE_GLOBAL, title="Frame")


def home_page() -> str:
    body = (
        '<iframe id="same" src="/frame"></iframe>'
        '<iframe id="sub" src="https://a.ziru.example/frame"></iframe>'
        f"<script>{PROBE_REPLACE}"
        "window.addEventListener('load', function () {"
        "  document.title = 'Set by the page';"
        "  report('title-set', {title: document.title}).then(function () {"
        "    return fetch('/next');"
        "  }).then(function (r) { return r.text(); }).then(function (url) {"
        "    if (url) location.href = url;"
        "  });"
        "});</script>")
    return document(body=body, first_script=PROBE_GLOBAL, title="Home of the stand-in")


class Gate:
    """A route that answers only once the test opens it (the page long-polls it)."""

    def __init__(self, answer: str):
        self._open = threading.Event()
        self._answer = answer

    def open(self) -> None:
        self._open.set()

    def __call__(self, request) -> Response:
        self._open.wait(timeout=30)
        return Response.text(self._answer if self._open.is_set() else "")


def check_global(report: dict, where: str) -> None:
    assert report["type"] == "object", f"{where}: page global is {report['type']}"
    assert (report["version"], report["platform"]) == ("0.2.0", "macos"), f"{where}: {report}"
    assert report["frozen"] is True, f"{where}: not frozen: {report}"
    assert sorted(report["names"]) == ["platform", "version"], f"{where}: {report}"
    assert report["plain_object"] is True, f"{where}: {report}"
    assert (report["strict_assign"], report["strict_add"]) == ("TypeError", "TypeError"), \
        f"{where}: strict-mode changes did not throw: {report}"
    assert report["after"] == {"same_object": True, "version": "0.2.0", "platform": "macos",
                               "names": ["version", "platform"]}, f"{where}: changed: {report}"


def user_agent_page_global_and_title(env: harness.Env) -> None:
    service = env.service
    gate = Gate("https://other.example/probe")
    service.page(HOME_HOST, "/", home_page())
    service.page(HOME_HOST, "/frame", FRAME_PAGE)
    service.page("a.ziru.example", "/frame", FRAME_PAGE)
    service.route(HOME_HOST, "/next", gate)
    service.page("other.example", "/probe", document(first_script=PROBE_GLOBAL, title="Other"))

    with env.launch() as app:
        wid = app.wait_window()

        main = service.wait_report("global", where=lambda r: r["frame"] == "main")
        assert main["href"] == "https://ziru.example/", main
        check_global(main, "main frame of the home page")
        assert main["ua"] == USER_AGENT, f"navigator.userAgent: {main['ua']!r}"
        replaced = service.wait_report("replaced")
        assert replaced["value"] == 42, replaced

        frames = service.wait_reports("global", 2, where=lambda r: r["frame"] == "sub")
        assert sorted(f["href"] for f in frames) == ["https://a.ziru.example/frame",
                                                     "https://ziru.example/frame"], frames
        for frame in frames:
            assert frame["type"] == "undefined", f"page global inside {frame['href']}: {frame}"
            assert frame["ua"] == USER_AGENT, frame

        title_set = service.wait_report("title-set")
        assert title_set["title"] == "Set by the page", title_set
        deadline = time.monotonic() + 1.0
        while time.monotonic() < deadline:  # the title must not follow the page, even later
            names = app.x11.names(wid)
            assert names == {"_NET_WM_NAME": "ZIRU", "WM_NAME": "ZIRU"}, names
            time.sleep(0.1)

        # A main-frame document of a site that is not the service gets the page global too.
        gate.open()
        other = service.wait_report("global", where=lambda r: r["__host"] == "other.example")
        check_global(other, "main frame of other.example")
        assert other["ua"] == USER_AGENT, other
        assert app.title(wid) == "ZIRU"

        requests = service.requests(include_reports=True)
        hosts = {r.host for r in requests}
        assert {"ziru.example", "a.ziru.example", "other.example"} <= hosts, hosts
        for request in requests:
            agents = request.header_values("User-Agent")
            assert agents == [USER_AGENT], \
                f"{request.method} https://{request.host}{request.path} sent User-Agent {agents}"
        assert len(USER_AGENT) == 135


def first_launch_size_and_minimum(env: harness.Env) -> None:
    env.service.page(HOME_HOST, "/", document(
        body="<p>home</p><script>window.addEventListener('load', function () {"
             "report('viewport', {width: innerWidth, height: innerHeight, "
             "ratio: devicePixelRatio}); });</script>"))
    with env.launch() as app:
        wid = app.wait_window()
        size = app.wait_geometry(wid, lambda g: g.size == (1360, 860)).size
        assert size == (1360, 860), f"first launch content area {size}"
        viewport = env.service.wait_report("viewport")
        # The menu bar shares the window's area with the web view here (no global menu bar).
        print(f"web view viewport: {viewport['width']} x {viewport['height']} "
              f"at ratio {viewport['ratio']}")
        assert viewport["width"] == 1360 and viewport["height"] <= 860, viewport
        assert app.xwininfo(wid).size == (1360, 860), app.xwininfo(wid)
        assert [w.id for w in app.windows()] == [wid], app.windows()

        # What a window manager would enforce on the user's resizing.
        assert app.min_size(wid) == (960, 600), f"WM_NORMAL_HINTS minimum: {app.min_size(wid)}"

        # Without a window manager nothing stands between xdotool and the X server, so the
        # program itself must refuse the smaller size. X takes the size at once and the program
        # answers when it gets to the configure event, which a loaded machine can put off past
        # a quiet spell of settle(): wait for the answer, then see that it stays.
        app.resize(wid, 500, 400)
        app.wait_geometry(wid, lambda g: g.width >= 960 and g.height >= 600)
        after = app.settle(wid, quiet=0.7)
        print(f"after asking for 500 x 400 without a window manager: {after.size}")
        assert after.width >= 960 and after.height >= 600, f"shrunk to {after.size}"

        # A size above the minimum is taken as asked.
        app.resize(wid, 1000, 700)
        allowed = app.wait_geometry(wid, lambda g: g.size == (1000, 700))
        assert allowed.size == (1000, 700), allowed


if __name__ == "__main__":
    harness.main([
        user_agent_page_global_and_title,
        first_launch_size_and_minimum,
    ])
