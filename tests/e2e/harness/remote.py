"""Scripts a test hands to a running page: the page long-polls /__command on its own origin.

A page that includes `Remote.PAGE_JS` (after REPORT_JS) polls for scripts addressed to its
channel and evaluates each one. Steps that need a user gesture (window.open without the
pop-up blocker, for one) are armed with `arm(function () {...})`: the page reports "armed", and
the next real click anywhere in the document runs the function.

A document runs the scripts sent after it reported "shown" (remote_page reports it once it
knows where the channel's numbering stands), each once, in order; a document that replaces
another on the same channel starts after the scripts its predecessor saw.
"""

import threading
import urllib.parse

from .pages import document
from .service import Request, Response, Service

COMMAND_PATH = "/__command"

# Channel: the page address's "ch" query parameter when it has one, else the window's name
# (window.open's second argument), else "frame" inside a frame and "main" at the top.
PAGE_JS = """
var __channel = new URLSearchParams(location.search).get('ch') || window.name ||
    (window !== window.top ? 'frame' : 'main');
var __armed = null;
function arm(fn) { __armed = fn; report('armed', {channel: __channel}); }
document.addEventListener('click', function () {
  var fn = __armed; __armed = null; if (fn) fn();
}, true);
var __after = -1;  // the last script number seen; -1 until the service gave the starting point
var __ready = new Promise(function (resolve) {
  (function poll() {
    fetch('/__command?ch=' + encodeURIComponent(__channel) + '&after=' + __after,
          {cache: 'no-store'})
      .then(function (r) { return r.text(); })
      .then(function (text) {
        var cut = text.indexOf('\\n');
        var number = parseInt(cut < 0 ? text : text.slice(0, cut), 10);
        var script = cut < 0 ? '' : text.slice(cut + 1);
        if (__after < 0) {
          __after = number;
          resolve();
        } else if (number > __after) {
          __after = number;
          try { (0, eval)(script); }
          catch (e) { report('command-error', {message: String(e), script: script}); }
        }
        setTimeout(poll, 0);
      }, function () { setTimeout(poll, 200); });
  })();
});
"""


# The document fills the view, so a click anywhere in it lands on the document.
FILL_STYLE = "<style>html, body { margin: 0; width: 100%; height: 100%; }</style>"


def remote_page(body: str = "", first_script: str = "", title: str = "Stand-in page") -> str:
    """A page that reports "shown" (on every pageshow) and runs what the Remote sends it."""
    shown = ("window.addEventListener('pageshow', function (e) { __ready.then(function () {"
             "  report('shown', {channel: __channel, persisted: e.persisted}); }); });")
    return document(body=body + f"<script>{PAGE_JS}\n{shown}</script>", head=FILL_STYLE,
                    title=title, first_script=first_script)


class Remote:
    """Registered for every host of the service; make a new one per case (routes are reset)."""

    PAGE_JS = PAGE_JS

    def __init__(self, service: Service, hold: float = 5.0):
        self._hold = hold
        self._lock = threading.Condition()
        self._scripts: dict[str, list[str]] = {}
        service.route("*", COMMAND_PATH, self._answer)

    def send(self, channel: str, script: str) -> None:
        """Hands a script to the page(s) of a channel that were ready (reported "shown") before."""
        with self._lock:
            self._scripts.setdefault(channel, []).append(script)
            self._lock.notify_all()

    def _answer(self, request: Request) -> Response:
        # Scripts are numbered per channel and never taken away: a poll that dies with its
        # document loses nothing, since the next poll asks again from the same number.
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(request.path).query)
        channel = (query.get("ch") or [""])[0]
        after = int((query.get("after") or ["-1"])[0])
        with self._lock:
            scripts = self._scripts.setdefault(channel, [])
            if after < 0:
                text = f"{len(scripts)}"
            elif self._lock.wait_for(lambda: len(scripts) > after, timeout=self._hold):
                text = f"{after + 1}\n{scripts[after]}"
            else:
                text = f"{after}"
        return Response.text(text, content_type="text/javascript; charset=utf-8")
