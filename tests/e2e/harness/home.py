"""A temporary home folder with its own XDG folders, Downloads, and recording URL handlers."""

import json
import os
import subprocess
import sys
import time
from typing import Optional

from .records import read_jsonl

APP_ID = "example.ziru.desktop"
# sms: and javascript: are among them so that a hand-off the program must not make would be seen.
HANDLED_SCHEMES = ("tel", "mailto", "upi", "whatsapp", "sms", "http", "https", "javascript")
HANDLER_DESKTOP_FILE = "ziru-e2e-recorder.desktop"


class Home:
    def __init__(self, folder: str):
        self.root = folder
        self.home = os.path.join(folder, "home")
        self.config = os.path.join(self.home, ".config")
        self.data = os.path.join(self.home, ".local", "share")
        self.state = os.path.join(self.home, ".local", "state")
        self.cache = os.path.join(self.home, ".cache")
        self.runtime = os.path.join(folder, "runtime")
        self.downloads = os.path.join(self.home, "Downloads")
        self.handler_log = os.path.join(folder, "handler.jsonl")
        for path in (self.config, self.data, self.state, self.cache, self.downloads,
                     os.path.join(self.data, "applications")):
            os.makedirs(path, exist_ok=True)
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        open(self.handler_log, "w").close()
        with open(os.path.join(self.config, "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        self._install_handler()

    @property
    def state_dir(self) -> str:
        return os.path.join(self.state, APP_ID)

    @property
    def state_file(self) -> str:
        return os.path.join(self.state_dir, ".window-state.json")

    def environment(self) -> dict[str, str]:
        return {
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config,
            "XDG_DATA_HOME": self.data,
            "XDG_STATE_HOME": self.state,
            "XDG_CACHE_HOME": self.cache,
            "XDG_RUNTIME_DIR": self.runtime,
        }

    def _install_handler(self) -> None:
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "record_handler.py")
        mime_types = ";".join(f"x-scheme-handler/{s}" for s in HANDLED_SCHEMES) + ";"
        with open(os.path.join(self.data, "applications", HANDLER_DESKTOP_FILE), "w") as f:
            f.write("[Desktop Entry]\n"
                    "Type=Application\n"
                    "Name=ZIRU e2e recording handler\n"
                    f"Exec={sys.executable} {script} {self.handler_log} %u\n"
                    "NoDisplay=true\n"
                    f"MimeType={mime_types}\n")
        defaults = "".join(f"x-scheme-handler/{s}={HANDLER_DESKTOP_FILE}\n" for s in HANDLED_SCHEMES)
        with open(os.path.join(self.config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n" + defaults + "\n[Added Associations]\n" + defaults)

    # --- the window-state file

    def read_state(self) -> Optional[str]:
        try:
            with open(self.state_file, encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def write_state(self, content) -> None:
        """Writes the file as given (str, written as is) or as pretty JSON (anything else)."""
        os.makedirs(self.state_dir, exist_ok=True)
        text = content if isinstance(content, str) else json.dumps(content, indent=2)
        with open(self.state_file, "w", encoding="utf-8") as f:
            f.write(text)

    # --- what was handed to the system

    def handled(self) -> list[dict]:
        return read_jsonl(self.handler_log)

    def handled_urls(self) -> list[str]:
        return [u for record in self.handled() for u in record["argv"]]

    def wait_handled(self, count: int = 1, timeout: float = 15.0) -> list[str]:
        deadline = time.monotonic() + timeout
        while True:
            urls = self.handled_urls()
            if len(urls) >= count:
                return urls
            if time.monotonic() > deadline:
                raise AssertionError(f"{count} URL(s) not handed to the system handler within "
                                     f"{timeout}s; seen: {urls}")
            time.sleep(0.1)

    def check_gio_defaults(self, env: dict[str, str]) -> None:
        """Proves that GIO itself picks the recording handler for every handled scheme."""
        for scheme in HANDLED_SCHEMES:
            out = subprocess.run(["gio", "mime", f"x-scheme-handler/{scheme}"], env=env,
                                 capture_output=True, text=True, timeout=20)
            first = out.stdout.splitlines()[0] if out.stdout else out.stderr.strip()
            if HANDLER_DESKTOP_FILE not in first:
                raise AssertionError(f"GIO's default for {scheme}: is not the recorder: {first!r}")
