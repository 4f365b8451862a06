"""The stand-in ZIRU service: HTTPS on 127.0.0.1:443, one virtual host per name.

A test registers pages per host and path, then reads what the program asked for (every request,
with its headers) and what the pages found out (JSON that pages POST to /__report on their own
origin). The service answers 404 for anything not registered, so a stray request is visible.
"""

import json
import socket
import ssl
import threading
import time
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from typing import Callable, Iterable, Optional, Union

REPORT_PATH = "/__report"


@dataclass
class Request:
    method: str
    host: str  # the Host header without its port
    path: str  # path and query, as sent
    headers: list[tuple[str, str]]  # in the order received, names as sent
    body: bytes
    time: float

    def header(self, name: str) -> Optional[str]:
        """The first header of that name (case-insensitive), or None."""
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return None

    def header_values(self, name: str) -> list[str]:
        return [v for k, v in self.headers if k.lower() == name.lower()]

    @property
    def route_path(self) -> str:
        return self.path.split("?", 1)[0].split("#", 1)[0]


@dataclass
class Response:
    # bytes, or an iterable of bytes chunks for bodies too large to hold (then content_length
    # must be given).
    body: Union[bytes, Iterable[bytes]] = b""
    status: int = 200
    content_type: Optional[str] = "text/html; charset=utf-8"
    headers: list[tuple[str, str]] = field(default_factory=list)
    # Declared length when it differs from len(body): the connection is closed after the body,
    # which is how a download cut off mid-way looks to the client.
    content_length: Optional[int] = None
    # Seconds to wait before sending the body (after the headers).
    body_delay: float = 0.0
    # No answer at all: the connection is closed as soon as the request is read, which is how an
    # unreachable service looks to the client.
    dropped: bool = False

    @classmethod
    def html(cls, text: str, status: int = 200, headers=()) -> "Response":
        return cls(text.encode("utf-8"), status=status, headers=list(headers))

    @classmethod
    def text(cls, text: str, content_type: str = "text/plain; charset=utf-8") -> "Response":
        return cls(text.encode("utf-8"), content_type=content_type)

    @classmethod
    def attachment(cls, body: bytes, filename: str,
                   content_type: str = "application/octet-stream") -> "Response":
        """A file the server asks the client to save (Content-Disposition: attachment)."""
        return cls(body, content_type=content_type,
                   headers=[("Content-Disposition", f'attachment; filename="{filename}"')])

    @classmethod
    def unshowable(cls, body: bytes,
                   content_type: str = "application/x-ziru-e2e-binary") -> "Response":
        """A response of a type no web view can show, without any download hint."""
        return cls(body, content_type=content_type)

    @classmethod
    def truncated(cls, body: bytes, declared_length: int, filename: Optional[str] = None,
                  content_type: str = "application/octet-stream") -> "Response":
        """Declares declared_length bytes, sends only body, then closes the connection."""
        headers = []
        if filename is not None:
            headers.append(("Content-Disposition", f'attachment; filename="{filename}"'))
        return cls(body, content_type=content_type, headers=headers,
                   content_length=declared_length)

    @classmethod
    def large_attachment(cls, size: int, filename: str, chunk: int = 1 << 20) -> "Response":
        """size bytes of a repeating pattern (see pattern_bytes), streamed, as an attachment."""
        def chunks():
            sent = 0
            while sent < size:
                n = min(chunk, size - sent)
                yield pattern_bytes(sent, n)
                sent += n
        return cls(chunks(), content_type="application/octet-stream", content_length=size,
                   headers=[("Content-Disposition", f'attachment; filename="{filename}"')])

    @classmethod
    def no_answer(cls) -> "Response":
        """Closes the connection without a response (the load fails)."""
        return cls(dropped=True)

    @classmethod
    def redirect(cls, location: str, status: int = 302) -> "Response":
        return cls(b"", status=status, content_type=None, headers=[("Location", location)])


_PATTERN = bytes(range(256)) * 4096  # 1 MiB


def pattern_bytes(offset: int, length: int) -> bytes:
    """Bytes offset .. offset+length of the endless 0..255 pattern large_attachment sends."""
    out = bytearray()
    while length > 0:
        start = offset % len(_PATTERN)
        segment = _PATTERN[start:start + length]
        out += segment
        offset += len(segment)
        length -= len(segment)
    return bytes(out)


Handler = Union[Response, Callable[[Request], Response]]


class _Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, address, handler_class, service: "Service", tls: ssl.SSLContext):
        self.service = service
        self.tls = tls
        super().__init__(address, handler_class)

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread, so a slow or failing client never
        # holds up accept().
        request.settimeout(30)
        try:
            conn = self.tls.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as error:
            self.service._note_tls_failure(client_address, error)
            return
        try:
            self.RequestHandlerClass(conn, client_address, self)
        except (ssl.SSLError, OSError):
            pass  # the client went away; nothing to answer
        finally:
            try:
                conn.unwrap()  # close_notify, so TLS clients see a clean end
            except (ssl.SSLError, OSError, ValueError):
                pass
            try:
                conn.close()
            except OSError:
                pass


def _host_without_port(host: str) -> str:
    if host.startswith("["):  # an IPv6 literal keeps its brackets
        return host.split("]", 1)[0] + "]"
    return host.rsplit(":", 1)[0] if ":" in host else host


class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "ZiruStandIn/1"

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def _serve(self) -> None:
        service: Service = self.server.service
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        host = _host_without_port(self.headers.get("Host") or "")
        request = Request(method=self.command, host=host.lower(), path=self.path,
                          headers=list(self.headers.items()), body=body, time=time.monotonic())
        service._record(request)
        if request.route_path == REPORT_PATH and self.command == "POST":
            service._add_report(request)
            response = Response(b"", status=204, content_type=None)
        else:
            response = service._respond(request)
        self._send(response)

    def _send(self, response: Response) -> None:
        if response.dropped:
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        streamed = not isinstance(response.body, (bytes, bytearray))
        if streamed and response.content_length is None:
            raise ValueError("a streamed body needs content_length")
        declared = response.content_length if response.content_length is not None \
            else len(response.body)
        self.send_response(response.status)
        if response.content_type:
            self.send_header("Content-Type", response.content_type)
        self.send_header("Cache-Control", "no-store")
        for key, value in response.headers:
            self.send_header(key, value)
        self.send_header("Content-Length", str(declared))
        cut_short = not streamed and declared != len(response.body)
        if cut_short:
            self.send_header("Connection", "close")
        self.end_headers()
        if self.command != "HEAD":
            if response.body_delay:
                self.wfile.flush()
                time.sleep(response.body_delay)
            try:
                for chunk in (response.body if streamed else [response.body]):
                    self.wfile.write(chunk)
                self.wfile.flush()
            except OSError:
                self.close_connection = True
                return
        if cut_short:
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    do_GET = _serve
    do_POST = _serve
    do_HEAD = _serve
    do_PUT = _serve
    do_DELETE = _serve
    do_OPTIONS = _serve


class Service:
    """Serves registered pages over HTTPS; records requests and page reports."""

    def __init__(self, cert: str, key: str, address: str = "127.0.0.1", port: int = 443):
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(cert, key)
        tls.set_alpn_protocols(["http/1.1"])
        self._lock = threading.Condition()
        self._routes: dict[tuple[str, str], Handler] = {}
        self._requests: list[Request] = []
        self._reports: list[dict] = []
        self.tls_failures: list[str] = []
        self._server = _Server((address, port), _Handler, self, tls)
        self.address = address
        self.port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, name="stand-in-service",
                                        daemon=True)
        self._thread.start()

    def close(self) -> None:
        self._server.shutdown()
        self._server.server_close()
        self._thread.join(timeout=5)

    # --- pages

    def route(self, host: str, path: str, handler: Handler) -> None:
        """Serves handler at https://host/path; host "*" matches any host without its own route."""
        with self._lock:
            self._routes[(host.lower(), path)] = handler

    def page(self, host: str, path: str, html: str) -> None:
        self.route(host, path, Response.html(html))

    def reset(self) -> None:
        """Forgets routes, requests and reports (between cases)."""
        with self._lock:
            self._routes.clear()
            self._requests.clear()
            self._reports.clear()
            self.tls_failures.clear()

    def _respond(self, request: Request) -> Response:
        with self._lock:
            handler = self._routes.get((request.host, request.route_path))
            if handler is None:
                handler = self._routes.get(("*", request.route_path))
        if handler is None:
            return Response(f"no page at {request.host}{request.route_path}\n".encode(),
                            status=404, content_type="text/plain; charset=utf-8")
        return handler(request) if callable(handler) else handler

    # --- what happened

    def _record(self, request: Request) -> None:
        with self._lock:
            self._requests.append(request)
            self._lock.notify_all()

    def _note_tls_failure(self, client, error) -> None:
        with self._lock:
            self.tls_failures.append(f"{client}: {error}")

    def _add_report(self, request: Request) -> None:
        try:
            data = json.loads(request.body.decode("utf-8"))
        except (UnicodeDecodeError, json.JSONDecodeError):
            data = {"kind": "__unreadable__", "raw": request.body.decode("latin-1")}
        if not isinstance(data, dict):
            data = {"kind": "__unreadable__", "raw": data}
        data["__host"] = request.host
        data["__user_agent"] = request.header("User-Agent")
        with self._lock:
            self._reports.append(data)
            self._lock.notify_all()

    def requests(self, host: Optional[str] = None, path: Optional[str] = None,
                 include_reports: bool = False) -> list[Request]:
        with self._lock:
            found = list(self._requests)
        return [r for r in found
                if (host is None or r.host == host)
                and (path is None or r.route_path == path)
                and (include_reports or r.route_path != REPORT_PATH)]

    def reports(self, kind: Optional[str] = None) -> list[dict]:
        with self._lock:
            return [r for r in self._reports if kind is None or r.get("kind") == kind]

    def wait_report(self, kind: str, timeout: float = 15.0,
                    where: Callable[[dict], bool] = lambda r: True) -> dict:
        """The first report of that kind (matching where) or AssertionError after timeout."""
        found = self.wait_reports(kind, 1, timeout, where)
        return found[0]

    def wait_reports(self, kind: str, count: int, timeout: float = 15.0,
                     where: Callable[[dict], bool] = lambda r: True) -> list[dict]:
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                found = [r for r in self._reports if r.get("kind") == kind and where(r)]
                if len(found) >= count:
                    return found
                left = deadline - time.monotonic()
                if left <= 0:
                    kinds = [r.get("kind") for r in self._reports]
                    raise AssertionError(
                        f"no {count} report(s) of kind {kind!r} within {timeout}s; "
                        f"reports so far: {kinds}; requests: "
                        f"{[(r.method, r.host, r.path) for r in self._requests][-12:]}")
                self._lock.wait(left)

    def wait_request(self, host: str, path: str, count: int = 1, timeout: float = 15.0) -> list[Request]:
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                found = [r for r in self._requests if r.host == host and r.route_path == path]
                if len(found) >= count:
                    return found
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(
                        f"{count} request(s) for https://{host}{path} not seen within {timeout}s; "
                        f"seen: {[(r.method, r.host, r.path) for r in self._requests][-12:]}")
                self._lock.wait(left)
