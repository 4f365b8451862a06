"""Xvfb on a display number the server picks itself (-displayfd), so parallel runs never clash."""

import os
import select
import subprocess
import time

from .procs import kill_group, spawn


class Xvfb:
    def __init__(self, log_path: str, screen: str = "1920x1080x24"):
        read_end, write_end = os.pipe()
        self._log = open(log_path, "wb")
        self.process = spawn(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_end,), stdout=self._log, stderr=subprocess.STDOUT)
        os.close(write_end)
        try:
            number = self._read_display(read_end, timeout=15)
        finally:
            os.close(read_end)
        self.display = f":{number}"
        self.screen = screen

    def _read_display(self, fd: int, timeout: float) -> str:
        deadline = time.monotonic() + timeout
        text = b""
        while not text.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or self.process.poll() is not None:
                self.close()
                raise RuntimeError("Xvfb did not start (see xvfb.log)")
            ready, _, _ = select.select([fd], [], [], left)
            if ready:
                chunk = os.read(fd, 64)
                if not chunk:
                    self.close()
                    raise RuntimeError("Xvfb closed -displayfd without a display number")
                text += chunk
        return text.decode().strip()

    def close(self) -> None:
        kill_group(self.process.pid, self.process)
        self._log.close()
