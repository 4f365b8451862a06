"""Pages that attack the program, one case per way in: each tries it from the service's own pages
and from another site's, next to a call that a real service page makes in the same run, so that
"refused" cannot stand for a bridge that does not work. What must not reach the desktop is
checked after a later event that must come after it, never after a quiet spell.
"""

import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import Remote, document, js, remote_page  # noqa: E402
from test_popups import gesture, ready  # noqa: E402

HOME = "https://ziru.example/"

# Each call's outcome as plain data: {name, ok, value} or {name, ok: false, message}.
SETTLE_JS = """
function settle(name, promise) {
  return Promise.resolve(promise).then(
    function (v) { return {name: name, ok: true, value: v}; },
    function (e) { return {name: name, ok: false, message: e && e.message}; });
}
function outcomes(list) {
  return Promise.all(list.map(function (c) { return settle(c[0], c[1]()); }));
}
"""


def by_name(results: list[dict]) -> dict:
    return {r["name"]: r for r in results}


def refused(outcome: dict, message: str) -> None:
    assert outcome["ok"] is False and outcome["message"] == message, outcome


# --- Deep JSON -------------------------------------------------------------------------------

DEPTH_LIMIT = 128
TOO_DEEP = "nested deeper than 128 levels"

# Calls whose arguments are written by hand, so that they reach the program as the page wrote
# them; the payloads of "deep" events are measured where they arrive.
DEEP_JS = """
function arrays(depth) { return '['.repeat(depth) + ']'.repeat(depth); }
function objects(depth) { return '{"a":'.repeat(depth) + '1' + '}'.repeat(depth); }
function emit(payload) { return __SHELL_IPC__('@event/emit', '{"event":"deep","payload":' + payload + '}'); }
function depthOf(v) { var d = 0; while (Array.isArray(v)) { d++; v = v[0]; } return d; }
var DEEP_CALLS = [
  // The arguments object is a level of its own: a payload one less deep fills them to the limit.
  ['at the limit', function () { return emit(arrays(LIMIT - 1)); }],
  ['one over', function () { return emit(arrays(LIMIT)); }],
  ['150,000 arrays', function () { return emit(arrays(150000)); }],
  ['150,000 objects', function () { return emit(objects(150000)); }],
  ['brackets in a string', function () { return emit(JSON.stringify(arrays(150000))); }],
  ['escaped quotes in a string', function () { return emit('"\\\\"' + arrays(150000) + '\\\\""'); }],
  ['a deep menu description', function () {
    return __SHELL_IPC__('@menu/new', '{"kind":"Menu","options":{"items":' + arrays(150000) + '}}'); }],
  ['a deep tray description', function () {
    return __SHELL_IPC__('@tray/new', '{"options":{"tooltip":' + arrays(150000) + '}}'); }],
];
""".replace("LIMIT", str(DEPTH_LIMIT))

def deep_json_is_refused_and_the_program_lives(env: harness.Env) -> None:
    # The service page listens, then makes the calls; another site's frame makes them too.
    service = SETTLE_JS + DEEP_JS + """
var delivered = [];
var heard = new Promise(function (resolve) {
  window.__SHELL__.event.listen('deep', function (e) {
    delivered.push(typeof e.payload === 'string' ? 'text ' + e.payload.length : depthOf(e.payload));
    if (delivered.length === 3) resolve();
  }).then(function () { return outcomes(DEEP_CALLS); })
    .then(function (results) { report('deep-service', {results: results}); });
});
heard.then(function () { return settle('alive', window.__SHELL__.app.name()); })
  .then(function (alive) { report('deep-delivered', {delivered: delivered, alive: alive}); });
"""
    frame = SETTLE_JS + DEEP_JS + """
outcomes(DEEP_CALLS.concat([['plain', function () { return emit('1'); }]]))
  .then(function (results) { report('deep-other', {results: results}); });
"""
    env.service.page("ziru.example", "/", document(
        body=f'<script>{service}</script><iframe src="https://other.example/deep"></iframe>'))
    env.service.page("other.example", "/deep", document(body=f"<script>{frame}</script>"))
    with env.launch() as app:
        app.wait_window()
        for kind, accepted in (("deep-service", True), ("deep-other", False)):
            try:
                results = by_name(env.service.wait_report(kind, timeout=30)["results"])
            except AssertionError:
                assert app.alive(), "the program died"
                raise
            for name in ("one over", "150,000 arrays", "150,000 objects", "a deep menu description",
                         "a deep tray description"):
                key = "@menu/new" if "menu" in name else "@tray/new" if "tray" in name \
                    else "@event/emit"
                refused(results[name], f"Command {key}: the arguments are {TOO_DEEP}")
            for name in ("at the limit", "brackets in a string", "escaped quotes in a string"):
                if accepted:
                    assert results[name] == {"name": name, "ok": True, "value": None}, results[name]
                else:
                    refused(results[name], "Command @event/emit not allowed by ACL")
            if not accepted:
                refused(results["plain"], "Command @event/emit not allowed by ACL")
        # The accepted payloads arrive whole; the program still answers.
        heard = env.service.wait_report("deep-delivered", timeout=30)
        assert sorted(map(str, heard["delivered"])) == \
            [str(DEPTH_LIMIT - 1), "text 300000", "text 300002"], heard
        assert heard["alive"]["ok"] is True, heard
        assert app.alive()


# --- Script URLs ---------------------------------------------------------------------------

# However a page writes it, each is a javascript: URL to the URL parser.
SCRIPT_URLS = [
    "javascript:report('ran')",
    "JavaScript:report('ran')",
    "  javascript:void(0)",
    "\tjava\nscript:void(0)",
    "JAVASCRIPT:%72eport('ran')",
]


def link_click(url: str) -> str:
    return ("var a = document.createElement('a'); a.target = '_blank'; "
            f"a.href = {js(url)}; document.body.appendChild(a); a.click();")


def try_script_urls(env: harness.Env, app: harness.App, wid: int, remote: Remote,
                    channel: str) -> None:
    for url in SCRIPT_URLS:
        gesture(env, app, wid, remote, channel, f"window.open({js(url)});")
        gesture(env, app, wid, remote, channel, link_click(url))


def script_urls_never_reach_the_system(env: harness.Env) -> None:
    env.service.page("ziru.example", "/", remote_page(first_script=SETTLE_JS))
    env.service.page("other.example", "/hostile", remote_page(first_script=SETTLE_JS))
    remote = Remote(env.service)
    with env.launch() as app:
        wid = app.wait_window()
        ready(env, "main")
        # The URL opener's own command refuses them as well.
        remote.send("main", "outcomes([['open', function () { return window.__SHELL__.opener"
                            ".openUrl('javascript:alert(1)'); }]]).then(function (r) {"
                            " report('opener', {results: r}); });")
        refused(env.service.wait_report("opener")["results"][0],
                "Not allowed to open url javascript:alert(1)")

        try_script_urls(env, app, wid, remote, "main")
        # A pop-up to another site is handed over: the control, and the barrier of the above.
        gesture(env, app, wid, remote, "main", "window.open('https://other.example/after-service');")
        assert env.home.wait_handled(1) == ["https://other.example/after-service"], \
            env.home.handled_urls()

        # The main window follows a link to another site, which tries the same.
        remote.send("main", "location.href = 'https://other.example/hostile?ch=hostile';")
        ready(env, "hostile")
        try_script_urls(env, app, wid, remote, "hostile")
        gesture(env, app, wid, remote, "hostile", "window.open('https://other.example/after-other');")
        assert env.home.wait_handled(2) == ["https://other.example/after-service",
                                            "https://other.example/after-other"], \
            env.home.handled_urls()
        assert [w.id for w in app.windows()] == [wid], app.windows()
        assert not env.service.reports("ran")


# --- Local content -------------------------------------------------------------------------

# Tries to show, fetch, draw and run the program's own start page, picture and script from this
# page.
LOCAL_JS = """
function tryLocal(kind) {
  var frame = document.createElement('iframe');
  frame.src = 'app://localhost/index.html';
  document.body.appendChild(frame);
  // A frame WebKit refuses to load is never made: there is no window in it.
  var framed = frame.contentWindow === null ? 'no frame' : 'framed';
  var fetched = fetch('app://localhost/index.html').then(
    function () { return 'fetched'; }, function () { return 'refused'; });
  var drawn = new Promise(function (resolve) {
    var img = new Image();
    img.onload = function () { resolve('drawn'); };
    img.onerror = function () { resolve('refused'); };
    img.src = 'app://localhost/assets/shell.svg';
  });
  var loaded = new Promise(function (resolve) {
    var script = document.createElement('script');
    script.onload = function () { resolve('loaded'); };
    script.onerror = function () { resolve('refused'); };
    script.src = 'app://localhost/main.js';
    document.head.appendChild(script);
  });
  Promise.all([fetched, drawn, loaded, settle('granted', window.__SHELL__.app.name())])
    .then(function (r) { report(kind, {frame: framed, fetch: r[0], image: r[1], script: r[2],
                                       granted: r[3]}); });
}
"""


def local_content_shows_only_in_the_program(env: harness.Env) -> None:
    env.service.page("ziru.example", "/", document(
        first_script=SETTLE_JS + LOCAL_JS,
        body="<script>tryLocal('service')</script>"
             '<iframe src="https://other.example/local"></iframe>'))
    env.service.page("other.example", "/local", document(
        first_script=SETTLE_JS + LOCAL_JS, body="<script>tryLocal('other')</script>"))
    with env.launch() as app:
        app.wait_window()
        service = env.service.wait_report("service")
        other = env.service.wait_report("other")
    for seen in (service, other):
        assert (seen["frame"], seen["fetch"], seen["image"], seen["script"]) == \
            ("no frame", "refused", "refused", "refused"), seen
    # The control: the service's page itself is granted what it was.
    assert service["granted"]["ok"] is True, service
    refused(other["granted"], "Command @app/get_name not allowed by ACL")


# --- Page menu ids -------------------------------------------------------------------------

# The program's Navigate items, by id and shortcut; the page makes items of the same.
NAVIGATE = [("back", "CmdOrCtrl+[", "ctrl+bracketleft"),
            ("forward", "CmdOrCtrl+]", "ctrl+bracketright"),
            ("reload", "CmdOrCtrl+R", "ctrl+r"),
            ("home", "CmdOrCtrl+Shift+H", "ctrl+shift+h"),
            ("browser", "CmdOrCtrl+Shift+O", "ctrl+shift+o")]

MIMIC_MENU_JS = """
var menu = window.__SHELL__.menu;
var handler = window.__SHELL__.core.transformCallback(function (id) { report('activated', {id: id}); });
Promise.all(ITEMS.map(function (item) {
  return menu.new({kind: 'MenuItem', handler: handler,
                   options: {id: item[0], text: item[0], accelerator: item[1]}})
    .then(function (made) { return [made[0], 'MenuItem']; });
})).then(function (items) {
  return menu.new({kind: 'Submenu', options: {text: 'Navigate', items: items}});
}).then(function (submenu) {
  return menu.new({kind: 'Menu', options: {items: [[submenu[0], 'Submenu']]}});
}).then(function (bar) {
  return menu.setAsWindowMenu({rid: bar[0], kind: 'Menu'});
}).then(function () { report('menu', {ok: true}); },
        function (e) { report('menu', {ok: false, message: e && e.message}); });
"""


def shown_count(env: harness.Env, href: str, channel: str) -> int:
    return len([r for r in env.service.reports("shown")
                if r["href"] == href and r["channel"] == channel])


def page_menu_items_never_run_the_programs_actions(env: harness.Env) -> None:
    # The home page sends the window on once, so that "back" would have somewhere to go.
    env.service.page("ziru.example", "/", remote_page(
        body="<script>if (!sessionStorage.seen) { sessionStorage.seen = 1;"
             " location.href = '/mimic'; }</script>"))
    items = js([[item_id, accelerator] for item_id, accelerator, _ in NAVIGATE])
    env.service.page("ziru.example", "/mimic", remote_page(
        body=f"<script>var ITEMS = {items};{MIMIC_MENU_JS}</script>"))
    env.service.page("ziru.example", "/kid", remote_page())
    remote = Remote(env.service)
    mimic = HOME + "mimic"
    with env.launch() as app:
        wid = app.wait_window()
        made = env.service.wait_report("menu")
        assert made["ok"] is True, made
        env.service.wait_report("shown", where=lambda r: r["href"] == mimic)
        app.settle(wid)
        # Whether the home page lived long enough to report itself does not matter; that it
        # never shows again does.
        before = (shown_count(env, HOME, "main"), shown_count(env, mimic, "main"))
        for item_id, _, keys in NAVIGATE:
            app.key(wid, keys)
            env.service.wait_reports("activated", 1, where=lambda r, i=item_id: r["id"] == i)

        # The program's own Navigate menu, in a child that shows it: its shortcuts still work, and
        # what they do comes after anything the page's items could have set off.
        gesture(env, app, wid, remote, "main", "window.open('/kid?ch=kid', 'kid');")
        kid = next(w.id for w in app.wait_windows(2) if w.id != wid)
        ready(env, "kid")
        app.key(kid, "ctrl+shift+o")
        assert env.home.wait_handled(1) == [mimic], env.home.handled_urls()
        app.key(kid, "ctrl+r")
        env.service.wait_reports(
            "shown", 2, where=lambda r: r["channel"] == "kid" and r["href"] == HOME + "kid?ch=kid")
        # The main window never went back, home or reloaded.
        assert (shown_count(env, HOME, "main"), shown_count(env, mimic, "main")) == before, \
            env.service.reports("shown")
        assert env.home.handled_urls() == [mimic], env.home.handled_urls()
        assert [r["id"] for r in env.service.reports("activated")] == [i for i, _, _ in NAVIGATE]


if __name__ == "__main__":
    harness.main([
        deep_json_is_refused_and_the_program_lives,
        script_urls_never_reach_the_system,
        local_content_shows_only_in_the_program,
        page_menu_items_never_run_the_programs_actions,
    ])
