"""Faults from outside the program: a web process that dies or hangs, a load that fails, endings
by signal or by another X client, a hostile window-state file, debris of an interrupted save, and
a state folder that cannot be written.
"""

import os
import signal
import subprocess
import sys
import threading
import time
from typing import Optional

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import Response, document, parse_state  # noqa: E402
from harness.procs import group_members  # noqa: E402

MEMBERS = ["width", "height", "x", "y", "prev_x", "prev_y",
           "maximized", "visible", "decorated", "fullscreen"]
MAX_STATE_FILE = 64 << 20  # the bound the program reads up to


def web_processes(app: harness.App) -> list[int]:
    found = []
    for pid in group_members(app.pid):
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().startswith("WebKitWebProces"):
                    found.append(pid)
        except OSError:
            pass
    return found


def serve_counting_page(env: harness.Env) -> None:
    env.service.page("ziru.example", "/", document(body="<script>report('loaded')</script>"))


def loads(env: harness.Env) -> int:
    return len(env.service.reports("loaded"))


def kill_web_process(app: harness.App, sig: int) -> None:
    pids = web_processes(app)
    assert len(pids) == 1, f"web processes: {pids}"
    os.kill(pids[0], sig)
    assert harness.wait_until(lambda: pids[0] not in web_processes(app), 20), \
        "the web process lives on"


def reload_and_home_bring_a_dead_page_back(env: harness.Env) -> None:
    serve_counting_page(env)
    with env.launch() as app:
        wid = app.wait_window()
        env.service.wait_report("loaded")
        # As a crash would (the engine's own SIGSEGV handler outlives a SIGSEGV sent from outside;
        # an abort is what its failed checks end in), then as the out-of-memory killer would.
        for sig, keys, expected in [(signal.SIGABRT, "ctrl+r", 2),
                                    (signal.SIGKILL, "ctrl+shift+h", 3)]:
            kill_web_process(app, sig)
            assert app.alive, "the program ended with its web process"
            app.key(wid, keys)
            env.service.wait_reports("loaded", expected, timeout=30)
            assert len(web_processes(app)) == 1, "no new web process"
        assert app.alive


def reload_after_a_failed_load_loads_the_page_meant(env: harness.Env) -> None:
    reachable = threading.Event()

    def home(_request):
        if not reachable.is_set():
            return Response.no_answer()
        return Response.html(document(body="<script>report('loaded')</script>"))

    env.service.route("ziru.example", "/", home)
    with env.launch() as app:
        wid = app.wait_window()
        env.service.wait_request("ziru.example", "/")
        # The web view retries an unanswered request once; then it shows its error page.
        time.sleep(2)
        assert loads(env) == 0
        reachable.set()
        app.key(wid, "ctrl+r")
        env.service.wait_report("loaded", timeout=30)


def reload_recovers_a_page_in_an_endless_loop(env: harness.Env) -> None:
    served = []

    def home(_request):
        served.append(1)
        if len(served) == 1:
            # Reports, then never gives its thread back.
            return Response.html(document(body="<script>report('looping').then("
                                               "() => { for (;;) {} })</script>"))
        return Response.html(document(body="<script>report('loaded')</script>"))

    env.service.route("ziru.example", "/", home)
    with env.launch() as app:
        wid = app.wait_window()
        env.service.wait_report("looping")
        time.sleep(0.5)  # the loop has started
        app.key(wid, "ctrl+r")
        env.service.wait_report("loaded", timeout=30)
        assert app.alive


def check_complete_state(env: harness.Env, where: Optional[tuple[int, int]] = None,
                         name: str = "") -> None:
    """The file holds the main window's whole record (at `where`, when given)."""
    text = env.home.read_state()
    assert text is not None, "no window-state file"
    table = parse_state(text)
    assert list(table) == ["main"], table
    assert list(table["main"]) == MEMBERS, table
    if where is not None:
        assert (table["main"]["x"], table["main"]["y"]) == where, f"{name}: {table}"


def outside_endings_save_the_state(env: harness.Env) -> None:
    serve_counting_page(env)
    endings = [
        ("SIGTERM", lambda app, wid: os.kill(app.pid, signal.SIGTERM), 128 + signal.SIGTERM),
        ("SIGINT", lambda app, wid: os.kill(app.pid, signal.SIGINT), 128 + signal.SIGINT),
        ("SIGHUP", lambda app, wid: os.kill(app.pid, signal.SIGHUP), 128 + signal.SIGHUP),
        # Another X client ends the program's connection (its windows go with it).
        ("windowkill", lambda app, wid: app.xdotool("windowkill", str(wid)), 1),
        # Another X client destroys the window. GTK may learn of it only from a position query
        # that fails quietly and reads as (0, 0): the record is whole, its place not always kept.
        ("XDestroyWindow", lambda app, wid: app.x11.destroy_window(wid), 1),
    ]
    for n, (name, end, status) in enumerate(endings):
        os.makedirs(env.home.state_dir, exist_ok=True)
        if os.path.exists(env.home.state_file):
            os.remove(env.home.state_file)
        where = (100 + 10 * n, 50 + 10 * n)
        with env.launch() as app:
            wid = app.wait_window()
            env.service.wait_reports("loaded", n + 1)
            app.move(wid, *where)
            app.wait_geometry(wid, lambda g: (g.x, g.y) == where)
            end(app, wid)
            got = app.wait_exit(timeout=20)
            assert got == status, f"{name}: status {got}; stderr: {app.stderr[-2000:]}"
        check_complete_state(env, None if name == "XDestroyWindow" else where, name)


def hostile_state_files_do_not_stop_the_start(env: harness.Env) -> None:
    serve_counting_page(env)

    def fifo(path):
        os.mkfifo(path)

    def device_link(path):
        os.symlink("/dev/zero", path)

    def oversized(path):
        with open(path, "wb") as f:
            f.truncate(MAX_STATE_FILE + 1)

    for name, make in [("named pipe", fifo), ("link to /dev/zero", device_link),
                       ("oversized", oversized)]:
        os.makedirs(env.home.state_dir, exist_ok=True)
        if os.path.lexists(env.home.state_file):
            os.remove(env.home.state_file)
        make(env.home.state_file)
        with env.launch() as app:
            wid = app.wait_window(timeout=30)
            app.close_window(wid)
            status = app.wait_exit(timeout=20)
            assert status == 0, f"{name}: status {status}"
            assert "not reading the window state from " + env.home.state_file in app.stderr, \
                f"{name}: {app.stderr[-2000:]}"
        # The exit put a regular file in its place.
        assert os.path.isfile(env.home.state_file) and not os.path.islink(env.home.state_file)
        check_complete_state(env)


def a_call_too_large_is_refused_with_its_reason(env: harness.Env) -> None:
    # Within the bound a payload arrives whole; over it, the page hears why.
    env.service.page("ziru.example", "/", document(body="""<script>
const api = window.__SHELL__;
const text = (n) => 'x'.repeat(n);
api.event.listen('big', (e) => report('heard', {length: e.payload.length})).then(async () => {
  await api.event.emit('big', text(3 * 1024 * 1024));
  api.event.emit('big', text(5 * 1024 * 1024)).then(
      () => report('refusal', {error: null}), (error) => report('refusal', {error: String(error)}));
});
</script>"""))
    with env.launch() as app:
        app.wait_window()
        refusal = env.service.wait_report("refusal", timeout=30)
        assert env.service.reports("heard")[0]["length"] == 3 * 1024 * 1024
        assert refusal["error"] is not None and "more than the 4194304 a call may carry" in \
            refusal["error"], refusal
        assert len(env.service.reports("heard")) == 1
        assert app.alive


def a_start_removes_stale_temporary_files(env: harness.Env) -> None:
    serve_counting_page(env)
    os.makedirs(env.home.state_dir, exist_ok=True)
    ended = subprocess.Popen(["true"])
    ended.wait()
    stale = f".window-state.json.tmp-{ended.pid}-0-123456"
    kept = [
        f".window-state.json.tmp-{os.getpid()}-0-1",  # a process that runs: maybe mid-save
        ".window-state.json.tmp-notours",
        f"other.json.tmp-{ended.pid}-0-1",
    ]
    for name in [stale, *kept]:
        with open(os.path.join(env.home.state_dir, name), "w") as f:
            f.write("{")
    with env.launch() as app:
        app.wait_window()
        assert harness.wait_until(
            lambda: not os.path.exists(os.path.join(env.home.state_dir, stale)), 20)
    assert sorted(n for n in os.listdir(env.home.state_dir) if "tmp" in n) == sorted(kept)


def an_unwritable_state_folder_is_said(env: harness.Env) -> None:
    serve_counting_page(env)
    # A file where a folder should be: root writes anywhere, yet cannot make a folder in a file.
    blocker = os.path.join(env.case_dir, "not-a-folder")
    with open(blocker, "w") as f:
        f.write("")
    state_home = os.path.join(blocker, "state")
    with env.launch({"XDG_STATE_HOME": state_home}) as app:
        wid = app.wait_window()
        app.close_window(wid)
        assert app.wait_exit(timeout=20) == 0
        stderr = app.stderr
    lines = [line for line in stderr.splitlines() if "window state" in line]
    path = os.path.join(state_home, "example.ziru.desktop", ".window-state.json")
    assert len(lines) == 1, stderr[-2000:]
    assert lines[0].startswith(f"cannot save the window state to {path}: "), lines
    assert "Not a directory" in lines[0], lines


if __name__ == "__main__":
    harness.main([
        reload_and_home_bring_a_dead_page_back,
        reload_after_a_failed_load_loads_the_page_meant,
        reload_recovers_a_page_in_an_endless_loop,
        outside_endings_save_the_state,
        hostile_state_files_do_not_stop_the_start,
        a_call_too_large_is_refused_with_its_reason,
        a_start_removes_stale_temporary_files,
        an_unwritable_state_folder_is_said,
    ])
