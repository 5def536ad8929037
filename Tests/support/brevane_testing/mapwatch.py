"""Every top-level window mapped on a display, however briefly, with its title.

A poll of the window tree misses a window that lives for a few milliseconds; the X server's
own events do not. Run as `python3 -m brevane_testing.mapwatch SECONDS` with DISPLAY set: it
prints "ready" once it is listening, then one JSON line per mapped window ({"id", "titles"})
when SECONDS have passed or it is sent SIGTERM.
"""
import ctypes
import ctypes.util
import json
import select
import signal
import subprocess
import sys
import time

CREATE_NOTIFY, DESTROY_NOTIFY, MAP_NOTIFY, PROPERTY_NOTIFY = 16, 17, 19, 28
STRUCTURE_NOTIFY_MASK, SUBSTRUCTURE_NOTIFY_MASK, PROPERTY_CHANGE_MASK = 1 << 17, 1 << 19, 1 << 22
IS_VIEWABLE = 2


class _Event(ctypes.Union):
    # Every event starts with type, serial, send_event and display; the two windows of
    # CreateNotify, MapNotify, DestroyNotify and ReparentNotify follow at the same offsets.
    class _Any(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong)]

    _fields_ = [("any", _Any), ("pad", ctypes.c_long * 24)]


class _Attributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class MapWatch:
    """Records the windows mapped on the display named by DISPLAY from now on."""

    def __init__(self):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                              ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                              ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                              ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                              ctypes.POINTER(ctypes.c_void_p)]
        for name in ("XSelectInput", "XGetWindowAttributes", "XNextEvent", "XPending", "XFree", "XSync",
                     "XConnectionNumber", "XCloseDisplay"):
            getattr(self.x, name).argtypes = None
        self.display = self.x.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("cannot open the display")
        # Windows may be gone before they are asked about: such errors are expected.
        self._ignore_errors = _ERROR_HANDLER(lambda display, error: 0)
        self.x.XSetErrorHandler(self._ignore_errors)
        self.root = self.x.XDefaultRootWindow(ctypes.c_void_p(self.display))
        self.atoms = [self.x.XInternAtom(ctypes.c_void_p(self.display), name, 0) for name in (b"_NET_WM_NAME", b"WM_NAME")]
        self.titles = {}   # window id -> every title it was seen with
        self.mapped = []   # window ids in the order they were first mapped
        self.x.XSelectInput(ctypes.c_void_p(self.display), ctypes.c_ulong(self.root),
                            ctypes.c_long(SUBSTRUCTURE_NOTIFY_MASK))
        self.x.XSync(ctypes.c_void_p(self.display), 0)

    def _title(self, window):
        for atom in self.atoms:
            kind, fmt, count, after, data = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
            status = self.x.XGetWindowProperty(ctypes.c_void_p(self.display), window, atom, 0, 1024, 0, 0,
                                               ctypes.byref(kind), ctypes.byref(fmt), ctypes.byref(count),
                                               ctypes.byref(after), ctypes.byref(data))
            if status == 0 and data.value:
                text = ctypes.string_at(data.value, count.value).decode("utf-8", "replace") if fmt.value == 8 else ""
                self.x.XFree(data)
                if text:
                    return text
        return None

    def _note(self, window):
        title = self._title(window)
        if title is not None:
            self.titles.setdefault(window, [])
            if title not in self.titles[window]:
                self.titles[window].append(title)

    def _mapped(self, window):
        if window not in self.mapped:
            self.mapped.append(window)
        self._note(window)

    def _watch(self, window):
        # Listen before asking, so a map between the two is not lost.
        self.x.XSelectInput(ctypes.c_void_p(self.display), ctypes.c_ulong(window),
                            ctypes.c_long(STRUCTURE_NOTIFY_MASK | PROPERTY_CHANGE_MASK))
        attributes = _Attributes()
        if self.x.XGetWindowAttributes(ctypes.c_void_p(self.display), ctypes.c_ulong(window), ctypes.byref(attributes)):
            self._note(window)
            if attributes.map_state == IS_VIEWABLE:
                self._mapped(window)

    def run(self, seconds):
        fd = self.x.XConnectionNumber(ctypes.c_void_p(self.display))
        deadline = time.monotonic() + seconds
        event = _Event()
        stopped = []
        signal.signal(signal.SIGTERM, lambda *_: stopped.append(True))
        while not stopped:
            while self.x.XPending(ctypes.c_void_p(self.display)):
                self.x.XNextEvent(ctypes.c_void_p(self.display), ctypes.byref(event))
                kind, parent, window = event.any.type, event.any.event, event.any.window
                if kind == CREATE_NOTIFY and parent == self.root:
                    self._watch(window)
                elif kind == MAP_NOTIFY:
                    self._mapped(window)
                elif kind == PROPERTY_NOTIFY:
                    self._note(event.any.event)
            left = deadline - time.monotonic()
            if left <= 0:
                return
            try:
                select.select([fd], [], [], min(left, 0.05))
            except InterruptedError:
                pass

    def windows_titled(self, title):
        """The mapped windows that bore `title` at any moment, in the order they were mapped."""
        return [window for window in self.mapped if title in self.titles.get(window, [])]

    def close(self):
        self.x.XCloseDisplay(ctypes.c_void_p(self.display))


def main():
    seconds = float(sys.argv[1])
    watch = MapWatch()
    print("ready", flush=True)
    watch.run(seconds)
    for window in watch.mapped:
        print(json.dumps({"id": window, "titles": watch.titles.get(window, [])}), flush=True)
    watch.close()


if __name__ == "__main__":
    main()


class MapWatcher:
    """A watch on `display` for `seconds`, running beside the test; started before the app."""

    def __init__(self, display, seconds):
        self.process = subprocess.Popen([sys.executable, "-m", "brevane_testing.mapwatch", str(seconds)],
                                        env=display.env, stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            raise RuntimeError("the map watch did not start")

    def windows(self, stop=False, timeout=30):
        """Every window mapped while it watched: dicts of "id" and "titles". With `stop`, the
        watch ends now rather than when its seconds have passed."""
        if stop:
            self.process.terminate()
        out, _ = self.process.communicate(timeout=timeout)
        return [json.loads(line) for line in out.splitlines() if line.strip()]
