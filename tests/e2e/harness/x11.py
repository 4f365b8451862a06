"""Window queries and polite requests over X11 (python3-xlib).

Under Xvfb there is no window manager: top-level windows are direct children of the root window,
carry no decorations, and sit exactly where the program put them.
"""

import subprocess
from dataclasses import dataclass
from typing import Optional

from Xlib import X, Xatom, display as xdisplay, error as xerror, protocol


@dataclass(frozen=True)
class Geometry:
    x: int
    y: int
    width: int
    height: int

    @property
    def size(self) -> tuple[int, int]:
        return (self.width, self.height)

    @property
    def position(self) -> tuple[int, int]:
        return (self.x, self.y)


@dataclass(frozen=True)
class WindowInfo:
    id: int
    name: Optional[str]
    pid: Optional[int]
    geometry: Geometry
    viewable: bool


class X11:
    def __init__(self, display_name: str):
        self.display_name = display_name
        self._d = xdisplay.Display(display_name)
        self._atoms: dict[str, int] = {}

    def close(self) -> None:
        self._d.close()

    def atom(self, name: str) -> int:
        if name not in self._atoms:
            self._atoms[name] = self._d.intern_atom(name)
        return self._atoms[name]

    def _window(self, wid: int):
        return self._d.create_resource_object("window", wid)

    def name(self, wid: int) -> Optional[str]:
        """_NET_WM_NAME (UTF-8) or else WM_NAME."""
        w = self._window(wid)
        try:
            prop = w.get_full_property(self.atom("_NET_WM_NAME"), self.atom("UTF8_STRING"))
            if prop is not None:
                return bytes(prop.value).decode("utf-8", "replace")
            prop = w.get_full_property(Xatom.WM_NAME, X.AnyPropertyType)
            if prop is not None:
                value = prop.value
                return value.decode("latin-1") if isinstance(value, bytes) else str(value)
        except xerror.XError:
            return None
        return None

    def names(self, wid: int) -> dict[str, Optional[str]]:
        """Both title properties, so a test can see that neither drifted."""
        w = self._window(wid)
        out: dict[str, Optional[str]] = {"_NET_WM_NAME": None, "WM_NAME": None}
        try:
            prop = w.get_full_property(self.atom("_NET_WM_NAME"), self.atom("UTF8_STRING"))
            if prop is not None:
                out["_NET_WM_NAME"] = bytes(prop.value).decode("utf-8", "replace")
            prop = w.get_full_property(Xatom.WM_NAME, X.AnyPropertyType)
            if prop is not None:
                v = prop.value
                out["WM_NAME"] = v.decode("utf-8", "replace") if isinstance(v, bytes) else str(v)
        except xerror.XError:
            pass
        return out

    def pid(self, wid: int) -> Optional[int]:
        try:
            prop = self._window(wid).get_full_property(self.atom("_NET_WM_PID"), Xatom.CARDINAL)
        except xerror.XError:
            return None
        return int(prop.value[0]) if prop is not None and len(prop.value) else None

    def geometry(self, wid: int) -> Geometry:
        """Position on the root window and size of the window's own (client) area."""
        w = self._window(wid)
        g = w.get_geometry()
        root = self._d.screen().root
        t = w.translate_coords(root, 0, 0)
        # translate_coords gives the root origin in window coordinates: negate for the window's.
        return Geometry(-t.x, -t.y, g.width, g.height)

    def toplevels(self, pid: Optional[int] = None, viewable_only: bool = True) -> list[WindowInfo]:
        root = self._d.screen().root
        found = []
        for child in root.query_tree().children:
            try:
                attrs = child.get_attributes()
                if attrs.override_redirect:  # menus and tooltips, not windows of their own
                    continue
                viewable = attrs.map_state == X.IsViewable
                if viewable_only and not viewable:
                    continue
                window_pid = self.pid(child.id)
                if pid is not None and window_pid != pid:
                    continue
                found.append(WindowInfo(child.id, self.name(child.id), window_pid,
                                        self.geometry(child.id), viewable))
            except xerror.XError:
                continue  # gone while we looked
        return found

    def min_size(self, wid: int) -> Optional[tuple[int, int]]:
        """The minimum size a window manager would enforce (WM_NORMAL_HINTS, PMinSize)."""
        try:
            hints = self._window(wid).get_wm_normal_hints()
        except xerror.XError:
            return None
        if hints is None or not (hints.flags & 16):  # PMinSize
            return None
        return (hints.min_width, hints.min_height)

    def wm_class(self, wid: int) -> Optional[tuple[str, str]]:
        """WM_CLASS: (instance name, class name), which desktops match to a desktop entry."""
        try:
            value = self._window(wid).get_wm_class()
        except xerror.XError:
            return None
        return tuple(value) if value else None

    def stacking(self) -> list[int]:
        """Every visible top-level window of the display, whoever made it, bottom first."""
        return [w.id for w in self.toplevels()]

    def cover(self, geometry: Geometry) -> int:
        """A window of the test's own over `geometry`, on top and with the input focus: what
        another program's window would be when the user switches to it."""
        screen = self._d.screen()
        w = screen.root.create_window(geometry.x, geometry.y, geometry.width, geometry.height, 0,
                                      screen.root_depth, X.InputOutput, X.CopyFromParent,
                                      background_pixel=screen.white_pixel)
        w.set_wm_name("cover")
        w.map()
        w.raise_window()
        # Requests are carried out in order: the window is mapped (no window manager redirects
        # it) by the time it takes the focus.
        w.set_input_focus(X.RevertToParent, X.CurrentTime)
        self._d.sync()
        return w.id

    def focused(self) -> int:
        """The window with the X input focus (0 for none or PointerRoot)."""
        focus = self._d.get_input_focus().focus
        return focus.id if hasattr(focus, "id") else 0

    def close_window(self, wid: int) -> None:
        """Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW)."""
        w = self._window(wid)
        event = protocol.event.ClientMessage(
            window=w, client_type=self.atom("WM_PROTOCOLS"),
            data=(32, [self.atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        w.send_event(event, event_mask=X.NoEventMask)
        self._d.flush()

    def destroy_window(self, wid: int) -> None:
        """Destroys the window from this client (XDestroyWindow), its owner's connection intact."""
        self._window(wid).destroy()
        self._d.sync()


def xwininfo_geometry(display: str, wid: int, env: dict) -> Geometry:
    """The same geometry as xwininfo reports it: a second opinion on the Xlib figures."""
    text = subprocess.run(["xwininfo", "-id", str(wid)], env={**env, "DISPLAY": display},
                          capture_output=True, text=True, check=True).stdout
    values = {}
    for line in text.splitlines():
        line = line.strip()
        for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            if line.startswith(key + ":"):
                values[key] = int(line.split(":", 1)[1])
    return Geometry(values["Absolute upper-left X"], values["Absolute upper-left Y"],
                    values["Width"], values["Height"])
