"""End-to-end test harness: the real ziru-desktop binary against a stand-in ZIRU service."""

from .app import TITLE, App, parse_state
from .env import OTHER_HOSTS, SERVICE_HOSTS, Env
from .home import APP_ID, HANDLED_SCHEMES, Home
from .pages import REPORT_JS, document, js
from .remote import Remote, remote_page
from .runner import SKIP, main, missing_prerequisite, wait_until
from .service import Request, Response, Service, pattern_bytes
from .x11 import Geometry, WindowInfo

__all__ = [
    "APP_ID", "App", "Env", "Geometry", "HANDLED_SCHEMES", "Home", "OTHER_HOSTS", "REPORT_JS",
    "Remote", "Request", "Response", "SERVICE_HOSTS", "SKIP", "Service", "TITLE", "WindowInfo",
    "document", "js", "main", "missing_prerequisite", "parse_state", "pattern_bytes", "remote_page",
    "wait_until",
]
