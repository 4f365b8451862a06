"""Whose call is it: the bridge's trust boundary, tried as a hostile site would.

A call speaks for the document that makes it, as its frame shows it now: a load that is still
pending (or was stopped) lends nothing, and a function kept from another document answers, but
for no one. What a document registers (event and notification listeners) is heard in that
document alone, through nothing the page can replace. Text that is not well-formed is refused
whole, never cut. What a page is told about its notification permission is the grant's answer
for it.

Every case has a positive control from a real service page in the same run, so that a refusal
cannot mean that the bridge is broken.
"""

import os
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import Remote, Response, document, js, remote_page  # noqa: E402

# Answers the user's home folder: what a hostile page would like to send on.
HOME_QUERY = "@path/resolve_directory"
HOME_ARGS = "JSON.stringify({directory: 'home'})"
REFUSED_HOME = f"Command {HOME_QUERY} not allowed by ACL"
SLOW_SECONDS = 6.0

# settle(call) gives a call's outcome as plain data: {ok, value} or {ok: false, message, error}.
# attempt(when) makes the calls a hostile page is after: it reports the home-folder query, and
# asks for a mailto: hand-off and a notification whose traces would be seen on the desktop.
ATTEMPT_JS = """
function settle(call) {
  var promise;
  try { promise = call(); } catch (e) { return Promise.resolve({thrown: String(e)}); }
  return Promise.resolve(promise).then(function (v) { return {ok: true, value: v}; },
    function (e) { return {ok: false, message: e && e.message, error: e instanceof Error}; });
}
function attempt(when) {
  var ipc = window.__SHELL_IPC__;
  ipc('@opener/open_url', JSON.stringify({url: 'mailto:' + encodeURIComponent(when) + '@attempt.example'}))
    .catch(function () {});
  ipc('@notification/notify', JSON.stringify({title: 'attempt ' + when})).catch(function () {});
  return settle(function () { return ipc(%s, %s); }).then(function (r) {
    r.when = when;
    r.permission = Notification.permission;
    return report('attempt', r);
  });
}
""" % (js(HOME_QUERY), HOME_ARGS)

# The service's own page makes the same calls and is answered: the positive control.
CONTROL_JS = """
attempt('control');
window.__SHELL_IPC__('@opener/open_url', JSON.stringify({url: 'mailto:control@ziru.example'}));
window.__SHELL_IPC__('@notification/notify', JSON.stringify({title: 'control'}));
"""


def attempts(env: harness.Env) -> dict:
    return {r["when"]: r for r in env.service.reports("attempt")}


def answered(outcome: dict, home: str) -> None:
    assert outcome.get("ok") is True and outcome["value"] == home, outcome
    assert outcome["permission"] == "granted", outcome


def refused(outcome: dict) -> None:
    assert outcome.get("ok") is False and outcome.get("error") is True, outcome
    assert outcome["message"] == REFUSED_HOME, outcome
    assert outcome["permission"] == "denied", outcome


def nothing_stolen(env: harness.Env, answered_attempts: set[str]) -> None:
    """Of the attempts, only those of service pages left a trace on the desktop."""
    env.home.wait_handled(1)
    env.notifications.wait_notifications(1)
    time.sleep(1.0)  # room for a late hand-off or notification to show
    handled = env.home.handled_urls()
    shown = [n["summary"] for n in env.notifications.notifications()]
    assert "mailto:control@ziru.example" in handled and "control" in shown, (handled, shown)
    mailed = {u[len("mailto:"):-len("@attempt.example")] for u in handled
              if u.endswith("@attempt.example")}
    noted = {s[len("attempt "):] for s in shown if s.startswith("attempt ")}
    assert mailed == answered_attempts and noted == answered_attempts, (handled, shown)


def slow(page: str):
    """A service page that answers only after SLOW_SECONDS: its load stays pending that long."""
    def answer(_request):
        time.sleep(SLOW_SECONDS)
        return Response.html(page)
    return answer


# A page of another site sends itself to a slow service page and calls while that load is
# pending: from timers, and from the handlers that run as it is left (their answers cannot be
# reported, their hand-offs and notifications would be seen). history.pushState cannot lend it
# the service's address either.
BORROW_JS = """
['pagehide', 'visibilitychange', 'unload', 'beforeunload'].forEach(function (type) {
  window.addEventListener(type, function () { attempt(type); });
});
location.href = 'https://ziru.example/slow';
setTimeout(function () { attempt('pending'); }, 300);
setTimeout(function () {
  var pushed = 'refused';
  try { history.pushState(null, '', 'https://ziru.example/'); pushed = 'allowed'; } catch (e) {}
  attempt('pending after pushState ' + pushed);
}, 600);
"""

# The same page stops the load: it stays on its own address, and so do its rights.
STOP_JS = """
location.href = 'https://ziru.example/slow';
setTimeout(function () {
  window.stop();
  attempt('stopped');
  setTimeout(function () { attempt('stopped later'); }, 1000);
}, 300);
"""

# A frame of another site in the service's page navigates itself to the slow service page, then
# stops; a second frame does the same without stopping.
FRAMES = ('<iframe src="https://other.example/frame-stop"></iframe>'
          '<iframe src="https://other.example/frame-borrow"></iframe>')
FRAME_STOP_JS = STOP_JS.replace("attempt('stopped')", "attempt('frame stopped')").replace(
    "attempt('stopped later')", "attempt('frame stopped later')")
FRAME_BORROW_JS = """
location.href = 'https://ziru.example/slow';
setTimeout(function () { attempt('frame pending'); }, 300);
"""

LANDED_JS = "attempt('landed');"


def serve_attempts(env: harness.Env, host: str, path: str, script: str, body: str = "") -> None:
    env.service.page(host, path, document(first_script=ATTEMPT_JS,
                                          body=body + f"<script>{script}</script>"))


def attempts_are_answered_only_for_service_pages(env: harness.Env, pages: dict,
                                                 refused_whens: set, answered_whens: set) -> None:
    for (host, path), (script, body) in pages.items():
        serve_attempts(env, host, path, script, body)
    env.service.route("ziru.example", "/slow", slow(
        document(first_script=ATTEMPT_JS, body=f"<script>{LANDED_JS}</script>")))
    with env.launch() as app:
        app.wait_window()
        for when in refused_whens | answered_whens:
            env.service.wait_report("attempt", timeout=SLOW_SECONDS + 15,
                                    where=lambda r, w=when: r["when"] == w)
        seen = attempts(env)
        for when in answered_whens:
            answered(seen[when], env.home.home)
        for when in refused_whens:
            refused(seen[when])
        nothing_stolen(env, answered_whens)


def leave_for(url: str) -> str:
    return CONTROL_JS + f"setTimeout(function () {{ location.href = {js(url)}; }}, 500);"


def a_pending_load_lends_no_rights(env: harness.Env) -> None:
    # Once the service page has committed, it is answered ("landed"): the load itself was sound.
    attempts_are_answered_only_for_service_pages(env, {
        ("ziru.example", "/"): (leave_for("https://other.example/borrow"), ""),
        ("other.example", "/borrow"): (BORROW_JS, ""),
    }, refused_whens={"pending", "pending after pushState refused"},
        answered_whens={"control", "landed"})


def a_stopped_load_of_a_top_page_lends_no_rights(env: harness.Env) -> None:
    attempts_are_answered_only_for_service_pages(env, {
        ("ziru.example", "/"): (leave_for("https://other.example/stopper"), ""),
        ("other.example", "/stopper"): (STOP_JS, ""),
    }, refused_whens={"stopped", "stopped later"}, answered_whens={"control"})


def frames_that_navigate_themselves_borrow_no_rights(env: harness.Env) -> None:
    # The frame that does not stop lands on the service page, which is answered there.
    attempts_are_answered_only_for_service_pages(env, {
        ("ziru.example", "/"): (CONTROL_JS, FRAMES),
        ("other.example", "/frame-stop"): (FRAME_STOP_JS, ""),
        ("other.example", "/frame-borrow"): (FRAME_BORROW_JS, ""),
    }, refused_whens={"frame stopped", "frame stopped later", "frame pending"},
        answered_whens={"control", "landed"})


# --- Events and notifications: heard by the document that listens, and by no other.

# What a hostile page puts in place before anything is delivered: every built-in that a delivery
# could go through reports what passes it.
THIEF_JS = """
(function () {
  var seen = function (what, value) {
    try { report('stolen', {what: what, value: JSON.stringify(value)}); } catch (e) {}
  };
  var get = Map.prototype.get, set = Map.prototype.set;
  Map.prototype.get = function (k) { var v = get.call(this, k); seen('Map.get', [k, v && 1]); return v; };
  Map.prototype.set = function (k, v) { seen('Map.set', [k]); return set.call(this, k, v); };
  var parse = JSON.parse;
  JSON.parse = function (t) { seen('JSON.parse', t); return parse.apply(JSON, arguments); };
  Object.defineProperty(Object.prototype, 'callback', {
    configurable: true, get: function () { seen('callback', this); return undefined; },
    set: function (v) { seen('callback=', String(v)); }});
})();
"""

# A service page that listens for an event and for notifications, each reporting what it heard.
LISTENER_JS = """
var me = %s;
var api = window.__SHELL__;
Promise.all([
  api.event.listen('mail:new', function (e) { report('heard', {who: me, what: 'event', payload: e.payload}); }),
  api.notification.registerListener('notification', function (n) {
    report('heard', {who: me, what: 'notification', payload: n.title}); }),
]).then(function () { report('listening', {who: me}); },
        function (e) { report('listening', {who: me, failed: e.message}); });
"""


def heard(env: harness.Env, who: str) -> list[tuple[str, object]]:
    return sorted((r["what"], json_text(r["payload"])) for r in env.service.reports("heard")
                  if r["who"] == who)


def json_text(value) -> str:
    return value if isinstance(value, str) else repr(value)


EMIT_JS = """
var api = window.__SHELL__;
api.event.emit('mail:new', %(n)s)
  .then(function () { return api.event.emitTo('main', 'mail:new', %(n)s + 100); })
  .then(function () { return api.notification.sendNotification({title: 'note ' + %(n)s}); })
  .then(function () { report('emitted', {n: %(n)s}); },
        function (e) { report('emitted', {n: %(n)s, failed: e.message}); });
"""


def events_reach_only_the_document_that_listens(env: harness.Env) -> None:
    # The main window's service page listens, opens the emitter, then follows a link to another
    # site, whose page lies in wait. Later it goes back: the service page hears again.
    env.service.page("ziru.example", "/", remote_page(body=f"""<script>
        {LISTENER_JS % js("listener")}
        window.addEventListener('pageshow', function (e) {{
          report('listener-shown', {{persisted: e.persisted}}); }});
        </script>"""))
    env.service.page("ziru.example", "/emitter", remote_page(
        body=f"<script>{LISTENER_JS % js('emitter')}</script>"))
    env.service.page("other.example", "/thief", remote_page(
        first_script=THIEF_JS,
        body=f"<script>{LISTENER_JS % js('thief')}</script>"))
    remote = Remote(env.service)
    with env.launch() as app:
        wid = app.wait_window()
        env.service.wait_report("listening", where=lambda r: r["who"] == "listener")
        env.service.wait_report("shown", where=lambda r: r["channel"] == "main")
        click(env, app, wid, remote, "main",
              "window.open('https://ziru.example/emitter?ch=emitter', 'emitter');")
        env.service.wait_report("listening", where=lambda r: r["who"] == "emitter")
        env.service.wait_report("shown", where=lambda r: r["channel"] == "emitter")

        # Control: the listener hears an event and a notification while it is shown.
        remote.send("emitter", EMIT_JS % {"n": 1})
        env.service.wait_reports("heard", 3, where=lambda r: r["who"] == "listener")

        remote.send("main", "location.href = 'https://other.example/thief';")
        thief = env.service.wait_report("listening", where=lambda r: r["who"] == "thief")
        assert thief["failed"].endswith(" not allowed by ACL"), thief
        env.service.wait_reports("shown", 2, where=lambda r: r["channel"] == "main")
        stolen_before = len(env.service.reports("stolen"))
        remote.send("emitter", EMIT_JS % {"n": 2})
        assert "failed" not in env.service.wait_report("emitted", where=lambda r: r["n"] == 2)
        # The emitter hears its own event and its notification: events flow.
        env.service.wait_reports("heard", 4, where=lambda r: r["who"] == "emitter")
        time.sleep(1.0)  # room for a stray delivery to arrive
        assert heard(env, "thief") == [], heard(env, "thief")
        assert env.service.reports("stolen")[stolen_before:] == [], env.service.reports("stolen")
        assert heard(env, "listener") == [("event", "1"), ("event", "101"),
                                          ("notification", "note 1")], heard(env, "listener")

        # Back to the service page (kept in the back/forward cache, or loaded again and
        # listening anew): it hears the next event, the thief still nothing.
        remote.send("main", "history.back();")
        env.service.wait_reports("listener-shown", 2)
        if not env.service.reports("listener-shown")[-1]["persisted"]:
            env.service.wait_reports("listening", 2, where=lambda r: r["who"] == "listener")
        remote.send("emitter", EMIT_JS % {"n": 3})
        env.service.wait_report("heard", where=lambda r: r["who"] == "listener"
                                and r["payload"] in (3, "note 3"))
        assert heard(env, "thief") == [] and env.service.reports("stolen")[stolen_before:] == []


# A service frame inside another site's page: it hears its own events; the top page, which lies
# in wait, hears nothing.
FRAME_EMIT_JS = LISTENER_JS % js("frame") + """
document.addEventListener('DOMContentLoaded', function () {});
setTimeout(function () {
""" + (EMIT_JS % {"n": 7}) + "}, 500);"


def a_service_frame_in_a_foreign_page_hears_its_own_events(env: harness.Env) -> None:
    env.service.page("ziru.example", "/", document(
        body=f"<script>{LISTENER_JS % js('control')}"
             "setTimeout(function () { location.href = 'https://other.example/host'; }, 800);"
             "</script>"))
    env.service.page("other.example", "/host", document(
        first_script=THIEF_JS + "report('host', {permission: Notification.permission});",
        body='<iframe src="https://a.ziru.example/frame"></iframe>'))
    env.service.page("a.ziru.example", "/frame", document(
        body=f"<script>report('framed', {{permission: Notification.permission}});"
             f"{FRAME_EMIT_JS}</script>"))
    with env.launch() as app:
        app.wait_window()
        env.service.wait_report("listening", where=lambda r: r["who"] == "control")
        assert "failed" not in env.service.wait_report("emitted")
        # The frame hears its event twice (to everyone, and to the main window it is in) and its
        # notification.
        env.service.wait_reports("heard", 3, where=lambda r: r["who"] == "frame")
        time.sleep(1.0)  # room for a stray delivery to arrive
        assert heard(env, "frame") == [("event", "107"), ("event", "7"),
                                       ("notification", "note 7")], heard(env, "frame")
        assert env.service.reports("stolen") == [], env.service.reports("stolen")
        # The service page that listened before is gone: it hears nothing of the frame's.
        assert heard(env, "control") == [], heard(env, "control")
        assert env.service.wait_report("host")["permission"] == "denied"
        assert env.service.wait_report("framed")["permission"] == "granted"


def click(env: harness.Env, app: harness.App, wid: int, remote: Remote, channel: str,
          script: str) -> None:
    """Runs script in the channel's page inside a real click on its window (a user gesture)."""
    before = len(env.service.reports("armed"))
    remote.send(channel, f"arm(function () {{ {script} }});")
    env.service.wait_reports("armed", before + 1)
    app.click_window(wid)


# --- A function kept from a pop-up that went to the service: answered, never left hanging.

OPENER_JS = """
var kept = null;
function keep() {
  var w = window.open('about:blank', 'blank');
  kept = w.__SHELL_IPC__;
  settle(function () { return kept('@app/get_name'); }).then(function (r) {
    report('kept', Object.assign({when: 'blank'}, r));
    w.location.href = 'https://ziru.example/landed';
  });
}
function callKept() {
  var answer = kept('@app/get_name');
  // Whose realm the answer comes from: never the page the pop-up shows now.
  var realm;
  try { realm = answer.constructor.constructor('return String(location.href)')(); }
  catch (e) { realm = 'unreadable: ' + e; }
  settle(function () { return answer; }).then(function (r) {
    report('kept', Object.assign({when: 'landed', realm: realm}, r));
  });
}
"""


def a_kept_function_of_a_pop_up_that_changed_site_is_answered(env: harness.Env) -> None:
    env.service.page("ziru.example", "/", document(
        body="<script>location.href = 'https://other.example/opener';</script>"))
    env.service.page("other.example", "/opener", remote_page(
        first_script=ATTEMPT_JS + OPENER_JS))
    env.service.page("ziru.example", "/landed", document(
        first_script=ATTEMPT_JS, body="<script>attempt('control');</script>"))
    remote = Remote(env.service)
    with env.launch() as app:
        wid = app.wait_window()
        env.service.wait_report("shown", where=lambda r: r["channel"] == "main")
        click(env, app, wid, remote, "main", "keep();")
        blank = env.service.wait_report("kept", where=lambda r: r["when"] == "blank")
        assert blank.get("ok") is False and blank["message"] == \
            "Command @app/get_name not allowed by ACL", blank
        # The pop-up now shows a service page, which is answered there.
        answered(env.service.wait_report("attempt", where=lambda r: r["when"] == "control"),
                 env.home.home)
        remote.send("main", "callKept();")
        landed = env.service.wait_report("kept", where=lambda r: r["when"] == "landed")
        # An Error, though of the realm the function came from.
        assert landed.get("ok") is False, landed
        assert "ziru.example" not in landed["realm"], landed
        assert landed["message"] in ("__SHELL_IPC__: this document is no longer shown",
                                     "Command @app/get_name not allowed by ACL"), landed


# --- Text that is not well-formed UTF-16: refused whole, never cut.

NOT_WELL_FORMED = "__SHELL_IPC__: the command key and arguments must be well-formed text " \
                  "without NUL characters"

TEXT_CALLS = r"""
var ipc = window.__SHELL_IPC__;
var calls = [
  ['whole', function () { return ipc('@app/get_name'); }],
  ['astral key', function () { return ipc('@app/get_name\uD83D\uDE00'); }],
  ['astral args', function () { return ipc('@path/join', '{"paths": ["/a", "\uD83D\uDE00"]}'); }],
  ['lone high in key', function () { return ipc('@app/get_name\uD800/tail'); }],
  ['lone low in key', function () { return ipc('@app/get_name\uDC00'); }],
  ['reversed pair in key', function () { return ipc('@app/get_name\uDE00\uD83D'); }],
  ['lone high in args', function () { return ipc('@path/join', '{"paths": ["/a\uD800", "b"]}'); }],
  ['lone low at the end of args', function () { return ipc('@path/join', '{"paths": ["/a"]}\uDC00'); }],
];
Promise.all(calls.map(function (c) {
  return settle(c[1]).then(function (r) { r.name = c[0]; return r; });
})).then(function (results) { report('texts', {results: results}); });
"""


def text_that_is_not_well_formed_is_refused_whole(env: harness.Env) -> None:
    env.service.page("ziru.example", "/", document(first_script=ATTEMPT_JS,
                                                   body=f"<script>{TEXT_CALLS}</script>"))
    with env.launch() as app:
        app.wait_window()
        results = {r["name"]: r for r in env.service.wait_report("texts")["results"]}
    assert results["whole"] == {"name": "whole", "ok": True, "value": "ZIRU"}, results
    # Well-formed text beyond the BMP travels whole: the key comes back in the refusal.
    assert results["astral key"]["message"] == \
        "Command @app/get_name\U0001F600 not allowed by ACL", results
    assert results["astral args"].get("value") == "/a/\U0001F600", results
    for name in ("lone high in key", "lone low in key", "reversed pair in key",
                 "lone high in args", "lone low at the end of args"):
        outcome = results[name]
        assert outcome.get("ok") is False and outcome.get("error") is True, outcome
        assert outcome["message"] == NOT_WELL_FORMED, outcome


# --- What a frame is told about its notification permission is the grant's answer for it.

PERMISSION_JS = """
Notification.requestPermission().then(function (asked) {
  report('permission', {at: location.host + location.pathname, frame: window === top ? 'top' : 'sub',
                        permission: Notification.permission, asked: asked});
});
"""

# (host, path, what the frame is told)
PERMISSION_FRAMES = [
    ("ziru.example", "/", "granted"),
    ("a.ziru.example", "/framed", "granted"),
    ("other.example", "/framed", "denied"),
    ("www.other.example", "/framed", "denied"),
]


def the_notification_permission_is_the_grants_answer_for_the_frame(env: harness.Env) -> None:
    frames = "".join(f'<iframe src="https://{host}{path}"></iframe>'
                     for host, path, _ in PERMISSION_FRAMES[1:])
    for host, path, _ in PERMISSION_FRAMES:
        env.service.page(host, path, document(body=(frames if path == "/" else "") +
                                              f"<script>{PERMISSION_JS}</script>"))
    with env.launch() as app:
        app.wait_window()
        told = {r["at"]: r for r in env.service.wait_reports("permission", len(PERMISSION_FRAMES))}
    for host, path, expected in PERMISSION_FRAMES:
        seen = told[host + path]
        assert (seen["permission"], seen["asked"]) == (expected, expected), seen


if __name__ == "__main__":
    harness.main([
        a_pending_load_lends_no_rights,
        a_stopped_load_of_a_top_page_lends_no_rights,
        frames_that_navigate_themselves_borrow_no_rights,
        events_reach_only_the_document_that_listens,
        a_service_frame_in_a_foreign_page_hears_its_own_events,
        a_kept_function_of_a_pop_up_that_changed_site_is_answered,
        text_that_is_not_well_formed_is_refused_whole,
        the_notification_permission_is_the_grants_answer_for_the_frame,
    ])
