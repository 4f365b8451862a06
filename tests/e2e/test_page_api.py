"""The page-side API in real pages: the global API object and its namespaces, the standard
Notification mapped onto native notifications, and link clicks sent to the system's handler.

The recording handler is the system default for http:, https: and mailto:, so a link click that
reached the system from a page that may not ask for it would be seen; a click that became a
new-window request instead would show as a second window.
"""

import json
import os
import struct
import sys
import time
import zlib

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import document  # noqa: E402
from harness.launcher import LauncherSignals  # noqa: E402

# Each call's outcome as plain data: {ok, value} or {ok: false, message}.
SETTLE_JS = """
function settle(name, promise) {
  return promise.then(function (v) { return {name: name, ok: true, value: v}; },
                      function (e) { return {name: name, ok: false, message: e && e.message}; });
}
"""

API_JS = """
var api = window.__SHELL__;
var shape = {
  namespaces: api ? Object.keys(api) : null,
  readOnly: api ? !Object.getOwnPropertyDescriptor(api, 'notification').writable : null,
  permission: Notification.permission,
  flags: api ? api.windowState.StateFlags : null,
};
new Notification('t', {body: 'b'});
Promise.all([
  settle('name', api.app.name()),
  settle('focused', api.window.isFocused()),
  settle('joined', api.path.join({paths: ['/a', '../b']})),
  settle('requested', Notification.requestPermission()),
  settle('state', api.windowState.filename()),
]).then(function (results) {
  shape.results = results;
  report('api', shape);
  // The barrier: a notification sent once every call above has its answer.
  return api.notification.sendNotification({title: 'last', body: 'barrier'});
});
"""

# Clicks a new link; answers whether something cancelled the click.
CLICK_JS = """
function clickLink(href, target, ctrlKey) {
  var a = document.createElement('a');
  a.href = href;
  if (target) a.target = target;
  a.textContent = href;
  document.body.appendChild(a);
  var event = new MouseEvent('click', {bubbles: true, cancelable: true, composed: true, button: 0,
                                       ctrlKey: !!ctrlKey});
  return !a.dispatchEvent(event);
}
"""

# A link inside a component's open shadow root: the click's target is the span within it.
SHADOW_JS = """
function clickShadowLink(href) {
  var host = document.createElement('div');
  document.body.appendChild(host);
  var root = host.attachShadow({mode: 'open'});
  root.innerHTML = '<a target="_blank" href="' + href + '"><span>inside</span></a>';
  var event = new MouseEvent('click', {bubbles: true, cancelable: true, composed: true, button: 0});
  return !root.querySelector('span').dispatchEvent(event);
}
// The page cancels the click itself: the link-click script leaves it alone.
function clickCancelledLink(href) {
  var a = document.createElement('a');
  a.href = href;
  a.target = '_blank';
  a.addEventListener('click', function (e) { e.preventDefault(); });
  document.body.appendChild(a);
  return !a.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true, button: 0}));
}
"""

CLICKS_JS = CLICK_JS + SHADOW_JS + """
// A "_blank" link, a link clicked with Ctrl held, and one that asks for neither and stays in
// the page (a fragment, so that the page stays too).
report('clicked', {cancelled: [clickLink('https://ziru.example/x', '_blank'),
                               clickLink('mailto:someone@ziru.example', '', true),
                               clickLink('#here', ''),
                               clickShadowLink('https://ziru.example/shadow'),
                               clickCancelledLink('https://ziru.example/cancelled')]});
"""


def outcomes(report: dict) -> dict:
    return {r["name"]: r for r in report["results"]}


def the_api_and_notifications_reach_the_desktop(env: harness.Env) -> None:
    env.service.page("ziru.example", "/", document(first_script=SETTLE_JS,
                                                   body=f"<script>{API_JS}</script>"))
    with env.launch() as app:
        app.wait_window()
        shape = env.service.wait_report("api")
        assert shape["namespaces"] == [
            "app", "core", "dpi", "event", "image", "menu", "mocks", "path", "tray", "webview",
            "webviewWindow", "window", "notification", "opener", "windowState"], shape
        assert shape["readOnly"] is True and shape["permission"] == "granted", shape
        assert shape["flags"] == {"SIZE": 1, "POSITION": 2, "MAXIMIZED": 4, "VISIBLE": 8,
                                  "DECORATIONS": 16, "FULLSCREEN": 32, "ALL": 63}, shape
        results = outcomes(shape)
        assert results["name"] == {"name": "name", "ok": True, "value": "ZIRU"}, results
        assert results["focused"]["ok"] and isinstance(results["focused"]["value"], bool), results
        assert results["joined"]["value"] == "/b", results
        assert results["requested"]["value"] == "granted", results
        # The window-state facility's commands are not granted to pages.
        assert results["state"] == {
            "name": "state", "ok": False,
            "message": "Command @window-state/get_state_filename not allowed by ACL"}, results

        # Exactly one for the Notification the page made, then the page's barrier.
        env.notifications.wait_notifications(2)
        shown = env.notifications.notifications()
        assert [(n["summary"], n["body"]) for n in shown] == [("t", "b"), ("last", "barrier")], \
            shown


def service_link_clicks_go_to_the_system(env: harness.Env) -> None:
    env.service.page("ziru.example", "/", document(body=f"<script>{CLICKS_JS}</script>"))
    with env.launch() as app:
        wid = app.wait_window()
        assert env.service.wait_report("clicked")["cancelled"] == [True, True, False, True, True]
        urls = env.home.wait_handled(3)
        assert sorted(urls) == ["https://ziru.example/shadow", "https://ziru.example/x",
                                "mailto:someone@ziru.example"], urls
        time.sleep(1.0)
        assert len(env.home.handled_urls()) == 3, env.home.handled_urls()
        assert [w.id for w in app.windows()] == [wid]
        assert env.service.requests("ziru.example", "/x") == []


def other_sites_link_clicks_do_nothing(env: harness.Env) -> None:
    env.service.page("ziru.example", "/", document(
        body="<script>location.href = 'https://other.example/links';</script>"))
    env.service.page("other.example", "/links", document(body=f"<script>{CLICKS_JS}</script>"))
    with env.launch() as app:
        wid = app.wait_window()
        # Cancelled by the link-click script all the same; the native side refuses to open it.
        clicked = env.service.wait_report("clicked")
        assert clicked["__host"] == "other.example", clicked
        assert clicked["cancelled"] == [True, True, False, True, True], clicked
        time.sleep(1.5)
        assert env.home.handled_urls() == [], env.home.handled_urls()
        assert [w.id for w in app.windows()] == [wid]
        assert env.service.requests("ziru.example", "/x") == []


BADGE_JS = """
var api = window.__SHELL__;
api.window.setBadgeCount({count: 7})
  .then(function () { return api.window.setBadgeCount({count: null}); })
  .then(function () { report('badged', {ok: true}); },
        function (e) { report('badged', {ok: false, message: e.message}); });
"""


QUERIES_JS = """
var api = window.__SHELL__;
var heard = new Promise(function (resolve) {
  api.event.listen('mail:new', function (e) { resolve({name: 'event', ok: true, value: e}); })
    .then(function () { return api.event.emit('mail:new', {n: 1}); });
});
Promise.all([
  settle('inner', api.window.innerSize()),
  settle('outer', api.window.outerSize()),
  settle('closable', api.window.isClosable()),
  settle('enabled', api.window.isEnabled()),
  settle('theme', api.window.theme()),
  settle('windows', api.window.allWindows()),
  settle('monitors', api.window.availableMonitors()),
  settle('current', api.window.currentMonitor()),
  settle('cursor', api.window.cursorPosition()),
  settle('webviews', api.webview.allWebviews()),
  settle('webviewSize', api.webview.size()),
  settle('home', api.path.resolveDirectory({directory: 'home'})),
  settle('download', api.path.resolveDirectory({directory: 'download', path: 'x'})),
  heard,
]).then(function (results) { report('queries', {results: results}); });
"""


def the_window_queries_and_events_answer_from_the_desktop(env: harness.Env) -> None:
    env.service.page("ziru.example", "/", document(first_script=SETTLE_JS,
                                                   body=f"<script>{QUERIES_JS}</script>"))
    with env.launch() as app:
        app.wait_window()
        results = outcomes(env.service.wait_report("queries"))
        assert all(r["ok"] for r in results.values()), results
        value = {name: r["value"] for name, r in results.items()}
        inner, outer, view = value["inner"], value["outer"], value["webviewSize"]
        # The web view fills the width under the menu bar; the frame adds nothing or something.
        assert view["width"] == inner["width"] and 0 < view["height"] < inner["height"], value
        assert outer["width"] >= inner["width"] and outer["height"] >= inner["height"], value
        assert value["closable"] is True and value["enabled"] is True, value
        assert value["theme"] == "light", value
        assert value["windows"] == ["main"], value
        assert value["webviews"] == [{"label": "main", "windowLabel": "main"}], value
        screen = {"name": None, "position": {"x": 0, "y": 0},
                  "size": {"width": 1920, "height": 1080},
                  "workArea": {"position": {"x": 0, "y": 0},
                               "size": {"width": 1920, "height": 1080}},
                  "scaleFactor": 1.0}
        assert value["monitors"] == [screen] and value["current"] == screen, value
        assert set(value["cursor"]) == {"x", "y"}, value
        assert value["home"] == env.home.home, value
        assert value["download"] == os.path.join(env.home.downloads, "x"), value
        event = value["event"]
        assert event["event"] == "mail:new" and event["payload"] == {"n": 1}, event
        assert isinstance(event["id"], int), event


def the_badge_count_reaches_the_launcher(env: harness.Env) -> None:
    env.service.page("ziru.example", "/", document(body=f"<script>{BADGE_JS}</script>"))
    with LauncherSignals(env.bus.address, env.case_dir) as launcher:
        with env.launch() as app:
            app.wait_window()
            assert env.service.wait_report("badged")["ok"] is True
            launcher.wait_updates(2)
        updates = launcher.updates()
    assert len(updates) == 2, updates
    uri = 'string "application://example.ziru.desktop.desktop"'
    assert uri in updates[0] and uri in updates[1], updates
    assert 'string "count" variant int64 7' in updates[0], updates
    assert 'string "count-visible" variant boolean true' in updates[0], updates
    assert 'string "count-visible" variant boolean false' in updates[1], updates


def png(width: int, height: int, rgb_rows: list[bytes]) -> bytes:
    """An 8-bit RGB PNG (no alpha channel) of the given rows."""
    def chunk(kind: bytes, data: bytes) -> bytes:
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    raw = b"".join(b"\x00" + row for row in rgb_rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))


IMAGE_JS = """
var image = window.__SHELL__.image;
function readBack(name, made) {
  return made.then(function (rid) {
    return Promise.all([image.size({rid: rid}), image.rgba({rid: rid}),
                        window.__SHELL__.core.invoke('@resources/close', {rid: rid})]);
  }).then(function (v) { return {name: name, ok: true, value: v}; },
          function (e) { return {name: name, ok: false, message: e && e.message}; });
}
Promise.all([
  readBack('array', image.fromBytes({bytes: Array.from(PNG)})),
  readBack('typed', image.fromBytes({bytes: new Uint8Array(PNG)})),
  readBack('path', image.fromPath({path: PNG_PATH})),
  readBack('garbage', image.fromBytes({bytes: [1, 2, 3, 4, 5, 6, 7, 8]})),
]).then(function (results) { report('images', {results: results}); });
"""


def images_are_decoded_by_the_desktop(env: harness.Env) -> None:
    # Red then blue, with no alpha channel: the decoder makes them opaque.
    encoded = png(2, 1, [bytes([255, 0, 0, 0, 0, 255])])
    path = os.path.join(env.case_dir, "two.png")
    with open(path, "wb") as out:
        out.write(encoded)
    script = f"var PNG = {list(encoded)}; var PNG_PATH = {json.dumps(path)};" + IMAGE_JS
    env.service.page("ziru.example", "/", document(body=f"<script>{script}</script>"))
    with env.launch() as app:
        app.wait_window()
        results = outcomes(env.service.wait_report("images"))
    expected = [{"width": 2, "height": 1}, [255, 0, 0, 255, 0, 0, 255, 255], None]
    for name in ("array", "typed", "path"):
        assert results[name] == {"name": name, "ok": True, "value": expected}, results
    assert results["garbage"]["ok"] is False, results
    assert results["garbage"]["message"].startswith("failed to decode image: "), results


# A menu bar of the page's own: a Save item with a shortcut, and a check item, in a "Page" menu.
PAGE_MENU_JS = """
var menu = window.__SHELL__.menu;
var check = null;
var handler = window.__SHELL__.core.transformCallback(function (id) {
  menu.isChecked({rid: check[0], kind: 'Check'}).then(function (checked) {
    report('activated', {id: id, checked: checked});
  });
});
function item(kind, options) {
  return menu.new({kind: kind, options: options, handler: handler})
      .then(function (made) { return [made[0], kind]; });
}
Promise.all([
  item('MenuItem', {id: 'page-save', text: 'Save', accelerator: 'CmdOrCtrl+Shift+K'}),
  item('Check', {id: 'page-wrap', text: 'Wrap', accelerator: 'CmdOrCtrl+Shift+J'}),
]).then(function (items) {
  check = items[1];
  return item('Submenu', {text: 'Page', items: items});
}).then(function (submenu) {
  return item('Menu', {items: [submenu]});
}).then(function (bar) {
  return menu.setAsWindowMenu({rid: bar[0], kind: 'Menu'});
}).then(function (previous) { report('menu', {ok: true, previous: previous}); },
        function (e) { report('menu', {ok: false, message: e && e.message}); });
"""


def a_page_menu_shortcut_reaches_the_page(env: harness.Env) -> None:
    env.service.page("ziru.example", "/", document(body=f"<script>{PAGE_MENU_JS}</script>"))
    with env.launch() as app:
        wid = app.wait_window()
        made = env.service.wait_report("menu")
        assert made["ok"] is True and made["previous"] is None, made
        app.settle(wid)
        # The window's new bar and its shortcuts are in place before the window takes the
        # press: the page had its answer first.
        app.key(wid, "ctrl+shift+k")
        saved = env.service.wait_report("activated")
        assert (saved["id"], saved["checked"]) == ("page-save", False), saved
        # A check item has flipped its mark by the time its page hears of it.
        app.key(wid, "ctrl+shift+j")
        wrapped = env.service.wait_reports(
            "activated", 1, where=lambda r: r["id"] == "page-wrap")[0]
        assert wrapped["checked"] is True, wrapped
        # The program's shortcuts belong to the application menu, which this window no longer
        # shows: Ctrl+Q does not quit.
        app.key(wid, "ctrl+q")
        # The barrier: a key pressed after Ctrl+Q still reaches the page, so Ctrl+Q ended nothing.
        app.key(wid, "ctrl+shift+k")
        env.service.wait_reports("activated", 2, where=lambda r: r["id"] == "page-save")
        assert app.alive()
        app.screenshot(os.path.join(env.case_dir, "page-menu.png"))


if __name__ == "__main__":
    harness.main([
        the_api_and_notifications_reach_the_desktop,
        service_link_clicks_go_to_the_system,
        other_sites_link_clicks_do_nothing,
        the_badge_count_reaches_the_launcher,
        the_window_queries_and_events_answer_from_the_desktop,
        images_are_decoded_by_the_desktop,
        a_page_menu_shortcut_reaches_the_page,
    ])
