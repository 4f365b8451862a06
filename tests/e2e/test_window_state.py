"""Saved window geometry across launches: the file written at exit, and what a launch makes of it.

Without a window manager (Xvfb) a window sits exactly where the program puts it, so positions and
sizes read back from X are the program's own.
"""

import json
import os
import shutil
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import document, parse_state  # noqa: E402

MEMBERS = ["width", "height", "x", "y", "prev_x", "prev_y",
           "maximized", "visible", "decorated", "fullscreen"]
SCREEN = (1920, 1080)


def record(width=1111, height=777, x=40, y=30, prev_x=0, prev_y=0, maximized=False,
           visible=True, decorated=True, fullscreen=False, **extra) -> dict:
    fields = dict(width=width, height=height, x=x, y=y, prev_x=prev_x, prev_y=prev_y,
                  maximized=maximized, visible=visible, decorated=decorated,
                  fullscreen=fullscreen)
    fields.update(extra)
    return fields


def check_state_text(text: str) -> dict:
    """The file is the pretty-printed table of well-formed ten-member records."""
    assert text is not None, "no window-state file was written"
    table = parse_state(text)
    assert isinstance(table, dict), table
    assert text == json.dumps(table, indent=2), f"not in the pretty-printed form:\n{text}"
    for label, rec in table.items():
        assert list(rec) == MEMBERS, f"{label}: members {list(rec)}"
        for name in MEMBERS[:2]:
            assert type(rec[name]) is int and 0 <= rec[name] < 2**32, f"{label}.{name}={rec[name]}"
        for name in MEMBERS[2:6]:
            assert type(rec[name]) is int and -2**31 <= rec[name] < 2**31, f"{label}.{name}"
        for name in MEMBERS[6:]:
            assert type(rec[name]) is bool, f"{label}.{name}={rec[name]!r}"
    return table


def close_and_wait(app: harness.App, wid: int) -> None:
    app.close_window(wid)
    status = app.wait_exit(timeout=20)
    assert status == 0, f"exit status {status} after closing the window; stderr: {app.stderr[-2000:]}"
    deadline_ok = harness.wait_until(lambda: not app.group_alive(), 15)
    assert deadline_ok, "processes of the program outlived it"


def launch_measure_close(env: harness.Env, extra_env=None, state_file=None,
                         expect=None) -> tuple[harness.Geometry, dict]:
    """One launch: the main window's settled geometry, then the file the exit wrote.

    expect(geometry) is what the window should come to; it is waited for before the geometry
    settles, since a quiet spell alone may end before a late change on a loaded machine. The
    caller still checks the settled geometry, which is returned whether expect held or not.
    """
    with env.launch(extra_env) as app:
        wid = app.wait_window()
        if expect is not None:
            app.wait_geometry(wid, expect)
        geometry = app.settle(wid)
        close_and_wait(app, wid)
    if state_file is None:
        return geometry, check_state_text(env.home.read_state())
    with open(state_file, encoding="utf-8") as f:
        return geometry, check_state_text(f.read())


def serve_home(env: harness.Env) -> None:
    env.service.page("ziru.example", "/", document(body="<p>home</p>"))


def first_launch_writes_main_at_exit(env: harness.Env) -> None:
    serve_home(env)
    shutil.rmtree(env.home.state)  # the save makes the folder with its parents
    with env.launch() as app:
        wid = app.wait_window()
        geometry = app.wait_geometry(wid, lambda g: g.size == (1360, 860))
        assert geometry.size == (1360, 860), geometry
        # The focus request reaches the X server after the first configure on a loaded machine.
        assert harness.wait_until(lambda: app.x11.focused() == wid, 15), \
            f"focus on {app.x11.focused():#x}, not {wid:#x}"
        assert env.home.read_state() is None, "the file was written before the exit"
        close_and_wait(app, wid)
    table = check_state_text(env.home.read_state())
    assert list(table) == ["main"], table
    assert table["main"] == record(1360, 860, geometry.x, geometry.y), table
    assert os.listdir(env.home.state_dir) == [".window-state.json"], \
        f"left beside the file: {os.listdir(env.home.state_dir)}"


def scale_two_records_physical_pixels(env: harness.Env) -> None:
    serve_home(env)
    geometry, table = launch_measure_close(env, {"GDK_SCALE": "2"},
                                           expect=lambda g: g.size == (2720, 1720))
    assert geometry.size == (2720, 1720), f"X window at GDK_SCALE=2: {geometry.size}"
    assert (table["main"]["width"], table["main"]["height"]) == (2720, 1720), table


def second_launch_restores_a_changed_record(env: harness.Env) -> None:
    serve_home(env)
    launch_measure_close(env)
    table = json.loads(env.home.read_state())
    table["main"].update(width=1200, height=700, x=150, y=90)
    table["ziru-7"] = record(1100, 780, 400, 300)  # a label this launch never uses
    env.home.write_state(table)
    written = os.stat(env.home.state_file).st_ino

    with env.launch() as app:
        wid = app.wait_window()
        app.wait_geometry(wid, lambda g: (g.position, g.size) == ((150, 90), (1200, 700)))
        restored = app.settle(wid)
        assert (restored.position, restored.size) == ((150, 90), (1200, 700)), restored
        app.move(wid, 300, 200)
        app.resize(wid, 1100, 650)
        moved = app.wait_geometry(wid, lambda g: (g.position, g.size) == ((300, 200), (1100, 650)))
        assert (moved.position, moved.size) == ((300, 200), (1100, 650)), moved
        close_and_wait(app, wid)
    # Replaced by a rename, never rewritten in place: a crash mid-write keeps the old file.
    assert os.stat(env.home.state_file).st_ino != written, "the file was rewritten in place"
    table = check_state_text(env.home.read_state())
    assert table["main"] == record(1100, 650, 300, 200, prev_x=150, prev_y=90), table["main"]
    assert table["ziru-7"] == record(1100, 780, 400, 300), "a record of an unused label changed"

    # A launch in which nothing moves keeps the record as it was: the restore is no move, and
    # neither is the window's first report of the place the restore gave it.
    geometry, table = launch_measure_close(
        env, expect=lambda g: (g.position, g.size) == ((300, 200), (1100, 650)))
    assert (geometry.position, geometry.size) == ((300, 200), (1100, 650)), geometry
    assert table["main"] == record(1100, 650, 300, 200, prev_x=150, prev_y=90), table["main"]


def state_file_follows_xdg_state_home(env: harness.Env) -> None:
    serve_home(env)
    elsewhere = os.path.join(env.case_dir, "elsewhere", "state")
    path = os.path.join(elsewhere, harness.APP_ID, ".window-state.json")
    _, table = launch_measure_close(env, {"XDG_STATE_HOME": elsewhere}, state_file=path)
    assert list(table) == ["main"], table
    assert env.home.read_state() is None, "written under the default folder as well"

    # Without XDG_STATE_HOME the file goes to ~/.local/state/<application identifier>.
    geometry, table = launch_measure_close(env, {"XDG_STATE_HOME": None})
    assert os.path.dirname(env.home.state_file) == os.path.join(
        env.program_env()["HOME"], ".local", "state", harness.APP_ID)
    assert list(table) == ["main"], table


# Files that must be ignored as a whole. Each carries an otherwise valid "main" record at
# 1111 x 777, so a file read in part would show in the window's size.
GOOD_MAIN = json.dumps(record())
MALFORMED = [
    ("not JSON", '{"main": ' + GOOD_MAIN + ","),
    ("empty file", ""),
    ("top level is an array", "[" + GOOD_MAIN + "]"),
    ("top level is a record", GOOD_MAIN),
    ("a record lacks fullscreen",
     json.dumps({"main": record(), "ziru-1": {k: v for k, v in record().items() if k != "fullscreen"}})),
    ("a member repeated", '{"main": ' + GOOD_MAIN[:-1] + ', "width": 1111}}'),
    ("a boolean written as text", json.dumps({"main": record(maximized="false")})),
    ("a size written as a float", json.dumps({"main": record(width=1111.5)})),
    ("a negative width", json.dumps({"main": record(), "ziru-1": record(width=-1)})),
    ("x beyond 32 bits", json.dumps({"main": record(x=2**31)})),
    ("a record that is not an object", json.dumps({"main": record(), "ziru-1": [1, 2]})),
]


def malformed_files_are_ignored_and_replaced(env: harness.Env) -> None:
    serve_home(env)
    failures = []
    for name, text in MALFORMED:
        env.home.write_state(text)
        geometry, table = launch_measure_close(env, expect=lambda g: g.size == (1360, 860))
        if geometry.size != (1360, 860) or list(table) != ["main"] \
                or table["main"]["width"] != 1360 or table["main"]["height"] != 860:
            failures.append(f"{name}: window {geometry}, file {table}")
    assert not failures, "malformed files were used:\n" + "\n".join(failures)


# Saved records that are used, in whole or in part: (name, record, expected size, where the
# window must be, or None where it must not be at the saved place).
ACCEPTED = [
    ("an unknown member is skipped", record(zoom=3), (1111, 777), (40, 30)),
    ("top-left corner just on the screen", record(x=1919, y=1079), (1111, 777), (1919, 1079)),
    ("only the top-right corner on the screen (left edge counts)",
     record(x=-1111, y=100), (1111, 777), (-1111, 100)),
    ("no corner on the screen: right edge excluded", record(x=1920, y=100), (1111, 777), None),
    ("no corner on the screen: left of it", record(x=-1112, y=100), (1111, 777), None),
    ("covering the screen with every corner outside",
     record(width=2200, height=1300, x=-100, y=-100), (2200, 1300), None),
]


def saved_records_restore_size_and_place_by_the_corner_rule(env: harness.Env) -> None:
    serve_home(env)
    failures = []
    for name, saved, size, place in ACCEPTED:
        env.home.write_state({"main": saved})
        geometry, table = launch_measure_close(
            env, expect=lambda g, size=size, place=place: g.size == size
            and (place is None or g.position == place))
        placed_ok = geometry.position == place if place else \
            geometry.position != (saved["x"], saved["y"])
        if geometry.size != size or not placed_ok:
            failures.append(f"{name}: window at {geometry.position} size {geometry.size}")
        if list(table["main"]) != MEMBERS:
            failures.append(f"{name}: record written back as {table['main']}")
    assert not failures, "\n".join(failures)

    # A record equal to the default record counts as no saved state.
    default = record(0, 0, 0, 0)
    env.home.write_state({"main": default})
    geometry, table = launch_measure_close(env, expect=lambda g: g.size == (1360, 860))
    assert geometry.size == (1360, 860), geometry
    assert (table["main"]["width"], table["main"]["height"]) == (1360, 860), table


if __name__ == "__main__":
    harness.main([
        first_launch_writes_main_at_exit,
        scale_two_records_physical_pixels,
        second_launch_restores_a_changed_record,
        state_file_follows_xdg_state_home,
        malformed_files_are_ignored_and_replaced,
        saved_records_restore_size_and_place_by_the_corner_rule,
    ])
