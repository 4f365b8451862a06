"""Processes the harness starts: each in its own process group, each dying with the harness.

A CTest timeout kills the test's process outright, so clean-up code may never run; the kernel's
parent-death signal (setpriv --pdeathsig) still takes every helper and the program down with it.
"""

import os
import shutil
import signal
import subprocess
import time
from typing import Optional

_SETPRIV = shutil.which("setpriv")


def spawn(argv: list[str], **kwargs) -> subprocess.Popen:
    """Popen in a new session, killed (SIGKILL) when the harness process ends."""
    prefix = [_SETPRIV, "--pdeathsig", "KILL", "--"] if _SETPRIV else []
    return subprocess.Popen(prefix + list(argv), start_new_session=True, **kwargs)


def group_members(pgid: int) -> list[int]:
    """Live (not zombie) processes of a process group, read from /proc."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # The command name may hold blanks and parentheses: split after its closing one.
        fields = stat[stat.rindex(")") + 2:].split()
        state, pgrp = fields[0], int(fields[2])
        if pgrp == pgid and state not in ("Z", "X"):
            members.append(int(entry))
    return members


def kill_group(pgid: int, leader: Optional[subprocess.Popen] = None) -> None:
    """SIGTERM, then SIGKILL, to a whole process group, until none of it is left running."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(pgid, sig)
        except ProcessLookupError:
            break
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            if leader is not None:
                leader.poll()  # reap it, or it stays in the group as a zombie
            if not group_members(pgid):
                break
            time.sleep(0.05)
        else:
            continue
        break
    if leader is not None:
        try:
            leader.wait(timeout=5)
        except subprocess.TimeoutExpired:
            leader.kill()
            leader.wait()
