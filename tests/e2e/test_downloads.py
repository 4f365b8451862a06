"""Downloads: what lands in the Downloads folder, under which name, and what the user is told.

The stand-in service offers attachments, a type no web view shows, a body cut off before its
Content-Length and a large streamed file; the recording notification service on the private
session bus shows every Notify call exactly as it arrived.
"""

import hashlib
import os
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import Remote, Response, js, pattern_bytes, remote_page  # noqa: E402

HOME = "https://ziru.example/"
APP_NAME = "ZIRU"
DESKTOP_ENTRY = harness.APP_ID
LARGE_SIZE = 200 * 1024 * 1024


def complete(name: str) -> tuple[str, str]:
    return ("Download complete", f"{name} is in your Downloads folder.")


def failed(name: str) -> tuple[str, str]:
    return ("Download failed", f"{name} could not be saved.")


def check_call(call: dict) -> tuple[str, str]:
    """Everything of a Notify call but its texts, which it returns."""
    rest = {k: call[k] for k in ("app_name", "replaces_id", "app_icon", "actions", "hints",
                                 "hint_types", "expire_timeout")}
    assert rest == {"app_name": APP_NAME, "replaces_id": 0, "app_icon": harness.APP_ID, "actions": [],
                    "hints": {"desktop-entry": DESKTOP_ENTRY},
                    "hint_types": {"desktop-entry": "s"}, "expire_timeout": -1}, call
    return (call["summary"], call["body"])


def notified(env: harness.Env, count: int, timeout: float = 15.0) -> list[tuple[str, str]]:
    return [check_call(c) for c in env.notifications.wait_notifications(count, timeout)]


def settle_notifications(env: harness.Env, count: int, quiet: float = 1.0) -> list[tuple[str, str]]:
    """The first count notifications, after checking that no further one follows."""
    texts = notified(env, count)
    time.sleep(quiet)
    assert len(env.notifications.notifications()) == count, env.notifications.notifications()
    return texts


def downloads(env: harness.Env) -> dict[str, bytes]:
    folder = env.home.downloads
    return {name: open(os.path.join(folder, name), "rb").read() for name in os.listdir(folder)}


def fetch(remote: Remote, path: str, channel: str = "main") -> None:
    remote.send(channel, f"location.href = {js(path)};")


def page_stays(env: harness.Env, remote: Remote, channel: str = "main") -> None:
    kind = f"still-{channel}"
    before = len(env.service.reports(kind))
    remote.send(channel, f"window.__n = (window.__n || 0) + 1; report({js(kind)}, {{n: window.__n}});")
    got = env.service.wait_reports(kind, before + 1)[-1]
    assert got["n"] == before + 1, f"the page was replaced: {got}"


def serve_home(env: harness.Env, body: str = "<p>home</p>") -> Remote:
    env.service.page("ziru.example", "/", remote_page(body=body))
    return Remote(env.service)


def attachment_unshowable_and_download_link(env: harness.Env) -> None:
    tarball = os.urandom(30_000)
    blob = os.urandom(12_345)
    notes = "plain text the web view could show\n" * 10
    remote = serve_home(env, '<a id="notes" href="/notes" download="notes.txt">notes</a>')
    env.service.route("ziru.example", "/files/report",
                      Response.attachment(tarball, "report.tar.gz", "application/gzip"))
    env.service.route("ziru.example", "/data/blob.bin", Response.unshowable(blob))
    env.service.route("ziru.example", "/notes", Response.text(notes))
    with env.launch() as app:
        app.wait_window()
        env.service.wait_report("shown")

        fetch(remote, "/files/report")
        assert notified(env, 1) == [complete("report.tar.gz")]
        fetch(remote, "/files/report")
        assert notified(env, 2)[1] == complete("report (1).tar.gz")
        fetch(remote, "/data/blob.bin")
        assert notified(env, 3)[2] == complete("blob.bin")
        remote.send("main", "document.getElementById('notes').click();")
        assert notified(env, 4)[3] == complete("notes.txt")

        page_stays(env, remote)
        assert settle_notifications(env, 4)
        assert [r["href"] for r in env.service.reports("shown")] == [HOME]
    assert downloads(env) == {"report.tar.gz": tarball, "report (1).tar.gz": tarball,
                              "blob.bin": blob, "notes.txt": notes.encode()}


def a_second_fetch_never_overwrites(env: harness.Env) -> None:
    """Names already taken, also by files the program did not write, are skipped."""
    remote = serve_home(env)
    with open(os.path.join(env.home.downloads, "report.tar.gz"), "wb") as f:
        f.write(b"the user's own file")
    with open(os.path.join(env.home.downloads, "README"), "wb") as f:
        f.write(b"mine too")
    env.service.route("ziru.example", "/r", Response.attachment(b"first", "report.tar.gz"))
    env.service.route("ziru.example", "/r2", Response.attachment(b"second", "report.tar.gz"))
    env.service.route("ziru.example", "/readme", Response.attachment(b"theirs", "README"))
    with env.launch() as app:
        app.wait_window()
        env.service.wait_report("shown")
        for n, path in enumerate(("/r", "/r2", "/readme"), start=1):
            fetch(remote, path)
            notified(env, n)
        texts = settle_notifications(env, 3)
    assert texts == [complete("report (1).tar.gz"), complete("report (2).tar.gz"),
                     complete("README (1)")], texts
    assert downloads(env) == {"report.tar.gz": b"the user's own file", "README": b"mine too",
                              "report (1).tar.gz": b"first", "report (2).tar.gz": b"second",
                              "README (1)": b"theirs"}


def a_body_cut_short_fails(env: harness.Env) -> None:
    remote = serve_home(env)
    body = os.urandom(2_000_000)
    env.service.route("ziru.example", "/cut",
                      Response.truncated(body[:500_000], len(body), filename="cut.bin"))
    env.service.route("ziru.example", "/whole", Response.attachment(body, "whole.bin"))
    with env.launch() as app:
        app.wait_window()
        env.service.wait_report("shown")
        fetch(remote, "/cut")
        notified(env, 1)
        fetch(remote, "/whole")
        texts = settle_notifications(env, 2)
        page_stays(env, remote)
    assert texts == [failed("cut.bin"), complete("whole.bin")], texts
    files = downloads(env)
    assert files["whole.bin"] == body
    # The partial file may stay, under the name it was saved as; it must not pass for whole.
    assert set(files) <= {"whole.bin", "cut.bin"}, sorted(files)
    assert len(files.get("cut.bin", b"")) <= 500_000


# Suggested names from the server that must not lead outside the Downloads folder.
HOSTILE = ["../../evil.sh", "/etc/passwd", "..", "a/b.txt", "..\\..\\win.ini"]


def snapshot(folder: str) -> set[str]:
    found = set()
    for root, _, files in os.walk(folder):
        found.update(os.path.join(root, f) for f in files
                     if os.path.isfile(os.path.join(root, f)))
    return found


def hostile_names_stay_inside_downloads(env: harness.Env) -> None:
    remote = serve_home(env)
    bodies = {}
    for n, name in enumerate(HOSTILE):
        bodies[name] = f"payload {n}\n".encode()
        env.service.route("ziru.example", f"/h{n}", Response.attachment(bodies[name], name))
    etc_before = set(os.listdir("/etc"))
    with open("/etc/passwd", "rb") as f:
        passwd = f.read()
    outside_before = snapshot(env.case_dir) - snapshot(env.home.downloads)
    with env.launch() as app:
        app.wait_window()
        env.service.wait_report("shown")
        for n in range(len(HOSTILE)):
            fetch(remote, f"/h{n}")
            notified(env, n + 1)
        texts = settle_notifications(env, len(HOSTILE))
    assert set(os.listdir("/etc")) == etc_before, set(os.listdir("/etc")) ^ etc_before
    with open("/etc/passwd", "rb") as f:
        assert f.read() == passwd, "/etc/passwd changed"
    # The web engine fills its caches meanwhile: look for the payloads themselves.
    outside = snapshot(env.case_dir) - snapshot(env.home.downloads) - outside_before
    written = [p for p in outside
               if os.path.getsize(p) < 64 and open(p, "rb").read() in bodies.values()]
    assert not written, f"written outside Downloads: {sorted(written)}"

    files = downloads(env)
    print("hostile names saved as: " + ", ".join(
        f"{name!r} -> {saved!r}" for name in HOSTILE
        for saved, content in files.items() if content == bodies[name]))
    assert sorted(files.values()) == sorted(bodies.values()), files
    for (summary, body), name in zip(texts, HOSTILE):
        saved = next(s for s, content in files.items() if content == bodies[name])
        assert (summary, body) == complete(saved), (name, summary, body)
        assert "/" not in saved and saved not in (".", ".."), saved


def held_attachment(body: bytes, name: str, release: threading.Event, head: int = 0) -> Response:
    """An attachment whose headers and first head bytes go at once and whose rest waits for
    release, then 2 s more: a download that is under way until the test lets it end. A fixed
    delay alone would let the first of two downloads end before a loaded machine had even asked
    for the second. The web view sniffs the first bytes of a body before it decides on the
    response: only a download given a head has begun (its file made) before the release."""
    def held():
        yield body[:head]
        release.wait(timeout=30)
        time.sleep(2.0)
        yield body[head:]
    response = Response.attachment(b"", name)
    response.body, response.content_length = held(), len(body)
    return response


def both_under_way(files: list[tuple[bytes, str]], head: int = 0):
    """A route for two downloads under way at the same time: the n-th request gets files[n]
    (body, name), held until both have been asked for, so that neither ends before the other
    has begun."""
    asked = []
    both_asked = threading.Event()

    def respond(request: harness.Request) -> Response:
        n = len(asked)
        asked.append(request)
        if len(asked) == 2:
            both_asked.set()
        body, name = files[n]
        return held_attachment(body, name, both_asked, head=head)
    return respond


def open_kid(env: harness.Env, app: harness.App, remote: Remote) -> None:
    env.service.page("ziru.example", "/kid", remote_page(body="<p>kid</p>"))
    wid = app.wait_window()
    env.service.wait_report("shown")
    remote.send("main", "arm(function () { window.open('/kid?ch=kid', 'kid'); });")
    env.service.wait_report("armed")
    app.click_window(wid)
    app.wait_windows(2)
    env.service.wait_report("shown", where=lambda r: r["channel"] == "kid")


def same_address_in_two_windows(env: harness.Env) -> None:
    """Each window keeps its own download entries: two downloads of one address, in flight at
    the same time in a child and the main window, each end with their own saved name (one map
    for both would give the first the second's name and the second none: "File")."""
    remote = serve_home(env)
    bodies = [os.urandom(50_000), os.urandom(40_000)]
    names = ["for-the-kid.bin", "for-main.bin"]
    env.service.route("ziru.example", "/same", both_under_way(list(zip(bodies, names))))
    with env.launch() as app:
        open_kid(env, app, remote)
        fetch(remote, "/same", "kid")
        env.service.wait_request("ziru.example", "/same")
        fetch(remote, "/same", "main")
        env.service.wait_request("ziru.example", "/same", count=2)
        texts = settle_notifications(env, 2)
        page_stays(env, remote, "kid")
        page_stays(env, remote, "main")
    assert sorted(texts) == sorted(complete(n) for n in names), texts
    assert downloads(env) == dict(zip(names, bodies))


def one_name_twice_at_once(env: harness.Env) -> None:
    """Two downloads of the same name under way together still get a file each: a name chosen
    for a download whose file is not written yet is taken all the same."""
    remote = serve_home(env)
    body = os.urandom(50_000)
    env.service.route("ziru.example", "/slow.bin", both_under_way([(body, "slow.bin")] * 2))
    with env.launch() as app:
        open_kid(env, app, remote)
        fetch(remote, "/slow.bin", "kid")
        fetch(remote, "/slow.bin", "main")
        env.service.wait_request("ziru.example", "/slow.bin", count=2)
        texts = settle_notifications(env, 2)
    assert sorted(texts) == [complete("slow (1).bin"), complete("slow.bin")], texts
    assert downloads(env) == {"slow.bin": body, "slow (1).bin": body}


def without_user_dirs(env: harness.Env) -> None:
    """A home as many minimal desktops have it: no user-dirs.dirs, and no Downloads folder yet."""
    os.remove(os.path.join(env.home.config, "user-dirs.dirs"))
    os.rmdir(env.home.downloads)


def no_user_dirs_saves_in_home_downloads(env: harness.Env) -> None:
    """Without a session download folder the file goes to ~/Downloads, made for it; never to the
    folder the program was started in."""
    without_user_dirs(env)
    started_in = os.path.join(env.case_dir, "started-in")
    os.makedirs(started_in)
    remote = serve_home(env)
    body = os.urandom(20_000)
    env.service.route("ziru.example", "/r", Response.attachment(body, "report.pdf"))
    with env.launch(cwd=started_in) as app:
        app.wait_window()
        env.service.wait_report("shown")
        fetch(remote, "/r")
        texts = settle_notifications(env, 1)
        # The path module's Downloads folder is the same one.
        remote.send("main", "window.__SHELL__.path.resolveDirectory({directory: 'download'})"
                            ".then(function (d) { report('download-folder', {folder: d}); });")
        assert env.service.wait_report("download-folder")["folder"] == env.home.downloads
    assert texts == [complete("report.pdf")], texts
    assert downloads(env) == {"report.pdf": body}
    assert os.listdir(started_in) == [], os.listdir(started_in)


class ReadOnly:
    """A folder made read-only by a bind mount, which holds for root too."""

    def __init__(self, folder: str):
        self.folder = folder

    def __enter__(self) -> "ReadOnly":
        subprocess.run(["mount", "--bind", self.folder, self.folder], check=True)
        subprocess.run(["mount", "-o", "remount,bind,ro", self.folder], check=True)
        return self

    def __exit__(self, *exc) -> None:
        subprocess.run(["umount", self.folder], check=True)


def an_unwritable_downloads_folder_fails_the_download(env: harness.Env) -> None:
    """No folder for downloads can be written, whether the session names one or not: the
    download fails, says so, and writes nothing anywhere else (the current folder least of all)."""
    for variant in ("session-folder", "no-user-dirs"):
        env.new_case(f"an_unwritable_downloads_folder_fails_the_download-{variant}")
        if variant == "no-user-dirs":
            os.remove(os.path.join(env.home.config, "user-dirs.dirs"))
        started_in = os.path.join(env.case_dir, "started-in")
        os.makedirs(started_in)
        remote = serve_home(env)
        body = b"payload that must land nowhere\n"
        env.service.route("ziru.example", "/r", Response.attachment(body, "report.pdf"))
        before = snapshot(env.case_dir)
        with ReadOnly(env.home.downloads), env.launch(cwd=started_in) as app:
            app.wait_window()
            env.service.wait_report("shown")
            fetch(remote, "/r")
            texts = settle_notifications(env, 1)
            page_stays(env, remote)
        assert texts == [failed("report.pdf")], (variant, texts)
        assert os.listdir(env.home.downloads) == [], (variant, os.listdir(env.home.downloads))
        written = [p for p in snapshot(env.case_dir) - before
                   if os.path.getsize(p) < 64 and open(p, "rb").read() == body]
        assert not written, f"{variant}: written elsewhere: {written}"


def wait_for_file(path: str, timeout: float = 15.0) -> None:
    """Until the file exists: the download is under way, its destination created."""
    deadline = time.monotonic() + timeout
    while not os.path.exists(path):
        assert time.monotonic() < deadline, f"{path} not created within {timeout}s"
        time.sleep(0.05)


def a_download_outlives_the_window_that_started_it(env: harness.Env) -> None:
    """A child window opened for a download is closed before the download ends: the download
    runs to its end and is reported like any other."""
    remote = serve_home(env)
    body = os.urandom(60_000)
    release = threading.Event()
    env.service.route("ziru.example", "/held.bin",
                      held_attachment(body, "held.bin", release, head=4096))
    with env.launch() as app:
        wid = app.wait_window()
        env.service.wait_report("shown")
        remote.send("main", "arm(function () { window.open('/held.bin'); });")
        env.service.wait_report("armed")
        app.click_window(wid)
        env.service.wait_request("ziru.example", "/held.bin")
        kid = [w for w in app.wait_windows(2) if w.id != wid][0]
        wait_for_file(os.path.join(env.home.downloads, "held.bin"))
        app.close_window(kid.id)
        deadline = time.monotonic() + 15
        while any(w.id == kid.id for w in app.windows()) and time.monotonic() < deadline:
            time.sleep(0.05)
        assert [w.id for w in app.windows()] == [wid], app.windows()
        release.set()
        texts = settle_notifications(env, 1)
    assert texts == [complete("held.bin")], texts
    assert downloads(env) == {"held.bin": body}


def one_address_twice_in_one_window(env: harness.Env) -> None:
    """A user clicks twice: two downloads of one address in one window, under way together, each
    named as it was saved."""
    remote = serve_home(env)
    bodies = [os.urandom(30_000), os.urandom(20_000)]
    env.service.route("ziru.example", "/twice",
                      both_under_way([(b, "twice.bin") for b in bodies], head=4096))
    with env.launch() as app:
        app.wait_window()
        env.service.wait_report("shown")
        fetch(remote, "/twice")
        wait_for_file(os.path.join(env.home.downloads, "twice.bin"))
        fetch(remote, "/twice")
        env.service.wait_request("ziru.example", "/twice", count=2)
        texts = settle_notifications(env, 2)
    files = downloads(env)
    assert sorted(files) == ["twice (1).bin", "twice.bin"], sorted(files)
    assert sorted(files.values()) == sorted(bodies)
    assert sorted(texts) == [complete("twice (1).bin"), complete("twice.bin")], texts


def expected_digest(size: int) -> str:
    digest = hashlib.sha256()
    for offset in range(0, size, 1 << 20):
        digest.update(pattern_bytes(offset, min(1 << 20, size - offset)))
    return digest.hexdigest()


def file_digest(path: str) -> str:
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        while chunk := f.read(1 << 20):
            digest.update(chunk)
    return digest.hexdigest()


def a_large_attachment_arrives_whole(env: harness.Env) -> None:
    remote = serve_home(env)
    env.service.route("ziru.example", "/large", Response.large_attachment(LARGE_SIZE, "large.bin"))
    with env.launch() as app:
        app.wait_window()
        env.service.wait_report("shown")
        started = time.monotonic()
        fetch(remote, "/large")
        texts = notified(env, 1, timeout=45)
        took = time.monotonic() - started
    path = os.path.join(env.home.downloads, "large.bin")
    size = os.path.getsize(path)
    print(f"large download: {size} bytes in {took:.1f}s ({size / took / 1e6:.0f} MB/s)")
    assert texts == [complete("large.bin")], texts
    assert size == LARGE_SIZE, size
    assert file_digest(path) == expected_digest(LARGE_SIZE), "content differs"


if __name__ == "__main__":
    harness.main([
        attachment_unshowable_and_download_link,
        a_second_fetch_never_overwrites,
        a_body_cut_short_fails,
        hostile_names_stay_inside_downloads,
        same_address_in_two_windows,
        one_name_twice_at_once,
        a_large_attachment_arrives_whole,
        no_user_dirs_saves_in_home_downloads,
        an_unwritable_downloads_folder_fails_the_download,
        a_download_outlives_the_window_that_started_it,
        one_address_twice_in_one_window,
    ])
