"""Tray icons that the service's pages make, as a panel on the session bus sees them: registered
with the StatusNotifierWatcher (also one that starts late or restarts), their properties and
menu read over D-Bus, the panel's clicks reaching the page's handler, and removal taking the icon
off the bus.

The panel is harness/sni_watcher.py: it records registrations and the items' signals, and the
test reads the items with the calls a panel makes.
"""

import contextlib
import os
import re
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import Remote, js, remote_page  # noqa: E402
from harness.sni_watcher import Items, Watcher  # noqa: E402

ITEM_NAME = re.compile(r"^org\.kde\.StatusNotifierItem-(\d+)-(\d+)$")
SIZE = 24

# The page's helpers: a tray icon whose events are reported, and each call's outcome reported
# under a name.
PAGE_JS = """
var S = window.__SHELL__;
function outcome(name, promise) {
  promise.then(function (v) { report(name, {ok: true, value: v}); },
               function (e) { report(name, {ok: false, message: e && e.message}); });
}
function newTray(name, options) {
  var handler = S.core.transformCallback(function (e) { report('tray-event', e); });
  outcome(name, S.tray.new({options: options, handler: handler}));
}
// The first pixel half-transparent red, the others opaque blue.
function trayImage(size) {
  var rgba = [];
  for (var i = 0; i < size * size; ++i) {
    rgba.push.apply(rgba, i ? [0, 0, 255, 255] : [255, 0, 0, 128]);
  }
  return S.image.new({rgba: rgba, width: size, height: size});
}
"""


def ok(env: harness.Env, name: str):
    result = env.service.wait_report(name)
    assert result["ok"], result
    return result.get("value")


def tray_event(env: harness.Env, count: int) -> dict:
    event = env.service.wait_reports("tray-event", count)[-1]
    return {k: v for k, v in event.items()
            if k not in ("kind", "href", "frame") and not k.startswith("__")}


def start_page(env: harness.Env) -> Remote:
    remote = Remote(env.service)
    env.service.page("ziru.example", "/", remote_page(body=f"<script>{PAGE_JS}</script>"))
    return remote


def infra(env: harness.Env) -> str:
    return os.path.join(env.case_dir, "bus")


@contextlib.contextmanager
def panel_reader(env: harness.Env):
    """Reads the program's items over the test bus as a panel does."""
    os.makedirs(infra(env), exist_ok=True)
    items = Items(env.bus.address)
    try:
        yield items
    finally:
        items.close()


@contextlib.contextmanager
def shown_with_panel(env: harness.Env):
    """The program showing the page, with a panel there from the start:
    (remote, items, panel, app)."""
    remote = start_page(env)
    with panel_reader(env) as items, Watcher(env.bus.address, infra(env)) as panel, \
            env.launch() as app:
        app.wait_window()
        env.service.wait_report("shown")
        yield remote, items, panel, app


def an_icon_reaches_the_panel_and_the_panels_clicks_reach_the_page(env: harness.Env) -> None:
    remote = start_page(env)
    with panel_reader(env) as items:
        with env.launch() as app:
            app.wait_window()
            env.service.wait_report("shown")
            # No panel yet: the icon is made all the same, and waits for one.
            remote.send("main", f"""trayImage({SIZE}).then(function (image) {{
                newTray('made', {{id: 'inbox', icon: image, tooltip: '3 unread',
                                  title: 'ZIRU Mail'}});
            }});""")
            rid, tray_id = ok(env, "made")
            assert tray_id == "inbox", (rid, tray_id)

            with Watcher(env.bus.address, infra(env), "watcher-1") as panel:
                [name] = panel.wait(panel.registrations, describe="the icon's registration")
                match = ITEM_NAME.match(name)
                assert match and match.group(1) == str(app.pid), name

                found = items.properties(name)
                pixmaps = found.pop("IconPixmap")
                assert [(w, h, len(data)) for w, h, data in pixmaps] == [
                    (SIZE, SIZE, SIZE * SIZE * 4)], pixmaps
                # ARGB, most significant byte first.
                first_pixels = list(pixmaps[0][2][:8])
                assert first_pixels == [128, 255, 0, 0, 255, 0, 0, 255], first_pixels
                assert found["ToolTip"][2] == "3 unread", found
                assert {k: found[k] for k in ("Category", "Id", "Title", "Status", "ItemIsMenu",
                                              "Menu")} == {
                    "Category": "ApplicationStatus", "Id": "inbox", "Title": "ZIRU Mail",
                    "Status": "Active", "ItemIsMenu": False, "Menu": "/MenuBar"}, found
                # The icon has no menu: the exported one is empty.
                revision, layout = items.layout(name)
                assert layout == (0, {"children-display": "submenu"}, []), layout

                # What the panel reports of clicks reaches the page's handler.
                for count, (method, button) in enumerate(
                        [("Activate", "Left"), ("SecondaryActivate", "Middle"),
                         ("ContextMenu", "Right")], start=1):
                    items.item(name, method, 5, 6)
                    event = tray_event(env, count)
                    assert event == {
                        "type": "Click", "id": "inbox", "button": button, "buttonState": "Up",
                        "position": {"x": 5, "y": 6},
                        "rect": {"position": {"x": 5, "y": 6}, "size": {"width": 0, "height": 0}},
                    }, event

                # Changes reach the panel as the protocol's signals.
                remote.send("main", f"""outcome('changed', Promise.all([
                    S.tray.setTitle({{rid: {rid}, value: 'Changed'}}),
                    S.tray.setTooltip({{rid: {rid}, value: null}}),
                    S.tray.setVisible({{rid: {rid}, value: false}}),
                    S.tray.setIcon({{rid: {rid}, icon: null}})]));""")
                ok(env, "changed")
                for member in ("NewTitle", "NewToolTip", "NewIcon"):
                    panel.wait(lambda: panel.signals(member), describe=member)
                [status] = panel.wait(lambda: panel.signals("NewStatus"), describe="NewStatus")
                assert status["args"] == ["Passive"] and status["path"] == "/StatusNotifierItem", \
                    status
                found = items.properties(name)
                assert (found["Title"], found["ToolTip"][2], found["Status"],
                        found["IconPixmap"]) == ("Changed", "", "Passive", []), found

            # The panel restarts: the icon registers again with the new one.
            with Watcher(env.bus.address, infra(env), "watcher-2") as panel:
                assert panel.wait(panel.registrations) == [name]
                remote.send("main",
                            f"outcome('removed', S.tray.removeById({{id: {js(tray_id)}}}));")
                ok(env, "removed")
                panel.wait(lambda: not items.has_owner(name), describe="the name given up")
            remote.send("main", "outcome('looked-up', S.tray.byId({id: 'inbox'}));")
            assert ok(env, "looked-up") is None


def each_icon_is_an_item_of_its_own(env: harness.Env) -> None:
    with shown_with_panel(env) as (remote, items, panel, app):
        # A large picture reaches the panel scaled down to a size panels draw.
        remote.send("main", """trayImage(300).then(function (image) {
            newTray('first', {id: 'a', title: 'A', icon: image});
        });""")
        first = ok(env, "first")
        remote.send("main", "newTray('second', {title: 'B', visible: false});")
        second = ok(env, "second")
        names = panel.wait(lambda: len(panel.registrations()) == 2 and panel.registrations())
        assert sorted(int(ITEM_NAME.match(n).group(2)) for n in names) == [1, 2], names
        shown = {items.properties(n)["Id"]: items.properties(n) for n in names}
        assert {i: (p["Title"], p["Status"]) for i, p in shown.items()} == {
            "a": ("A", "Active"), second[1]: ("B", "Passive")}, shown
        pixmaps = shown["a"]["IconPixmap"]
        assert [(w, h, len(data)) for w, h, data in pixmaps] == [(256, 256, 256 * 256 * 4)], \
            [(w, h, len(data)) for w, h, data in pixmaps]
        assert list(pixmaps[0][2][-4:]) == [255, 0, 0, 255], list(pixmaps[0][2][-4:])
        assert shown[second[1]]["IconPixmap"] == [], shown

        # Closing the first icon's resource takes that icon, and only that one, off the bus.
        name_of = {items.properties(n)["Id"]: n for n in names}
        remote.send("main", f"outcome('closed', S.core.invoke('@resources/close', "
                            f"{{rid: {first[0]}}}));")
        ok(env, "closed")
        panel.wait(lambda: not items.has_owner(name_of["a"]), describe="the first one gone")
        assert items.has_owner(name_of[second[1]])
        remote.send("main", "outcome('again', S.tray.byId({id: 'a'}));")
        assert ok(env, "again") is None


def the_icons_menu_is_the_pages_menu(env: harness.Env) -> None:
    with shown_with_panel(env) as (remote, items, panel, app):
        # Open, a separator, and a submenu with a check item and a disabled item.
        remote.send("main", """(async function () {
            var chosen = S.core.transformCallback(function (id) { report('chosen', {id: id}); });
            var entry = function (kind, options) {
                return S.menu.new({kind: kind, options: options, handler: chosen});
            };
            var open = await entry('MenuItem', {id: 'open', text: 'Open_inbox',
                                                accelerator: 'CmdOrCtrl+O'});
            var line = await entry('Predefined', {item: 'Separator'});
            var mute = await entry('Check', {id: 'mute', text: 'Mute', checked: true});
            var off = await entry('MenuItem', {id: 'off', text: 'Sync', enabled: false});
            var more = await entry('Submenu', {id: 'more', text: 'More',
                                               items: [[mute[0], 'Check'], [off[0], 'MenuItem']]});
            var menu = await entry('Menu', {items: [[open[0], 'MenuItem'], [line[0], 'Predefined'],
                                                    [more[0], 'Submenu']]});
            window.openRid = open[0];
            newTray('made', {id: 'mail', menu: menu[0], menuOnLeftClick: false});
        })();""")
        ok(env, "made")
        [name] = panel.wait(panel.registrations, describe="the icon's registration")
        assert items.properties(name)["ItemIsMenu"] is False

        def tree(node):
            _, props, children = node
            return (props, [tree(c) for c in children])

        def ids(node, found):
            number, props, children = node
            if "label" in props:
                found[props["label"]] = number
            for child in children:
                ids(child, found)
            return found

        _, layout = items.layout(name)
        assert tree(layout) == ({"children-display": "submenu"}, [
            ({"label": "Open__inbox", "shortcut": [["Control", "O"]]}, []),
            ({"type": "separator"}, []),
            ({"label": "More", "children-display": "submenu"}, [
                ({"label": "Mute", "toggle-type": "checkmark", "toggle-state": 1}, []),
                ({"label": "Sync", "enabled": False}, []),
            ]),
        ]), tree(layout)

        # The panel's click on an item reaches the page's handler with the item's id; a
        # check item flips first.
        numbers = ids(layout, {})
        items.click_menu_item(name, numbers["Open__inbox"])
        assert env.service.wait_report("chosen")["id"] == "open"
        # Only a signal sent after this click tells of the flip.
        updates = len(panel.signals("LayoutUpdated"))
        items.click_menu_item(name, numbers["Mute"])
        chosen = env.service.wait_reports("chosen", 2)
        assert chosen[-1]["id"] == "mute", chosen
        panel.wait(lambda: len(panel.signals("LayoutUpdated")) > updates,
                   describe="LayoutUpdated")
        _, layout = items.layout(name)
        assert tree(layout)[1][2][1][0] == (
            {"label": "Mute", "toggle-type": "checkmark", "toggle-state": 0}, []), layout

        # A change the page makes to an item reaches the panel.
        remote.send("main", "outcome('renamed', S.menu.setText("
                            "{rid: window.openRid, kind: 'MenuItem', text: 'Read'}));")
        ok(env, "renamed")
        panel.wait(lambda: "Read" in ids(items.layout(name)[1], {}), describe="the new text")


if __name__ == "__main__":
    harness.main([an_icon_reaches_the_panel_and_the_panels_clicks_reach_the_page,
                  each_icon_is_an_item_of_its_own,
                  the_icons_menu_is_the_pages_menu])
