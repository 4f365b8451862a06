"""The menu bar and the Navigate commands, driven by the keyboard as a user drives them.

Pages run what the test sends them (harness.Remote) and report every pageshow, so the test sees
which document each window shows; the recording system handler shows what was handed out.
"""

import os
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import Remote, js, parse_state, remote_page  # noqa: E402
from harness.a11y import AccessibilityBus  # noqa: E402

HOME = "https://ziru.example/"


def shown(env: harness.Env, href: str, count: int = 1, channel: str = "main") -> list[dict]:
    """Waits for the count-th pageshow of href in the channel's window."""
    return env.service.wait_reports(
        "shown", count, where=lambda r: r["href"] == href and r["channel"] == channel)


def shown_count(env: harness.Env, href: str, channel: str = "main") -> int:
    return len([r for r in env.service.reports("shown")
                if r["href"] == href and r["channel"] == channel])


def serve(env: harness.Env, *paths: str, host: str = "ziru.example") -> None:
    for path in paths:
        env.service.page(host, path, remote_page(body=f"<p>{path}</p>", title=path))


def still_there(env: harness.Env, remote: Remote, channel: str = "main") -> None:
    """A barrier: the channel's document runs a script sent now and reports from where it is. A
    document that replaced it reports "shown" first, so a count of "shown" taken after this sees
    any navigation that started before."""
    before = len([r for r in env.service.reports("still-there") if r["channel"] == channel])
    remote.send(channel, "report('still-there', {channel: __channel});")
    env.service.wait_reports("still-there", before + 1, where=lambda r: r["channel"] == channel)


def go(remote: Remote, url: str, channel: str = "main") -> None:
    remote.send(channel, f"location.href = {js(url)};")


def open_child(env: harness.Env, app: harness.App, main_wid: int, remote: Remote,
               url: str, name: str) -> int:
    """Opens a pop-up from the main window with a real click; returns its X window."""
    remote.send("main", f"arm(function () {{ window.open({js(url)}, {js(name)}); }});")
    env.service.wait_report("armed", where=lambda r: r["channel"] == "main")
    app.click_window(main_wid)
    windows = app.wait_windows(2)
    return next(w.id for w in windows if w.id != main_wid)


NAVIGATE_ITEMS = ["Back", "Forward", "Reload", "Home", "Open This Page in Browser"]


def the_menu(bars: list[dict], name: str) -> dict:
    return next(m for m in bars[0]["menus"] if m["name"] == name)


def items_showing(menu: dict) -> list[str]:
    return [i["name"] for i in menu["items"] if i["showing"] and i["role"] != "separator"]


def menu_bar_and_navigate_menu_on_screen(env: harness.Env) -> None:
    """What the accessibility tree (what a screen reader reads off the screen) says is shown."""
    serve(env, "/")
    with AccessibilityBus(env.bus.address, env.xvfb.display, env.home.runtime,
                          env.case_dir) as a11y, env.launch() as app:
        wid = app.wait_window()
        shown(env, HOME)
        bars = a11y.wait_menus(app.pid, lambda b: len(b) == 1 and b[0]["showing"])
        names = [m["name"] for m in bars[0]["menus"]]
        print(f"menu bar: {names}")
        # Navigate sits before the last two menus of the bar.
        assert names.count("Navigate") == 1 and names.index("Navigate") == len(names) - 3, names
        assert all(not items_showing(m) for m in bars[0]["menus"]), bars
        app.screenshot(os.path.join(env.case_dir, "menu-bar.png"))

        # F10 opens the first menu of the bar; stepping right to Navigate opens that one.
        app.key(wid, "F10")
        for _ in range(names.index("Navigate")):
            app.xdotool("key", "Right")
        bars = a11y.wait_menus(app.pid,
                               lambda b: items_showing(the_menu(b, "Navigate")) == NAVIGATE_ITEMS)
        print(f"open: {[(m['name'], items_showing(m)) for m in bars[0]['menus']]}")
        # Navigate alone is open.
        assert [m["name"] for m in bars[0]["menus"] if items_showing(m)] == ["Navigate"], bars
        app.screenshot(os.path.join(env.case_dir, "navigate-open.png"))
        app.xdotool("key", "Escape", "Escape")
        a11y.wait_menus(app.pid, lambda b: not items_showing(the_menu(b, "Navigate")))
        assert app.alive()


def back_forward_and_reload_keys(env: harness.Env) -> None:
    serve(env, "/", "/two")
    remote = Remote(env.service)
    with env.launch() as app:
        wid = app.wait_window()
        shown(env, HOME)
        go(remote, "https://ziru.example/two")
        shown(env, HOME + "two")

        app.key(wid, "ctrl+bracketleft")
        shown(env, HOME, count=2)
        app.key(wid, "ctrl+bracketright")
        shown(env, HOME + "two", count=2)

        before = len(env.service.requests("ziru.example", "/two"))
        app.key(wid, "ctrl+r")
        env.service.wait_request("ziru.example", "/two", count=before + 1)
        shown(env, HOME + "two", count=3)

        # Back once more, this time through the menu: F10, right to Navigate, its first item.
        app.key(wid, "F10")
        for key in ["Right"] * 4 + ["Down", "Return"]:
            app.xdotool("key", key)
        shown(env, HOME, count=3)
        assert shown_count(env, HOME + "two") == 3, env.service.reports("shown")


def home_key_loads_the_home_page(env: harness.Env) -> None:
    serve(env, "/", "/elsewhere")
    remote = Remote(env.service)
    with env.launch() as app:
        wid = app.wait_window()
        shown(env, HOME)
        go(remote, "https://ziru.example/elsewhere?x=1")
        shown(env, HOME + "elsewhere?x=1")
        app.key(wid, "ctrl+shift+h")
        shown(env, HOME, count=2)
        assert len(env.service.requests("ziru.example", "/")) == 2


def open_in_browser_hands_over_the_main_page(env: harness.Env) -> None:
    serve(env, "/", "/deep/page")
    remote = Remote(env.service)
    page = HOME + "deep/page?q=1&r=%C3%A9#part"
    with env.launch() as app:
        wid = app.wait_window()
        shown(env, HOME)
        go(remote, page)
        shown(env, page)
        app.key(wid, "ctrl+shift+o")
        assert env.home.wait_handled(1) == [page], env.home.handled_urls()
        # Nothing else happened to the page: the document the key found still answers, and a
        # reload or navigation the key started would have replaced it before it could.
        still_there(env, remote)
        assert shown_count(env, page) == 1
        assert len(env.service.requests("ziru.example", "/deep/page")) == 1


def commands_follow_the_focused_window(env: harness.Env) -> None:
    """Home acts on the focused child; Open in Browser always hands over the main window's page."""
    serve(env, "/", "/main-page")
    serve(env, "/child", host="a.ziru.example")
    remote = Remote(env.service)
    child_url = "https://a.ziru.example/child"
    with env.launch() as app:
        wid = app.wait_window()
        shown(env, HOME)
        go(remote, HOME + "main-page")
        shown(env, HOME + "main-page")

        child = open_child(env, app, wid, remote, child_url, "kid")
        shown(env, child_url, channel="kid")

        app.key(child, "ctrl+shift+o")
        assert env.home.wait_handled(1) == [HOME + "main-page"], env.home.handled_urls()

        app.key(child, "ctrl+shift+h")
        shown(env, HOME, channel="kid")
        still_there(env, remote)
        assert shown_count(env, HOME) == 1, "the main window went home as well"
        assert shown_count(env, HOME + "main-page") == 1

        # Back in the child moves the child's history, not the main window's.
        app.key(child, "ctrl+bracketleft")
        shown(env, child_url, count=2, channel="kid")
        assert shown_count(env, HOME + "main-page") == 1

        # With the main window focused again, Home acts there.
        app.key(wid, "ctrl+shift+h")
        shown(env, HOME, count=2)


def check_quit(app: harness.App, env: harness.Env) -> None:
    status = app.wait_exit(timeout=20)
    assert status == 0, f"exit status {status}; stderr: {app.stderr[-2000:]}"
    text = env.home.read_state()
    assert text is not None, "no window-state file after Quit"
    table = parse_state(text)
    assert list(table) == ["main"], table


def quit_key_ends_and_saves(env: harness.Env) -> None:
    serve(env, "/")
    with env.launch() as app:
        wid = app.wait_window()
        shown(env, HOME)
        assert env.home.read_state() is None
        app.key(wid, "ctrl+q")
        check_quit(app, env)


def quit_from_the_menu_ends_and_saves(env: harness.Env) -> None:
    serve(env, "/")
    with env.launch() as app:
        wid = app.wait_window()
        shown(env, HOME)
        # F10 opens the first menu (ZIRU); Up wraps to its last item, Quit.
        app.key(wid, "F10")
        time.sleep(0.3)
        app.xdotool("key", "Up")
        time.sleep(0.3)
        app.xdotool("key", "Return")
        check_quit(app, env)


if __name__ == "__main__":
    harness.main([
        menu_bar_and_navigate_menu_on_screen,
        back_forward_and_reload_keys,
        home_key_loads_the_home_page,
        open_in_browser_hands_over_the_main_page,
        commands_follow_the_focused_window,
        quit_key_ends_and_saves,
        quit_from_the_menu_ends_and_saves,
    ])
