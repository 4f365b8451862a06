"""The private mount namespace every e2e test runs in.

The test re-executes itself under `unshare -m --propagation private`, staying in the host's
network namespace (a fresh one has no configured address, and the resolver's AI_ADDRCONFIG then
finds nothing). Inside, /etc/hosts and the system CA bundle are replaced by bind mounts that no
other process on the machine sees, and that vanish with the namespace.
"""

import os
import shutil
import subprocess
import sys

MARK = "ZIRU_E2E_PRIVATE_MOUNTS"
CA_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"
HOSTS = "/etc/hosts"


def inside() -> bool:
    return os.environ.get(MARK) == "1"


def can_unshare() -> str | None:
    """None when a private mount namespace can be made here, else why not."""
    if shutil.which("unshare") is None:
        return "unshare is not installed (util-linux)"
    done = subprocess.run(["unshare", "-m", "--propagation", "private", "true"],
                          capture_output=True, text=True)
    if done.returncode != 0:
        return f"cannot make a private mount namespace: {done.stderr.strip()}"
    return None


def reexec_inside() -> None:
    """Replaces this process with the same command inside a private mount namespace."""
    env = dict(os.environ, **{MARK: "1"})
    os.execvpe("unshare", ["unshare", "-m", "--propagation", "private", "--",
                           sys.executable, *sys.argv], env)


def bind(source: str, target: str) -> None:
    if not inside():
        raise RuntimeError("refusing to bind-mount outside the test's private mount namespace")
    subprocess.run(["mount", "--bind", source, target], check=True, capture_output=True)


def install_hosts(folder: str, names: list[str], address: str) -> str:
    path = os.path.join(folder, "hosts")
    with open(path, "w") as f:
        f.write("127.0.0.1 localhost\n::1 localhost ip6-localhost\n")
        for name in names:
            f.write(f"{address} {name}\n")
    bind(path, HOSTS)
    return path


def install_ca(folder: str, ca_cert: str) -> str:
    path = os.path.join(folder, "ca-certificates.crt")
    with open(CA_BUNDLE, "rb") as system, open(ca_cert, "rb") as ours, open(path, "wb") as out:
        out.write(system.read().rstrip(b"\n") + b"\n" + ours.read())
    bind(path, CA_BUNDLE)
    return path
