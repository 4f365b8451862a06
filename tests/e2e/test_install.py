"""The installed program: what the install rules put where, and the program run from there as a
desktop runs it, known by its application identifier, one instance per user.

Each case installs the build folder of --binary into a prefix of its own (`cmake --install
--prefix`) and runs the program from that prefix, never the build tree's.
"""

import configparser
import os
import shutil
import struct
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import APP_ID, document, parse_state  # noqa: E402
from harness.launcher import LauncherSignals  # noqa: E402
from harness.procs import group_members  # noqa: E402

PROGRAM = "ziru-desktop"
EXTENSION = "libziru-web-extension.so"
DESKTOP_ENTRY = f"{APP_ID}.desktop"
# The repository's icons and the theme folders they go to: (folder, pixel size).
ICONS = [("32x32", 32), ("128x128", 128), ("128x128@2", 256)]

# A page call (answered through the web process extension), a badge count and a notification.
CALLS_JS = """
var api = window.__SHELL__;
new Notification('Installed', {body: 'from the installed program'});
api.app.name()
  .then(function (name) {
    return api.window.setBadgeCount({count: 3}).then(function () { return name; });
  })
  .then(function (name) { report('called', {ok: true, name: name}); },
        function (e) { report('called', {ok: false, message: String(e && e.message)}); });
"""


def build_folder(binary: str) -> str:
    """The CMake build folder that holds the program under test."""
    folder = os.path.dirname(os.path.abspath(binary))
    while not os.path.exists(os.path.join(folder, "CMakeCache.txt")):
        parent = os.path.dirname(folder)
        if parent == folder:
            raise AssertionError(f"{binary} is not inside a CMake build folder")
        folder = parent
    return folder


def install(env: harness.Env, staged: bool = False) -> str:
    """`cmake --install` of the build folder into a prefix in the case's folder, or, staged,
    into /usr under DESTDIR as a package build does. Returns the folder of the prefix's files."""
    root = os.path.join(env.case_dir, "install")
    prefix, destdir, files = ("/usr", root, os.path.join(root, "usr")) if staged else (root, "", root)
    done = subprocess.run(["cmake", "--install", build_folder(env.binary), "--prefix", prefix],
                          env={**os.environ, "DESTDIR": destdir}, capture_output=True, text=True,
                          timeout=120)
    assert done.returncode == 0, f"cmake --install failed: {done.stdout}{done.stderr}"
    return files


def installed_files(prefix: str) -> set[str]:
    found = set()
    for folder, _, files in os.walk(prefix):
        found.update(os.path.relpath(os.path.join(folder, f), prefix) for f in files)
    return found


def png_size(path: str) -> tuple[int, int]:
    with open(path, "rb") as f:
        header = f.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    return struct.unpack(">II", header[16:24])


def desktop_entry(path: str) -> dict[str, str]:
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str  # keys are case-sensitive
    parser.read(path, encoding="utf-8")
    return dict(parser["Desktop Entry"])


def validate(*argv: str) -> None:
    done = subprocess.run(list(argv), capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, f"{' '.join(argv)}:\n{done.stdout}{done.stderr}"


def desktop_env(prefix: str) -> dict[str, str]:
    """What a desktop session gives a program it starts from an installation in `prefix`."""
    return {"XDG_DATA_DIRS": f"{os.path.join(prefix, 'share')}:/usr/local/share:/usr/share"}


def mapped_extensions(app: harness.App) -> set[str]:
    """Where the program's processes (its web processes) loaded the web process extension from."""
    paths = set()
    for pid in group_members(app.pid):
        try:
            with open(f"/proc/{pid}/maps") as f:
                paths.update(line.split()[-1] for line in f if line.rstrip().endswith(EXTENSION))
        except OSError:
            continue
    return paths


def wait_until(condition, timeout: float, what: str) -> None:
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"not within {timeout}s: {what}")
        time.sleep(0.05)


def the_install_rules_lay_out_a_desktop_application(env: harness.Env) -> None:
    prefix = install(env, staged=True)
    files = installed_files(prefix)
    lib = [f for f in files if f.endswith(EXTENSION)]
    assert len(lib) == 1, files
    extension_folder = os.path.dirname(lib[0])
    assert extension_folder.startswith("lib") and extension_folder.endswith(
        "/ziru-desktop/web-extensions"), lib
    expected = {f"bin/{PROGRAM}", lib[0], f"share/applications/{DESKTOP_ENTRY}",
                f"share/metainfo/{APP_ID}.metainfo.xml"}
    expected |= {f"share/icons/hicolor/{folder}/apps/{APP_ID}.png" for folder, _ in ICONS}
    assert files == expected, sorted(files ^ expected)
    assert os.access(os.path.join(prefix, "bin", PROGRAM), os.X_OK)
    for folder, size in ICONS:
        path = os.path.join(prefix, f"share/icons/hicolor/{folder}/apps/{APP_ID}.png")
        assert png_size(path) == (size, size), (path, png_size(path))

    entry_path = os.path.join(prefix, "share/applications", DESKTOP_ENTRY)
    validate("desktop-file-validate", entry_path)
    validate("appstreamcli", "validate", "--no-net",
             os.path.join(prefix, "share/metainfo", f"{APP_ID}.metainfo.xml"))
    entry = desktop_entry(entry_path)
    assert {k: entry.get(k) for k in ("Type", "Name", "Exec", "Icon", "StartupWMClass",
                                      "StartupNotify")} == {
        "Type": "Application", "Name": "ZIRU", "Exec": PROGRAM, "Icon": APP_ID,
        "StartupWMClass": APP_ID, "StartupNotify": "true"}, entry
    assert entry.get("Comment") and entry.get("Categories"), entry


def the_installed_program_is_known_to_the_desktop(env: harness.Env) -> None:
    prefix = install(env)
    env.service.page("ziru.example", "/", document(body=f"<script>{CALLS_JS}</script>"))
    with LauncherSignals(env.bus.address, env.case_dir) as launcher:
        with env.launch(extra_env=desktop_env(prefix),
                        binary=os.path.join(prefix, "bin", PROGRAM)) as app:
            wid = app.wait_window()
            called = env.service.wait_report("called")
            assert called["ok"] is True and called["name"] == "ZIRU", called
            # The web process took the extension from the installation, not from a build tree.
            extensions = mapped_extensions(app)
            assert extensions and all(p.startswith(prefix + "/lib") for p in extensions), \
                extensions
            assert env.x11.wm_class(wid) == (APP_ID, APP_ID), env.x11.wm_class(wid)
            notification = env.notifications.wait_notifications(1)[0]
            updates = launcher.wait_updates(1)
            assert "warning" not in app.stderr, app.stderr

    applications = os.path.join(prefix, "share", "applications")
    entry = notification["hints"]["desktop-entry"]
    assert os.path.exists(os.path.join(applications, f"{entry}.desktop")), notification
    icon = notification["app_icon"]
    assert icon == desktop_entry(os.path.join(applications, f"{entry}.desktop"))["Icon"]
    assert all(os.path.exists(os.path.join(prefix, f"share/icons/hicolor/{folder}/apps/{icon}.png"))
               for folder, _ in ICONS), icon
    assert len(updates) == 1, updates
    badge = updates[0].split('string "application://', 1)[1].split('"', 1)[0]
    assert os.path.exists(os.path.join(applications, badge)), updates


def a_second_launch_brings_the_first_to_the_front(env: harness.Env) -> None:
    prefix = install(env)
    program = os.path.join(prefix, "bin", PROGRAM)
    env.service.page("ziru.example", "/", document(body="<script>report('loaded')</script>"))
    with env.launch(extra_env=desktop_env(prefix), binary=program) as first:
        main = first.wait_window()
        env.service.wait_report("loaded")
        cover = env.x11.cover(first.geometry(main))
        assert env.x11.focused() == cover and env.x11.stacking()[-1] == cover

        # A home of its own shows whether the second launch reads or writes anything there.
        other = harness.Home(os.path.join(env.case_dir, "second"))
        with env.launch(extra_env={**desktop_env(prefix), **other.environment()},
                        binary=program) as second:
            status = second.wait_exit(timeout=20)
            assert status == 0, f"status {status}; stderr: {second.stderr[-2000:]}"
        wait_until(lambda: env.x11.focused() == main and env.x11.stacking()[-1] == main, 15,
                   f"the main window {main} has the focus and is on top "
                   f"(focus {env.x11.focused()}, stacking {env.x11.stacking()})")
        for folder in (other.state, other.data, other.cache):
            assert not os.path.exists(os.path.join(folder, APP_ID)), os.listdir(folder)
        assert [w.id for w in first.windows()] == [main]
        assert len(env.service.reports("loaded")) == 1
        assert env.home.read_state() is None, "the window-state file was written before exit"

        first.close_window(main)
        assert first.wait_exit(timeout=20) == 0, first.stderr[-2000:]
    assert list(parse_state(env.home.read_state())) == ["main"]


def without_a_session_bus_the_program_runs_alone(env: harness.Env) -> None:
    # The build tree's program, which takes the extension from beside itself.
    env.service.page("ziru.example", "/", document(body=f"<script>{CALLS_JS}</script>"))
    with env.launch(extra_env={"DBUS_SESSION_BUS_ADDRESS": None}) as app:
        wid = app.wait_window()
        called = env.service.wait_report("called")
        assert called["ok"] is True, called
        assert env.x11.wm_class(wid) == (APP_ID, APP_ID), env.x11.wm_class(wid)
        app.close_window(wid)
        assert app.wait_exit(timeout=20) == 0, app.stderr[-2000:]
        for word in ("warning", "CRITICAL", "instance"):
            assert word not in app.stderr, app.stderr
    assert list(parse_state(env.home.read_state())) == ["main"]


def a_missing_extension_is_reported(env: harness.Env) -> None:
    prefix = install(env)
    folder = os.path.dirname(next(os.path.join(prefix, f) for f in installed_files(prefix)
                                  if f.endswith(EXTENSION)))
    shutil.rmtree(folder)
    env.service.page("ziru.example", "/", document(body="<script>report('loaded')</script>"))
    with env.launch(extra_env=desktop_env(prefix),
                    binary=os.path.join(prefix, "bin", PROGRAM)) as app:
        app.wait_window()
        env.service.wait_report("loaded")
        assert f"web process extension {EXTENSION} is missing from {folder}" in app.stderr, \
            app.stderr


if __name__ == "__main__":
    harness.main([
        the_install_rules_lay_out_a_desktop_application,
        the_installed_program_is_known_to_the_desktop,
        a_second_launch_brings_the_first_to_the_front,
        without_a_session_bus_the_program_runs_alone,
        a_missing_extension_is_reported,
    ])
