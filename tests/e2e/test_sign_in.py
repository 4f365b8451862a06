"""Signing in: the service's cookies across launches.

The stand-in service signs the user in as services do, with a persistent cookie (Max-Age) set on
a request of the page, and adds a session cookie (no expiry) beside it. What the next launch
sends with its very first request to the service says what the program kept.
"""

import os
import signal
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import Remote, Response, remote_page  # noqa: E402

APP_ID = harness.APP_ID
SIGN_IN = [("Set-Cookie", "sid=s3cr3t-42; Max-Age=86400; Path=/; Secure; HttpOnly"),
           ("Set-Cookie", "tab=session-only; Path=/; Secure")]


def serve(env: harness.Env) -> Remote:
    env.service.page("ziru.example", "/", remote_page(body="<p>home</p>"))
    env.service.route("ziru.example", "/sign-in",
                      Response(b"welcome", content_type="text/plain", headers=SIGN_IN))
    return Remote(env.service)


def sign_in(env: harness.Env, app: harness.App, remote: Remote) -> int:
    """Signs in from the page and returns the main window once the page holds the answer."""
    wid = app.wait_window()
    env.service.wait_report("shown")
    remote.send("main", "fetch('/sign-in').then(function (r) { return r.text(); })"
                        ".then(function (t) { report('signed-in', {text: t}); });")
    assert env.service.wait_report("signed-in")["text"] == "welcome"
    # Within this launch both cookies go with every request.
    remote.send("main", "fetch('/whoami').then(function () { report('asked'); });")
    env.service.wait_report("asked")
    cookie = env.service.requests("ziru.example", "/whoami")[0].header("Cookie") or ""
    assert sorted(cookie.split("; ")) == ["sid=s3cr3t-42", "tab=session-only"], cookie
    return wid


def first_request_of_next_launch(env: harness.Env) -> str:
    env.service.reset()
    serve(env)
    with env.launch() as app:
        app.wait_window()
        env.service.wait_report("shown")
    first = env.service.requests("ziru.example", "/")[0]
    return first.header("Cookie") or ""


def a_signed_in_user_is_still_signed_in_after_quit(env: harness.Env) -> None:
    remote = serve(env)
    with env.launch() as app:
        wid = sign_in(env, app, remote)
        app.key(wid, "ctrl+q")
        assert app.wait_exit() == 0, app.stderr[-2000:]
    # Beside the rest of the program's web data.
    assert os.path.isdir(os.path.join(env.home.data, APP_ID)), os.listdir(env.home.data)
    assert first_request_of_next_launch(env) == "sid=s3cr3t-42"


def a_signed_in_user_is_still_signed_in_after_a_signal(env: harness.Env) -> None:
    """The session ends without Quit (a logout, a shutdown): the cookie set just before stays.
    Even a program killed outright keeps it: the cookie is on disk once the page has the answer
    that set it, whatever road the end takes."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        env.new_case(f"a_signed_in_user_is_still_signed_in_after_{sig.name}")
        remote = serve(env)
        with env.launch() as app:
            sign_in(env, app, remote)
            os.kill(app.pid, sig)
            app.wait_exit()
        assert first_request_of_next_launch(env) == "sid=s3cr3t-42", sig.name


def a_new_home_sends_no_cookie(env: harness.Env) -> None:
    """Cookies live in the user's data folder: another home starts signed out."""
    remote = serve(env)
    with env.launch() as app:
        sign_in(env, app, remote)
        app.key(app.wait_window(), "ctrl+q")
        app.wait_exit()
    env.new_case("a_new_home_sends_no_cookie-other-home")
    assert first_request_of_next_launch(env) == ""


if __name__ == "__main__":
    harness.main([
        a_signed_in_user_is_still_signed_in_after_quit,
        a_signed_in_user_is_still_signed_in_after_a_signal,
        a_new_home_sends_no_cookie,
    ])
