"""Pop-ups: which open a numbered child window, what the child shows, and where it sits.

Pop-ups are opened as a user opens them, from a real click (harness.Remote arms the page and the
test clicks), since the web view's pop-up blocker stops window.open without a gesture. Windows
are told apart by their X geometry and, after Quit, by their labels in the window-state file.
"""

import os
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import Remote, js, parse_state, remote_page  # noqa: E402

HOME = "https://ziru.example/"
CHILD_SIZE = (1100, 780)

# What a child's first script sees: the page global and the user agent.
PROBE = """
(function () {
  var g = window.__ZIRU_DESKTOP__;
  report('global', {ua: navigator.userAgent, type: typeof g,
                    value: g ? {version: g.version, platform: g.platform} : null,
                    frozen: g ? Object.isFrozen(g) : null,
                    channel: new URLSearchParams(location.search).get('ch') || window.name});
})();
"""


def serve_probe(env: harness.Env, host: str, path: str) -> None:
    env.service.page(host, path, remote_page(body=f"<p>{host}{path}</p>", first_script=PROBE))


def gesture(env: harness.Env, app: harness.App, wid: int, remote: Remote, channel: str,
            script: str) -> None:
    """Runs script in the channel's page inside a real click on its window."""
    before = len(env.service.reports("armed"))
    ran = len(env.service.reports("gesture-ran"))
    remote.send(channel, f"arm(function () {{ {script} report('gesture-ran'); }});")
    env.service.wait_reports("armed", before + 1)
    app.click_window(wid)
    env.service.wait_reports("gesture-ran", ran + 1)


def new_window(app: harness.App, known: list[int]) -> harness.WindowInfo:
    windows = app.wait_windows(len(known) + 1)
    fresh = [w for w in windows if w.id not in known]
    assert len(fresh) == 1, f"expected one new window, found {fresh}"
    return fresh[0]


def check_child(app: harness.App, window: harness.WindowInfo,
                place: tuple[int, int] | None = None) -> harness.Geometry:
    g = app.wait_geometry(window.id, lambda g: g.size == CHILD_SIZE
                          and (place is None or g.position == place))
    assert g.size == CHILD_SIZE, f"child window {g}"
    if place is not None:
        assert g.position == place, f"child window at {g.position}, asked for {place}"
    assert app.title(window.id) == harness.TITLE, app.title(window.id)
    return g


def quit_and_read_state(app: harness.App, env: harness.Env, wid: int) -> dict:
    app.key(wid, "ctrl+q")
    status = app.wait_exit(timeout=20)
    assert status == 0, f"exit status {status}; stderr: {app.stderr[-2000:]}"
    return parse_state(env.home.read_state())


def start(env: harness.Env, app: harness.App) -> int:
    wid = app.wait_window()
    env.service.wait_report("global", where=lambda r: r["channel"] == "")
    ready(env, "main")
    return wid


def ready(env: harness.Env, channel: str) -> None:
    """Waits until the channel's page takes scripts (remote_page reports "shown" then)."""
    env.service.wait_report("shown", where=lambda r: r["channel"] == channel)


def service_and_subdomain_open_numbered_children(env: harness.Env) -> None:
    serve_probe(env, "ziru.example", "/")
    serve_probe(env, "ziru.example", "/kid")
    serve_probe(env, "b.ziru.example", "/kid")
    remote = Remote(env.service)
    with env.launch() as app:
        wid = start(env, app)
        main_global = env.service.reports("global")[0]

        # A size in the request never survives; a position does.
        gesture(env, app, wid, remote, "main",
                "window.open('https://ziru.example/kid?ch=one', 'one', "
                "'left=200,top=150,width=400,height=300');")
        first = new_window(app, [wid])
        check_child(app, first, place=(200, 150))
        gesture(env, app, wid, remote, "main",
                "window.open('https://b.ziru.example/kid?ch=two#frag');")
        second = new_window(app, [wid, first.id])
        second_geometry = check_child(app, second)

        for channel, host, href in (
                ("one", "ziru.example", "https://ziru.example/kid?ch=one"),
                ("two", "b.ziru.example", "https://b.ziru.example/kid?ch=two#frag")):
            seen = env.service.wait_report("global", where=lambda r: r["channel"] == channel)
            assert (seen["__host"], seen["href"], seen["frame"]) == (host, href, "main"), seen
            assert (seen["type"], seen["value"], seen["frozen"]) == \
                ("object", main_global["value"], True), f"{channel}: {seen} vs {main_global}"
            assert seen["ua"] == main_global["ua"], seen
            request = env.service.requests(host, "/kid")[0]
            assert request.header("User-Agent") == main_global["ua"], request.headers
        assert env.home.handled_urls() == [], env.home.handled_urls()

        table = quit_and_read_state(app, env, wid)
    assert sorted(table) == ["main", "ziru-1", "ziru-2"], table
    assert (table["ziru-1"]["x"], table["ziru-1"]["y"]) == (200, 150), table["ziru-1"]
    assert (table["ziru-1"]["width"], table["ziru-1"]["height"]) == CHILD_SIZE, table
    assert (table["ziru-2"]["x"], table["ziru-2"]["y"]) == second_geometry.position, table


# Pop-ups that are not the service's: (what window.open asks for, what the system handler gets).
ELSEWHERE = [
    ("https://other.example/x?y=1#z", "https://other.example/x?y=1#z"),
    ("https://www.other.example/", "https://www.other.example/"),
    ("http://ziru.example/plain", "http://ziru.example/plain"),
    ("https://evilziru.example/", "https://evilziru.example/"),
    ("https://ziru.example.other.example/", "https://ziru.example.other.example/"),
]


def other_sites_go_to_the_system_handler(env: harness.Env) -> None:
    serve_probe(env, "ziru.example", "/")
    remote = Remote(env.service)
    with env.launch() as app:
        wid = start(env, app)
        for n, (asked, _) in enumerate(ELSEWHERE, start=1):
            gesture(env, app, wid, remote, "main", f"window.open({js(asked)});")
            env.home.wait_handled(n)
        assert env.home.handled_urls() == [h for _, h in ELSEWHERE], env.home.handled_urls()
        time.sleep(1.0)
        assert [w.id for w in app.windows()] == [wid], f"windows opened: {app.windows()}"
        fetched = [r for r in env.service.requests() if r.host != "ziru.example"]
        assert not fetched, f"the program fetched {[(r.host, r.path) for r in fetched]}"
        # The opener stays where it was.
        assert [r["href"] for r in env.service.reports("shown")] == [HOME]


def a_form_with_target_blank_opens_a_child_a_link_goes_to_the_system(env: harness.Env) -> None:
    body = ('<form id="f" action="https://ziru.example/formed" target="_blank">'
            '<input name="ch" value="form"><input name="q" value="a b"></form>'
            '<a id="l" href="https://a.ziru.example/linked?ch=link" target="_blank">link</a>')
    env.service.page("ziru.example", "/", remote_page(body=body, first_script=PROBE))
    serve_probe(env, "ziru.example", "/formed")
    serve_probe(env, "a.ziru.example", "/linked")
    remote = Remote(env.service)
    with env.launch() as app:
        wid = start(env, app)
        gesture(env, app, wid, remote, "main", "document.getElementById('f').submit();")
        formed = new_window(app, [wid])
        check_child(app, formed)
        seen = env.service.wait_report("global", where=lambda r: r["channel"] == "form")
        assert seen["href"] == "https://ziru.example/formed?ch=form&q=a+b", seen
        assert seen["type"] == "object", seen

        # A "_blank" link is taken over by the URL opener's link-click script: it goes to the
        # system's handler even on the service's own domain, and no child window opens.
        gesture(env, app, wid, remote, "main", "document.getElementById('l').click();")
        assert env.home.wait_handled(1) == ["https://a.ziru.example/linked?ch=link"]
        time.sleep(1.0)
        assert sorted(w.id for w in app.windows()) == sorted([wid, formed.id]), app.windows()
        assert not env.service.requests("a.ziru.example", "/linked")
        table = quit_and_read_state(app, env, wid)
    assert sorted(table) == ["main", "ziru-1"], table


def a_childs_pop_up_takes_the_next_number(env: harness.Env) -> None:
    serve_probe(env, "ziru.example", "/")
    serve_probe(env, "ziru.example", "/kid")
    serve_probe(env, "a.ziru.example", "/grandchild")
    remote = Remote(env.service)
    with env.launch() as app:
        wid = start(env, app)
        gesture(env, app, wid, remote, "main",
                "window.open('/kid?ch=kid', 'kid', 'left=60,top=40');")
        kid = new_window(app, [wid])
        check_child(app, kid, place=(60, 40))
        ready(env, "kid")

        gesture(env, app, kid.id, remote, "kid",
                "window.open('https://a.ziru.example/grandchild?ch=grand', 'grand', "
                "'left=300,top=250');")
        grand = new_window(app, [wid, kid.id])
        check_child(app, grand, place=(300, 250))
        seen = env.service.wait_report("global", where=lambda r: r["channel"] == "grand")
        assert seen["type"] == "object", seen

        # The child's pop-up to another site goes to the system like the main window's.
        gesture(env, app, kid.id, remote, "kid", "window.open('https://other.example/from-kid');")
        assert env.home.wait_handled(1) == ["https://other.example/from-kid"]

        gesture(env, app, wid, remote, "main",
                "window.open('/kid?ch=third', 'third', 'left=500,top=300');")
        third = new_window(app, [wid, kid.id, grand.id])
        check_child(app, third, place=(500, 300))
        table = quit_and_read_state(app, env, wid)
    places = {label: (rec["x"], rec["y"]) for label, rec in table.items()}
    assert places == {"main": places["main"], "ziru-1": (60, 40), "ziru-2": (300, 250),
                      "ziru-3": (500, 300)}, table


# Pop-up features and where the child then stands. Without a window manager a child that is not
# placed stands at (0, 0), so a lone coordinate that moved it would show.
PLACES = [
    ("left=300", (0, 0)),
    ("top=200", (0, 0)),
    ("screenX=300,width=500", (0, 0)),
    ("left=300,top=200", (300, 200)),
    ("screenX=120,screenY=90", (120, 90)),
    ("left=300,top=0", (300, 0)),
    ("left=0,top=0", (0, 0)),
]


def a_pop_up_is_placed_only_by_a_whole_position(env: harness.Env) -> None:
    serve_probe(env, "ziru.example", "/")
    serve_probe(env, "ziru.example", "/kid")
    remote = Remote(env.service)
    with env.launch() as app:
        wid = start(env, app)
        for n, (features, place) in enumerate(PLACES, start=1):
            gesture(env, app, wid, remote, "main",
                    f"var w = window.open('/kid?ch=k{n}', 'k{n}', {js(features)}); "
                    f"report('opened', {{n: {n}, proxy: typeof w}});")
            child = new_window(app, [wid])
            assert env.service.wait_report("opened", where=lambda r: r["n"] == n)["proxy"] == \
                "object", features
            ready(env, f"k{n}")  # loaded, so anything that would move it has happened
            check_child(app, child, place=place)
            g = app.settle(child.id)
            assert g.position == place, f"{features}: child at {g.position}, expected {place}"
            # Each page holds a connection open; closed, it leaves room for the next.
            app.close_window(child.id)
            deadline = time.monotonic() + 15
            while len(app.windows()) > 1:
                assert time.monotonic() < deadline, f"{features}: the child did not close"
                time.sleep(0.05)


def a_child_keeps_its_saved_geometry(env: harness.Env) -> None:
    serve_probe(env, "ziru.example", "/")
    serve_probe(env, "ziru.example", "/kid")
    remote = Remote(env.service)
    with env.launch() as app:
        wid = start(env, app)
        gesture(env, app, wid, remote, "main", "window.open('/kid?ch=kid', 'kid');")
        check_child(app, new_window(app, [wid]))
        table = quit_and_read_state(app, env, wid)
    assert "ziru-1" in table, table

    table["ziru-1"].update(width=900, height=650, x=480, y=120)
    env.home.write_state(table)
    env.service.reset()
    serve_probe(env, "ziru.example", "/")
    serve_probe(env, "ziru.example", "/kid")
    remote = Remote(env.service)
    with env.launch() as app:
        wid = start(env, app)
        gesture(env, app, wid, remote, "main", "window.open('/kid?ch=kid', 'kid');")
        kid = new_window(app, [wid])
        env.service.wait_report("global", where=lambda r: r["channel"] == "kid")
        app.wait_geometry(kid.id, lambda g: (g.position, g.size) == ((480, 120), (900, 650)))
        g = app.settle(kid.id)
        assert (g.position, g.size) == ((480, 120), (900, 650)), f"child window {g}"
        table = quit_and_read_state(app, env, wid)
    assert (table["ziru-1"]["x"], table["ziru-1"]["y"], table["ziru-1"]["width"],
            table["ziru-1"]["height"]) == (480, 120, 900, 650), table["ziru-1"]


if __name__ == "__main__":
    harness.main([
        service_and_subdomain_open_numbered_children,
        other_sites_go_to_the_system_handler,
        a_form_with_target_blank_opens_a_child_a_link_goes_to_the_system,
        a_childs_pop_up_takes_the_next_number,
        a_child_keeps_its_saved_geometry,
        a_pop_up_is_placed_only_by_a_whole_position,
    ])
