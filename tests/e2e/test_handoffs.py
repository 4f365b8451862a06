"""Navigations handed to the system (tel:, mailto:, upi:, whatsapp:) and those that stay.

The recording handler is the system default for those schemes and for http:, https: and sms:,
so a hand-off that should not happen would be seen as well. A page that "keeps its document"
answers with a counter that only the same document can have kept.
"""

import os
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import Remote, js, remote_page  # noqa: E402

HOME = "https://ziru.example/"
FRAME = "https://a.ziru.example/frame"

# A link the script clicks, or an assignment to location: both are navigations of the frame.
LINK = "var a = document.createElement('a'); a.href = {url}; document.body.appendChild(a); a.click();"
ASSIGN = "location.href = {url};"

# (how, what the page asks for, what the system handler must get: the URL as serialized)
DIVERTED = [
    (LINK, "tel:+1-555-0100?call=1#now", "tel:+1-555-0100?call=1#now"),
    (ASSIGN, "TEL:+15550100", "tel:+15550100"),
    (LINK, "mailto:someone@example.com?subject=Hi%20there&body=x#frag",
     "mailto:someone@example.com?subject=Hi%20there&body=x#frag"),
    (ASSIGN, "MailTo:a@b.example", "mailto:a@b.example"),
    (ASSIGN, "upi://pay?pa=merchant@upi&am=10.00&cu=INR#x", "upi://pay?pa=merchant@upi&am=10.00&cu=INR#x"),
    (LINK, "Upi:pay?pa=x", "upi:pay?pa=x"),
    (ASSIGN, "whatsapp://send?phone=15550100&text=hi%20there#f",
     "whatsapp://send?phone=15550100&text=hi%20there#f"),
    (LINK, "WHATSAPP://send?phone=1", "whatsapp://send?phone=1"),
]


def stays(env: harness.Env, remote: Remote, channel: str) -> None:
    """Proves the channel's document is the one that was there: its counter goes on counting."""
    kind = f"still-{channel}"
    before = len(env.service.reports(kind))
    remote.send(channel, "window.__count = (window.__count || 0) + 1;"
                         f"report({js(kind)}, {{count: window.__count}});")
    got = env.service.wait_reports(kind, before + 1)[-1]
    assert got["count"] == before + 1, f"{channel}: a new document answered: {got}"


def page_with_frame(env: harness.Env) -> None:
    env.service.page("ziru.example", "/", remote_page(
        body=f'<p>home</p><iframe src="{FRAME}"></iframe>'))
    env.service.page("a.ziru.example", "/frame", remote_page(body="<p>frame</p>"))


def wait_both(env: harness.Env) -> None:
    env.service.wait_report("shown", where=lambda r: r["channel"] == "main")
    env.service.wait_report("shown", where=lambda r: r["channel"] == "frame")


def diverted_schemes_leave_both_frames_in_place(env: harness.Env) -> None:
    page_with_frame(env)
    remote = Remote(env.service)
    with env.launch() as app:
        wid = app.wait_window()
        wait_both(env)
        expected = []
        for how, asked, handed in DIVERTED:
            for channel in ("main", "frame"):
                remote.send(channel, how.format(url=js(asked)))
                expected.append(handed)
                urls = env.home.wait_handled(len(expected))
                assert urls == expected, f"{asked} in {channel}: handler got {urls}"
                stays(env, remote, channel)
        stays(env, remote, "main")
        assert len(env.service.requests("ziru.example", "/")) == 1
        assert len(env.service.requests("a.ziru.example", "/frame")) == 1
        assert len(env.service.reports("shown")) == 2, env.service.reports("shown")
        assert [w.id for w in app.windows()] == [wid]


def https_elsewhere_navigates_in_the_window(env: harness.Env) -> None:
    page_with_frame(env)
    env.service.page("other.example", "/landing", remote_page(body="<p>other</p>"))
    env.service.page("www.other.example", "/inner", remote_page(body="<p>inner</p>"))
    remote = Remote(env.service)
    with env.launch() as app:
        wid = app.wait_window()
        wait_both(env)
        remote.send("frame", LINK.format(url=js("https://www.other.example/inner?f=1")))
        inner = env.service.wait_report("shown", where=lambda r: r["__host"] == "www.other.example")
        assert (inner["href"], inner["frame"]) == ("https://www.other.example/inner?f=1", "sub"), inner
        stays(env, remote, "main")

        remote.send("main", LINK.format(url=js("https://other.example/landing?x=1#y")))
        landed = env.service.wait_report("shown", where=lambda r: r["__host"] == "other.example")
        assert (landed["href"], landed["frame"]) == ("https://other.example/landing?x=1#y",
                                                     "main"), landed
        # The barrier: a hand-off the landed page asks for comes after any the navigations made.
        remote.send("main", ASSIGN.format(url=js("tel:after")))
        env.home.wait_handled(1)
        assert env.home.handled_urls() == ["tel:after"], env.home.handled_urls()
        assert [w.id for w in app.windows()] == [wid]


def sms_is_left_to_the_web_view(env: harness.Env) -> None:
    page_with_frame(env)
    remote = Remote(env.service)
    with env.launch() as app:
        app.wait_window()
        wait_both(env)
        # The frame says when it has asked: its navigation is on its way to the window before
        # the main frame's diverted one, which marks the point by which an sms: hand-off would
        # be seen. The two frames' scripts run independently, so without the frame's word the
        # tel: could come first on a loaded machine and mark nothing.
        remote.send("frame", ASSIGN.format(url=js("sms:+15550100?body=hi"))
                    + "report('asked', {channel: __channel});")
        env.service.wait_report("asked", where=lambda r: r["channel"] == "frame")
        remote.send("main", ASSIGN.format(url=js("tel:1")))
        env.home.wait_handled(1)
        remote.send("main", LINK.format(url=js("SMS:+15550101")))
        time.sleep(1.5)
        assert env.home.handled_urls() == ["tel:1"], env.home.handled_urls()
        assert app.alive()


if __name__ == "__main__":
    harness.main([
        diverted_schemes_leave_both_frames_in_place,
        https_elsewhere_navigates_in_the_window,
        sms_is_left_to_the_web_view,
    ])
