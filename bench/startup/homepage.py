"""The home page both programs open: a web-app shell of a few hundred KB that reports its first paint.

Like a real single-page app, the document is small and nearly empty; a stylesheet and two deferred
scripts (a library bundle and the app) build the shell (top bar, side navigation, a feed of cards)
before DOMContentLoaded. Once loaded, the page waits for the first frame that shows all of it (two
animation frames: the callback of the second runs once the first has been produced) and POSTs a
"first-paint" report to the stand-in service, whose arrival time is the measurement. Everything is
generated deterministically, so every run and both programs get the same bytes.
"""

import json
import random
from dataclasses import dataclass

from harness import REPORT_JS, Response, Service

HOST = "ziru.example"
_THEMES = 260
# Fewer elements than this in the reporting document means the app scripts did not build the shell.
SHELL_NODES = 500
URL = f"https://{HOST}/"
REPORT_KIND = "first-paint"

_WORDS = ("account ledger invoice payment transfer balance statement receipt budget savings "
          "deposit merchant settlement refund schedule reminder payee beneficiary history "
          "summary monthly weekly pending cleared approved review export import category "
          "report insight limit card wallet reward offer partner support profile security").split()


def _phrase(rng: random.Random, n: int) -> str:
    return " ".join(rng.choice(_WORDS) for _ in range(n))


@dataclass
class Asset:
    path: str
    content_type: str
    body: bytes


def _stylesheet(rng: random.Random) -> str:
    rules = [
        ":root{--bg:#f6f7f9;--fg:#1d2330;--muted:#6b7280;--accent:#2f6fed;--card:#fff;"
        "--radius:10px;--gap:12px}",
        "*{box-sizing:border-box}body{margin:0;font:14px/1.45 system-ui,sans-serif;"
        "background:var(--bg);color:var(--fg)}",
        ".topbar{position:sticky;top:0;display:flex;align-items:center;gap:16px;height:56px;"
        "padding:0 20px;background:#101828;color:#fff;z-index:10}",
        ".topbar img{height:28px}.topbar input{flex:1;max-width:520px;padding:8px 12px;"
        "border-radius:8px;border:0}",
        ".layout{display:grid;grid-template-columns:240px 1fr;min-height:calc(100vh - 56px)}",
        ".nav{padding:12px;border-right:1px solid #e5e7eb;background:#fff}.nav a{display:flex;"
        "gap:8px;padding:8px 10px;border-radius:8px;color:inherit;text-decoration:none}"
        ".nav a.active{background:#eef2ff;color:var(--accent)}",
        ".feed{display:grid;grid-template-columns:repeat(auto-fill,minmax(280px,1fr));"
        "gap:var(--gap);padding:20px}",
        ".card{background:var(--card);border-radius:var(--radius);padding:16px;"
        "box-shadow:0 1px 2px rgba(16,24,40,.06),0 1px 3px rgba(16,24,40,.1)}",
        ".card h3{margin:0 0 6px;font-size:15px}.card p{margin:0 0 12px;color:var(--muted)}",
        ".avatar{width:36px;height:36px;border-radius:50%;display:inline-grid;place-items:center;"
        "color:#fff;font-weight:600}",
        ".btn{display:inline-block;padding:6px 12px;border-radius:6px;border:1px solid #d0d5dd;"
        "background:#fff;cursor:pointer}.btn.primary{background:var(--accent);color:#fff;"
        "border-color:var(--accent)}",
    ]
    # A utility-class layer and per-component theme variants, as CSS frameworks ship them.
    spacing = [0, 2, 4, 6, 8, 12, 16, 20, 24, 32, 40, 48]
    for i, px in enumerate(spacing):
        for prop, short in (("margin", "m"), ("padding", "p")):
            rules.append(f".{short}-{i}{{{prop}:{px}px}}")
            for side in ("top", "right", "bottom", "left"):
                rules.append(f".{short}{side[0]}-{i}{{{prop}-{side}:{px}px}}")
    for i in range(_THEMES):
        hue = rng.randrange(360)
        rules.append(
            f".theme-{i} .card,.theme-{i}.card{{border-top:3px solid hsl({hue} 70% 50%);"
            f"background:hsl({hue} 40% 99%)}}.theme-{i} .btn.primary{{background:hsl({hue} 70% 45%);"
            f"border-color:hsl({hue} 70% 40%)}}.theme-{i} .avatar{{background:hsl({hue} 60% 45%)}}")
    return "\n".join(rules) + "\n"


def _library(rng: random.Random, modules: int) -> str:
    """A bundle of small modules behind a loader: code the app evaluates while booting."""
    parts = ["""(function (global) {
'use strict';
var factories = Object.create(null), cache = Object.create(null);
function define(name, deps, factory) { factories[name] = {deps: deps, factory: factory}; }
function require(name) {
  if (name in cache) return cache[name];
  var entry = factories[name];
  if (!entry) throw new Error('no module ' + name);
  return (cache[name] = entry.factory.apply(null, entry.deps.map(require)));
}
function h(tag, attrs, children) {
  var el = document.createElement(tag);
  for (var key in attrs || {}) {
    if (key === 'class') el.className = attrs[key];
    else if (key.slice(0, 2) === 'on') el.addEventListener(key.slice(2), attrs[key]);
    else el.setAttribute(key, attrs[key]);
  }
  (children || []).forEach(function (child) {
    el.appendChild(typeof child === 'string' ? document.createTextNode(child) : child);
  });
  return el;
}
"""]
    for m in range(modules):
        deps = sorted({f"m{rng.randrange(m)}" for _ in range(min(m, 2))})
        messages = {f"k{j}": _phrase(rng, rng.randint(3, 8)) for j in range(12)}
        args = ", ".join(f"d{j}" for j in range(len(deps)))
        rate = rng.randint(2, 97)
        parts.append(f"""define('m{m}', {json.dumps(deps)}, function ({args}) {{
  var messages = {json.dumps(messages)};
  function format(value, key) {{
    var text = messages[key] || key;
    return text.replace(/\\b(\\w)/g, function (c) {{ return c.toUpperCase(); }}) + ' ' +
      (Math.round(value * {rate}) / 100).toFixed(2);
  }}
  function score(items) {{
    var total = 0;
    for (var i = 0; i < items.length; i++) total += (items[i] * {rate}) % 101;
    return total;
  }}
  function describe(n) {{ return format(score([n, n + 1, n + 2]), 'k' + (n % 12)); }}
  return {{format: format, score: score, describe: describe, deps: [{args}].length}};
}});
""")
    parts.append("global.ziruLib = {define: define, require: require, h: h, "
                 f"moduleCount: {modules}}};\n}})(window);\n")
    return "".join(parts)


def _app(rng: random.Random, modules: int) -> str:
    nav = [_phrase(rng, rng.randint(1, 2)).title() for _ in range(24)]
    cards = [{"title": _phrase(rng, rng.randint(2, 4)).capitalize(),
              "text": _phrase(rng, rng.randint(12, 24)).capitalize() + ".",
              "theme": rng.randrange(_THEMES), "initials": "".join(rng.choice("ABCDEFGHJKLMNPRSTW")
                                                                for _ in range(2))}
             for _ in range(72)]
    return f"""(function () {{
'use strict';
var lib = window.ziruLib, h = lib.h;
var NAV = {json.dumps(nav)};
var CARDS = {json.dumps(cards)};
var loaded = [];
for (var i = 0; i < lib.moduleCount; i++) loaded.push(lib.require('m' + i));
function card(c, i) {{
  var m = loaded[i % loaded.length];
  return h('article', {{'class': 'card theme-' + c.theme}}, [
    h('div', {{'class': 'avatar'}}, [c.initials]),
    h('h3', {{}}, [c.title]),
    h('p', {{}}, [c.text]),
    h('p', {{'class': 'mt-2'}}, [m.describe(i)]),
    h('button', {{'class': 'btn primary'}}, ['Open']), ' ',
    h('button', {{'class': 'btn'}}, ['Later'])
  ]);
}}
var root = document.getElementById('app');
root.textContent = '';
root.appendChild(h('header', {{'class': 'topbar'}}, [
  h('img', {{src: '/assets/logo.svg', alt: ''}}),
  h('input', {{type: 'search', placeholder: 'Search'}})
]));
root.appendChild(h('div', {{'class': 'layout'}}, [
  h('nav', {{'class': 'nav'}}, NAV.map(function (label, i) {{
    return h('a', {{href: '#' + i, 'class': i === 0 ? 'active' : ''}}, [label]);
  }})),
  h('main', {{'class': 'feed'}}, CARDS.map(card))
]));
}})();
"""


_LOGO = ("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 120 32'>"
         "<rect width='32' height='32' rx='8' fill='#2f6fed'/>"
         "<path d='M8 9h16L9 23h16' stroke='#fff' stroke-width='3' fill='none'/>"
         "<text x='40' y='23' font-family='sans-serif' font-size='18' fill='#fff'>ZIRU</text></svg>")

# Reports once the whole page is shown. After the load event, the first animation frame is the one
# being produced; the next frame's callback runs after it, so its time is the first full frame.
# The first frame after DOMContentLoaded (the shell built, the logo maybe not yet) rides along,
# with the page's other timings (milliseconds on the page's clock, from performance.timeOrigin)
# and its user agent, which the benchmark compares between programs.
_PAINT_PROBE = f"""
var firstFrame = null;
document.addEventListener('DOMContentLoaded', function () {{
  requestAnimationFrame(function (t) {{ firstFrame = t; }});
}});
window.addEventListener('load', function () {{
  requestAnimationFrame(function () {{
    requestAnimationFrame(function () {{
      var nav = performance.getEntriesByType('navigation')[0];
      var paints = {{}};
      performance.getEntriesByType('paint').forEach(function (e) {{ paints[e.name] = e.startTime; }});
      report({json.dumps(REPORT_KIND)}, {{
        timeOrigin: performance.timeOrigin, now: performance.now(),
        responseEnd: nav ? nav.responseEnd : null,
        domContentLoaded: nav ? nav.domContentLoadedEventStart : null,
        load: nav ? nav.loadEventStart : null, firstFrame: firstFrame,
        paints: paints, nodes: document.getElementsByTagName('*').length,
        userAgent: navigator.userAgent
      }});
    }});
  }});
}});
"""

def _document(rng: random.Random) -> str:
    sections = "".join(f"<template id='tpl-{i}'><section class='card'><h3>{_phrase(rng, 3)}</h3>"
                       f"<p>{_phrase(rng, 20)}</p></section></template>\n" for i in range(40))
    return ("<!DOCTYPE html><html lang='en'><head><meta charset='utf-8'>"
            "<meta name='viewport' content='width=device-width, initial-scale=1'>"
            "<title>ZIRU</title>"
            f"<script>{REPORT_JS}{_PAINT_PROBE}</script>"
            "<link rel='stylesheet' href='/assets/app.css'>"
            "<script defer src='/assets/vendor.js'></script>"
            "<script defer src='/assets/app.js'></script>"
            "<style>#app{min-height:100vh}.boot{padding:40px;color:#6b7280}</style></head>"
            "<body><div id='app'><p class='boot'>Loading\u2026</p></div>"
            "<noscript>This app needs JavaScript.</noscript>\n"
            f"{sections}</body></html>\n")


def build(modules: int = 180, seed: int = 20240601) -> list[Asset]:
    rng = random.Random(seed)
    return [
        Asset("/", "text/html; charset=utf-8", _document(rng).encode()),
        Asset("/assets/app.css", "text/css; charset=utf-8", _stylesheet(rng).encode()),
        Asset("/assets/vendor.js", "text/javascript; charset=utf-8", _library(rng, modules).encode()),
        Asset("/assets/app.js", "text/javascript; charset=utf-8", _app(rng, modules).encode()),
        Asset("/assets/logo.svg", "image/svg+xml", _LOGO.encode()),
    ]


def install(service: Service, assets: list[Asset]) -> None:
    for asset in assets:
        service.route(HOST, asset.path, Response(asset.body, content_type=asset.content_type))
