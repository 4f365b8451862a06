"""A throw-away certificate authority and one server certificate for every stand-in host.

Made fresh for each run with the openssl command line, so no key ever lives in the tree.
"""

import os
import subprocess
from dataclasses import dataclass


@dataclass(frozen=True)
class TestPki:
    ca_cert: str
    server_cert: str
    server_key: str


def _openssl(*args: str, cwd: str) -> None:
    done = subprocess.run(["openssl", *args], cwd=cwd, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"openssl {args[0]} failed: {done.stderr.strip()}")


def make_pki(folder: str, dns_names: list[str]) -> TestPki:
    """Creates a CA and a server certificate whose SANs are dns_names (wildcards allowed) + 127.0.0.1."""
    os.makedirs(folder, exist_ok=True)
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    _openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
             "-subj", "/CN=ZIRU e2e test CA",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    _openssl("req", *ec, "-keyout", "server.key", "-out", "server.csr",
             "-subj", f"/CN={dns_names[0]}", cwd=folder)
    sans = ",".join([f"DNS:{n}" for n in dns_names] + ["IP:127.0.0.1"])
    with open(os.path.join(folder, "server.ext"), "w") as ext:
        ext.write(f"subjectAltName={sans}\n"
                  "basicConstraints=critical,CA:FALSE\n"
                  "keyUsage=critical,digitalSignature\n"
                  "extendedKeyUsage=serverAuth\n")
    _openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
             "-CAcreateserial", "-days", "2", "-extfile", "server.ext", "-out", "server.pem",
             cwd=folder)
    return TestPki(ca_cert=os.path.join(folder, "ca.pem"),
                   server_cert=os.path.join(folder, "server.pem"),
                   server_key=os.path.join(folder, "server.key"))
