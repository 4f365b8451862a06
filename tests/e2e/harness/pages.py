"""Page snippets for scenario pages: how a page reports what it saw to the stand-in service."""

import html
import json

# Defines report(kind, data): POSTs JSON to /__report on the page's own origin. A text/plain body
# keeps it a "simple" request, so a cross-origin frame needs no preflight either.
REPORT_JS = """
function report(kind, data) {
  var body = Object.assign({kind: kind, href: location.href,
                            frame: window === window.top ? 'main' : 'sub'}, data || {});
  return fetch('/__report', {method: 'POST', body: JSON.stringify(body), keepalive: true});
}
"""


def document(body: str = "", head: str = "", title: str = "Stand-in page",
             first_script: str = "") -> str:
    """An HTML page whose first script is first_script followed by REPORT_JS (report() is a
    hoisted function declaration, so first_script may already call it)."""
    return (f"<!DOCTYPE html><html><head><script>{first_script}\n{REPORT_JS}</script>"
            f"<meta charset=\"utf-8\"><title>{html.escape(title)}</title>{head}</head>"
            f"<body>{body}</body></html>")


def js(value) -> str:
    """A Python value as a JavaScript literal."""
    return json.dumps(value)
