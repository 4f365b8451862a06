"""Everything a test runs in: namespace mounts, stand-in service, Xvfb, session bus, home."""

import errno
import os
import socket
import ssl
import time
import urllib.request
from typing import Optional

from . import namespace
from .app import App
from .dbus import NotificationRecorder, SessionBus
from .home import Home
from .service import Response, Service
from .tls import make_pki
from .x11 import X11
from .xserver import Xvfb

# Service hosts (the domain and some subdomains) and a site that is not the service.
SERVICE_HOSTS = ["ziru.example", "a.ziru.example", "b.ziru.example", "www.ziru.example"]
OTHER_HOSTS = ["other.example", "www.other.example"]
# Resolves to the service but is not on its certificate: a TLS client must refuse it.
UNCOVERED_HOST = "not-on-the-certificate.test"
CERT_NAMES = ["ziru.example", "*.ziru.example", "other.example", "*.other.example", "localhost"]

PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"


class Env:
    def __init__(self, workdir: str, binary: Optional[str], screen: str = "1920x1080x24"):
        self.workdir = workdir
        self.binary = binary
        self.screen = screen
        self.home: Optional[Home] = None
        self.case_dir = workdir
        self._cleanups = []
        self._launches = 0

    def __enter__(self) -> "Env":
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def _start(self) -> None:
        infra = os.path.join(self.workdir, "infra")
        os.makedirs(infra, exist_ok=True)
        pki = make_pki(os.path.join(infra, "pki"), CERT_NAMES)
        self.ca_cert = pki.ca_cert
        self.service = self._listen(pki.server_cert, pki.server_key)
        self._cleanups.append(self.service.close)
        self.address = self.service.address
        namespace.install_hosts(infra, SERVICE_HOSTS + OTHER_HOSTS + [UNCOVERED_HOST],
                                self.address)
        namespace.install_ca(infra, pki.ca_cert)
        self._check_service_reachable()
        self.xvfb = Xvfb(os.path.join(infra, "xvfb.log"), self.screen)
        self._cleanups.append(self.xvfb.close)
        self.x11 = X11(self.xvfb.display)
        self._cleanups.append(self.x11.close)
        self.bus = SessionBus(os.path.join(infra, "bus"))
        self._cleanups.append(self.bus.close)
        self.notifications = NotificationRecorder(self.bus.address, infra)
        self._cleanups.append(self.notifications.close)
        self.new_case("setup")

    @staticmethod
    def _listen(cert: str, key: str, patience: float = 120.0) -> Service:
        """The service on port 443 of the first loopback address that is free. Other e2e runs on
        the same machine (other build folders) hold other addresses; the private /etc/hosts
        points the service's names at ours. When all are taken, wait a while for one."""
        deadline = time.monotonic() + patience
        said = False
        while True:
            for n in range(1, 255):
                address = f"127.0.0.{n}"
                try:
                    return Service(cert, key, address=address)
                except OSError as error:
                    if error.errno != errno.EADDRINUSE:
                        raise RuntimeError(f"the stand-in service cannot listen on "
                                           f"{address}:443: {error}") from None
            if time.monotonic() > deadline:
                raise RuntimeError("the stand-in service finds no loopback address with port "
                                   "443 free")
            if not said:
                print("port 443 is busy on every loopback address; waiting", flush=True)
                said = True
            time.sleep(0.5)

    def _check_service_reachable(self) -> None:
        """Name resolution and TLS trust as any client on the system sees them."""
        for host in SERVICE_HOSTS + OTHER_HOSTS:
            addresses = {a[4][0] for a in socket.getaddrinfo(host, 443, proto=socket.IPPROTO_TCP)}
            if addresses != {self.address}:
                raise RuntimeError(f"{host} resolves to {addresses}, not only {self.address}")
        self.service.route("ziru.example", "/__ping", Response.text("pong"))
        context = ssl.create_default_context(cafile=namespace.CA_BUNDLE)
        with urllib.request.urlopen("https://ziru.example/__ping", context=context, timeout=10) as r:
            if r.read() != b"pong":
                raise RuntimeError("the stand-in service answered the wrong thing")
        self.service.reset()

    def close(self) -> None:
        while self._cleanups:
            cleanup = self._cleanups.pop()
            try:
                cleanup()
            except Exception as error:  # teardown goes on whatever one step did
                print(f"teardown: {error}")

    # --- per case

    def new_case(self, name: str) -> Home:
        """A fresh home and a forgetful service and notification log for the next case."""
        self.case_dir = os.path.join(self.workdir, name)
        os.makedirs(self.case_dir, exist_ok=True)
        self.home = Home(self.case_dir)
        self.service.reset()
        self.notifications.clear()
        return self.home

    def program_env(self, extra: Optional[dict[str, Optional[str]]] = None) -> dict[str, str]:
        """The whole environment of the program: nothing is inherited from the test."""
        env = {
            "PATH": PATH,
            "LANG": "C.UTF-8",
            "DISPLAY": self.xvfb.display,
            "DBUS_SESSION_BUS_ADDRESS": self.bus.address,
            **self.home.environment(),
        }
        for name, value in (extra or {}).items():
            if value is None:  # None takes a variable away
                env.pop(name, None)
            else:
                env[name] = value
        return env

    def launch(self, extra_env: Optional[dict[str, Optional[str]]] = None, args: tuple[str, ...] = (),
               binary: Optional[str] = None, cwd: Optional[str] = None) -> App:
        """Starts the program under test, or another program (binary) in the same environment,
        in the folder cwd (the home folder unless given)."""
        program = binary or self.binary
        if not program:
            raise RuntimeError("no --binary given")
        self._launches += 1
        folder = os.path.join(self.case_dir, f"run-{self._launches}")
        os.makedirs(folder, exist_ok=True)
        return App(program, self.program_env(extra_env), self.x11, folder, args, cwd=cwd)
