"""Pages' native calls: `__SHELL_IPC__` in every frame, answered by the window's command router.

The grant is checked against the URL of the frame that calls, which only the web process knows:
a service page's frame from another site is refused although the window and the top page would
pass. Every call settles, whatever the page passes.
"""

import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import document  # noqa: E402

# Granted to the service's pages; its handler refuses a call without arguments.
GRANTED = "@notification/register_listener"
HANDLER_ERROR = "invalid args `event`: expected a non-empty string"

# Each call's outcome as plain data: {ok, value} or {ok: false, message, error: is an Error}.
SETTLE_JS = """
function settle(call) {
  var promise;
  try { promise = call(); } catch (e) { return Promise.resolve({thrown: String(e)}); }
  // A function kept from another document answers with that document's Promise and Error.
  if (Object.prototype.toString.call(promise) !== '[object Promise]') {
    return Promise.resolve({notPromise: String(promise)});
  }
  return promise.then(function (v) { return {ok: true, value: v}; },
                      function (e) { return {ok: false, message: e && e.message,
                                             error: Object.prototype.toString.call(e) === '[object Error]'}; });
}
function callsAndReport(kind, calls) {
  Promise.all(calls.map(function (c) { return settle(c[1]).then(function (r) {
    r.name = c[0]; return r; }); }))
    .then(function (results) { report(kind, {results: results}); });
}
"""

# Where the property stands, taken by the page's very first script and after attempts to change it.
PROPERTY_JS = """
function property() {
  var d = Object.getOwnPropertyDescriptor(window, '__SHELL_IPC__');
  return d && {type: typeof d.value, writable: d.writable, enumerable: d.enumerable,
               configurable: d.configurable, listed: Object.keys(window).indexOf('__SHELL_IPC__') >= 0};
}
var atFirstScript = property();
"""

TAMPER_JS = """
var original = window.__SHELL_IPC__;
window.__SHELL_IPC__ = function () { return 'forged'; };
var deleted = delete window.__SHELL_IPC__;
var redefined = 'no';
try { Object.defineProperty(window, '__SHELL_IPC__', {value: 1}); redefined = 'yes'; }
catch (e) { redefined = e instanceof TypeError ? 'TypeError' : String(e); }
report('property', {first: atFirstScript, after: property(), same: window.__SHELL_IPC__ === original,
                    deleted: deleted, redefined: redefined});
"""


def page(kind: str, calls: str, body: str = "", after: str = "") -> str:
    """A page that makes `calls` (a JS array of [name, function]) and reports their outcomes."""
    return document(first_script=PROPERTY_JS + SETTLE_JS, body=body + (
        f"<script>callsAndReport({harness.js(kind)}, {calls}); {after}</script>"))


def call(key, args="'{}'") -> str:
    return f"function () {{ return __SHELL_IPC__({key}, {args}); }}"


MAIN_CALLS = f"""[
  ['handler error', {call(harness.js(GRANTED))}],
  ['refused', {call("'@window/set_size'", "JSON.stringify({width: 10, height: 10})")}],
  ['no args', {call(harness.js(GRANTED), "undefined")}],
  ['bad json', {call(harness.js(GRANTED), "'{not json'")}],
  ['key not a string', {call("42")}],
  ['args not a string', {call(harness.js(GRANTED), "{a: 1}")}],
  ['nul in key', {call(harness.js(GRANTED + chr(0) + "x"))}],
  ['huge args', {call(harness.js(GRANTED), "'[' + '1,'.repeat(20000000) + '1]'")}],
  ['named', {call("'@app/get_name'")}]
]"""


def outcomes(report: dict) -> dict:
    return {r["name"]: r for r in report["results"]}


def rejected(outcome: dict, message: str) -> None:
    assert outcome.get("ok") is False and outcome.get("error") is True, outcome
    assert outcome["message"] == message, outcome


def rejected_with_prefix(outcome: dict, prefix: str) -> None:
    assert outcome.get("ok") is False and outcome.get("error") is True, outcome
    assert outcome["message"].startswith(prefix), outcome


def calls_are_checked_against_the_calling_frame(env: harness.Env) -> None:
    env.service.page("ziru.example", "/", page(
        "main-calls", MAIN_CALLS, after=TAMPER_JS,
        body='<iframe src="https://other.example/frame"></iframe>'
             '<iframe src="https://a.ziru.example/frame"></iframe>'))
    frame_calls = f"[['granted', {call(harness.js(GRANTED))}]]"
    env.service.page("other.example", "/frame", page("other-frame", frame_calls))
    env.service.page("a.ziru.example", "/frame", page("service-frame", frame_calls))
    with env.launch() as app:
        app.wait_window()
        main = outcomes(env.service.wait_report("main-calls"))
        rejected(main["handler error"], HANDLER_ERROR)
        rejected(main["no args"], HANDLER_ERROR)
        rejected(main["refused"], "Command @window/set_size not allowed by ACL")
        rejected(main["bad json"], f"Command {GRANTED}: the arguments are not valid JSON")
        rejected(main["key not a string"], "__SHELL_IPC__: the command key must be a string")
        rejected(main["args not a string"], "__SHELL_IPC__: the arguments must be a JSON string")
        rejected_with_prefix(main["nul in key"], "__SHELL_IPC__: ")
        rejected(main["huge args"], "__SHELL_IPC__: the arguments are too long")
        named = main["named"]
        assert named.get("ok") and isinstance(named["value"], str) and named["value"], named

        other = outcomes(env.service.wait_report("other-frame"))
        rejected(other["granted"], f"Command {GRANTED} not allowed by ACL")
        service = outcomes(env.service.wait_report("service-frame"))
        rejected(service["granted"], HANDLER_ERROR)

        prop = env.service.wait_report("property")
        sealed = {"type": "function", "writable": False, "enumerable": False,
                  "configurable": False, "listed": False}
        assert prop["first"] == sealed and prop["after"] == sealed, prop
        assert (prop["same"], prop["deleted"], prop["redefined"]) == (True, False, "TypeError"), prop
        assert app.alive()


# An untrusted top page keeps its frame's function, then sends the frame to the service: the
# kept function belongs to the document that is gone and must not speak for the new one.
KEPT_JS = """
var kept = null;
var inner = document.getElementById('inner');
inner.addEventListener('load', function onload() {
  if (!kept) {
    kept = inner.contentWindow.__SHELL_IPC__;
    inner.src = 'https://ziru.example/landed';
    return;
  }
  settle(function () { return kept(%s, '{}'); })
    .then(function (r) { report('kept', r); });
});
""" % harness.js(GRANTED)


def other_sites_are_refused(env: harness.Env) -> None:
    env.service.page("ziru.example", "/", document(
        body="<script>location.href = 'https://other.example/landing';</script>"))
    env.service.page("ziru.example", "/landed", document(body="<p>landed</p>"))
    env.service.page("other.example", "/inner", document(body="<p>inner</p>"))
    env.service.page("other.example", "/landing", page(
        "landing-calls", f"[['granted', {call(harness.js(GRANTED))}]]",
        body='<iframe id="inner" src="/inner"></iframe>', after=KEPT_JS))
    with env.launch() as app:
        app.wait_window()
        landing = outcomes(env.service.wait_report("landing-calls"))
        rejected(landing["granted"], f"Command {GRANTED} not allowed by ACL")
        kept = env.service.wait_report("kept")
        rejected(kept, "__SHELL_IPC__: this document is no longer shown")


if __name__ == "__main__":
    harness.main([
        calls_are_checked_against_the_calling_frame,
        other_sites_are_refused,
    ])
