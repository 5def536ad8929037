#!/usr/bin/env python3
"""End-to-end timings of the real loopback app under a private Xvfb with openbox.

Generates a catalogue of 50 plug-ins with photo-like 600x600 JPEG pictures, 3 banners and
2 footers of 1920x400 (ImageMagick plasma fractals, seeded, so every run makes the same
bytes), serves it with the catalogue server on the loopback app's port, and starts the
app again and again. Per run it records:

  mapped     process start to the first window mapped on the display (an X MapNotify event
             on the root window, read as soon as it arrives)
  on screen  process start to the banner strip and the first picture row of the list both
             showing pictures (a 1-pixel row of each, read with XGetImage every POLL seconds)
  peak RSS   VmHWM and VmRSS of the app one second after that
  idle CPU   utime + stime of the app over IDLE seconds after that, as % of one core, with the
             window at 1280x720 and nothing polling it; then, with --floor-app, the same of a
             bare JUCE window of that size that paints nothing, so the two alternate

and, as the network floor, one `curl` process fetching the same 56 files one after another.

With --scale-2-runs, the app is also started that many times on a desktop at scale 2 (Xvfb
twice the size, xsettingsd announcing the scale), for the same memory figures there.

With --tls-app (the loopback app built for https on --tls-port, trusting --authority), the
same catalogue is also served over HTTPS through the latency proxy on that port, for each of
--round-trips; per round trip it records the catalogue on screen, the connections the app
opened, and the floor: one `curl` process fetching all the files one after another over kept
connections through the same proxy, and the connections it opened.
Prints a table of medians and, with --json, writes every figure to a file.
"""

import argparse
import ctypes
import ctypes.util
import hashlib
import json
import os
import pathlib
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

from brevane_testing import geometry
from brevane_testing.app import TITLE, Screenshot
from brevane_testing.catalogues import banner, document, plugin
from brevane_testing.colours import is_white
from brevane_testing.display import Display
from brevane_testing.pictures import imagemagick_version, write_plasma_jpegs
from brevane_testing.processes import stop_process
from brevane_testing.servers import CatalogueServer, LatencyProxy

SOURCE_DIR = pathlib.Path(__file__).resolve().parent.parent

NUM_PLUGINS = 50
NUM_BANNERS = 3
NUM_FOOTERS = 2
PICTURE_SIZE = (600, 600)
BANNER_SIZE = (1920, 400)
QUALITY = 85
POLL = 0.002
WINDOW_SIZE = (geometry.WIDTH, geometry.HEIGHT)
CLK_TCK = os.sysconf("SC_CLK_TCK")

WORDS = ["warm", "bright", "dense", "gentle", "punchy", "wide", "smooth", "gritty", "clean", "vintage"]
KINDS = ["compressor", "reverb", "equaliser", "delay", "saturator", "chorus", "limiter", "de-esser"]


# ---------------------------------------------------------------------------------------------
# The catalogue

def catalogue_files():
    """(relative path, size, seed) of every picture, in the order the app fetches them."""
    files = []
    for i in range(NUM_BANNERS):
        files.append((f"images/banner-{i + 1}.jpg", BANNER_SIZE, 1000 + i))
    for i in range(NUM_FOOTERS):
        files.append((f"images/footer-{i + 1}.jpg", BANNER_SIZE, 2000 + i))
    for i in range(NUM_PLUGINS):
        files.append((f"images/plugin-{i + 1:02d}.jpg", PICTURE_SIZE, 3000 + i))
    return files


def catalogue_document():
    def strip(path):
        return banner("{{BASE}}/" + path, "https://www.example.com/" + path)

    files = catalogue_files()
    plugins = []
    for i, (path, _, _) in enumerate(files[NUM_BANNERS + NUM_FOOTERS:]):
        slug = f"plugin-{i + 1:02d}"
        plugins.append(plugin(
            f"Plug-in {i + 1}",
            "{{BASE}}/" + path,
            product=f"https://www.example.com/products/{slug}",
            win=f"https://www.example.com/downloads/{slug}-win.zip",
            mac=f"https://www.example.com/downloads/{slug}-mac.dmg",
            description=f"A {WORDS[i % len(WORDS)]}, {WORDS[(i * 3 + 1) % len(WORDS)]} "
                        f"{KINDS[i % len(KINDS)]} for mixing and mastering, with a few controls "
                        f"that do what they say."))
    return document(banners=[strip(p) for p, _, _ in files[:NUM_BANNERS]],
                    footers=[strip(p) for p, _, _ in files[NUM_BANNERS:NUM_BANNERS + NUM_FOOTERS]],
                    plugins=plugins)


def make_catalogue(folder):
    """Writes the catalogue into folder, unless the same one is there already."""
    folder = pathlib.Path(folder)
    document = json.dumps(catalogue_document(), indent=2)
    stamp_text = "\n".join([imagemagick_version(), str(QUALITY), document])
    stamp = hashlib.sha256(stamp_text.encode()).hexdigest()
    stamp_file = folder / ".stamp"
    if stamp_file.exists() and stamp_file.read_text() == stamp:
        return folder

    (folder / "images").mkdir(parents=True, exist_ok=True)
    write_plasma_jpegs([(folder / path, size, seed) for path, size, seed in catalogue_files()], QUALITY)
    (folder / "catalogue.json").write_text(document)
    stamp_file.write_text(stamp)
    return folder


def decoded_bytes():
    return sum(w * h * 4 for _, (w, h), _ in catalogue_files())


# ---------------------------------------------------------------------------------------------
# A direct X connection: map events and tiny screen reads without starting a process

class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class XTextProperty(ctypes.Structure):
    _fields_ = [("value", ctypes.POINTER(ctypes.c_ubyte)), ("encoding", ctypes.c_ulong),
                ("format", ctypes.c_int), ("nitems", ctypes.c_ulong)]


class X:
    MAP_NOTIFY = 19
    SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
    Z_PIXMAP = 2
    ALL_PLANES = ctypes.c_ulong(~0 & 0xffffffffffffffff)

    def __init__(self, display_name):
        lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        lib.XPending.argtypes = [ctypes.c_void_p]
        lib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        lib.XConnectionNumber.argtypes = [ctypes.c_void_p]
        lib.XFlush.argtypes = [ctypes.c_void_p]
        lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.XGetImage.restype = ctypes.POINTER(XImage)
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        lib.XFree.argtypes = [ctypes.c_void_p]
        lib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                   ctypes.POINTER(ctypes.c_uint)]
        lib.XGetWMName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XTextProperty)]
        lib.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] \
            + [ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # Windows that JUCE destroys while we look at them must not end this process.
        handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self._ignore_errors = handler_type(lambda display, event: 0)
        lib.XSetErrorHandler(self._ignore_errors)

        self.lib = lib
        self.dpy = lib.XOpenDisplay(display_name.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open display {display_name}")
        self.root = lib.XDefaultRootWindow(self.dpy)
        self.fd = lib.XConnectionNumber(self.dpy)
        lib.XSelectInput(self.dpy, self.root, self.SUBSTRUCTURE_NOTIFY_MASK)
        lib.XSync(self.dpy, 0)
        self.event = (ctypes.c_long * 24)()

    def close(self):
        self.lib.XCloseDisplay(self.dpy)

    def drain(self):
        while self.lib.XPending(self.dpy):
            self.lib.XNextEvent(self.dpy, self.event)

    def maps(self, timeout):
        """(time read, window) of each top-level MapNotify that arrives within timeout."""
        found = []
        if not self.lib.XPending(self.dpy):
            select.select([self.fd], [], [], timeout)
        while self.lib.XPending(self.dpy):
            self.lib.XNextEvent(self.dpy, self.event)
            if self.event[0] & 0xffffffff == self.MAP_NOTIFY:
                found.append((time.monotonic(), self.event[5]))
        return found

    def find_named(self, window, name):
        """The first window at or below `window` whose WM_NAME is name."""
        # JUCE sets WM_NAME as UTF8_STRING, which XFetchName would not return.
        text = XTextProperty()
        if self.lib.XGetWMName(self.dpy, window, ctypes.byref(text)) and text.value:
            found = ctypes.string_at(text.value, text.nitems).decode(errors="replace") == name
            self.lib.XFree(ctypes.cast(text.value, ctypes.c_void_p))
            if found:
                return window
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.lib.XQueryTree(self.dpy, window, ctypes.byref(root), ctypes.byref(parent),
                                   ctypes.byref(children), ctypes.byref(count)):
            return None
        ids = [children[i] for i in range(count.value)]
        if count.value:
            self.lib.XFree(ctypes.cast(children, ctypes.c_void_p))
        for child in ids:
            found = self.find_named(child, name)
            if found:
                return found
        return None

    def size(self, window):
        root = ctypes.c_ulong()
        x, y = ctypes.c_int(), ctypes.c_int()
        w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        if not self.lib.XGetGeometry(self.dpy, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                                     ctypes.byref(w), ctypes.byref(h), ctypes.byref(border), ctypes.byref(depth)):
            return None
        return w.value, h.value

    def row(self, window, x, y, width):
        """RGB tuples of one row of pixels, or None when the window cannot be read."""
        image = self.lib.XGetImage(self.dpy, window, x, y, width, 1, self.ALL_PLANES, self.Z_PIXMAP)
        if not image:
            return None
        try:
            info = image.contents
            if info.bits_per_pixel != 32:
                raise RuntimeError("expected a 32-bit visual")
            data = ctypes.string_at(info.data, width * 4)
        finally:
            self.lib.XFree(ctypes.cast(image.contents.data, ctypes.c_void_p))
            self.lib.XFree(ctypes.cast(image, ctypes.c_void_p))
        return [(data[i + 2], data[i + 1], data[i]) for i in range(0, len(data), 4)]


# ---------------------------------------------------------------------------------------------
# Measuring

def probe_rows(width, height, scale=1):
    """(x, y, width) in device pixels of a row across the banner strip, clear of its spinner,
    and a row across the first tile's picture in the list (the list scrolled to the top), for a
    window of width by height logical pixels."""
    layout = geometry.MainLayout(width, height)
    _, banner_top, _, banner_height = layout.banner
    _, list_top, list_width, list_height = layout.list
    picture_left, picture_top, picture_width, picture_height = \
        geometry.ListGeometry(NUM_PLUGINS, list_width, list_top, list_height).painted_picture(0)
    return ((0, (banner_top + banner_height // 4) * scale, width * scale),
            (picture_left * scale, (picture_top + picture_height // 2) * scale, picture_width * scale))


def shows_picture(pixels):
    """Mostly not white, and varied: a window not painted yet reads as one flat colour."""
    return (pixels is not None
            and sum(1 for p in pixels if not is_white(p)) >= 0.9 * len(pixels)
            and len(set(pixels)) >= 16)


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])   # utime, stime


def cpu_seconds(pid):
    """CPU time of every thread of the process, to the nanosecond: an idle window takes a few
    clock ticks a second, too few for /proc/PID/stat to tell 1.0 % from 1.1 %."""
    total = 0
    for task in pathlib.Path(f"/proc/{pid}/task").iterdir():
        try:
            total += int((task / "schedstat").read_text().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass   # a thread that ended meanwhile
    return total / 1e9


def memory_kib(pid):
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("VmHWM", "VmRSS"):
                values[key] = int(rest.split()[0])
    return values


class WrongWindowSize(RuntimeError):
    pass


class AppWindows:
    """The app's top-level windows as they are mapped. JUCE re-creates its window on the way
    to a native title bar, so the one that counts is the newest that still exists."""

    def __init__(self, x):
        self.x = x
        self.mapped = []          # (time read, client window), oldest first

    def update(self, timeout=0.0):
        for when, frame in self.x.maps(timeout):
            client = self.x.find_named(frame, TITLE)
            if client is not None:
                self.mapped.append((when, client))

    def first_map(self):
        return self.mapped[0][0] if self.mapped else None

    def current(self):
        """(time mapped, window, size) of the newest mapped window still there, or None."""
        for when, client in reversed(self.mapped):
            size = self.x.size(client)
            if size is not None:
                return when, client, size
        return None


def one_run(app, display, x, idle_seconds):
    """One start of the app; the window's size is WINDOW_SIZE in the display's scale."""
    window_size = (WINDOW_SIZE[0] * display.scale, WINDOW_SIZE[1] * display.scale)
    x.drain()
    started = time.monotonic()
    process = subprocess.Popen([app], env=display.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        windows = AppWindows(x)
        deadline = started + 5
        while True:
            windows.update(POLL)
            current = windows.current()
            if current is not None and current[2] == window_size:
                break
            if time.monotonic() > deadline:
                raise WrongWindowSize(f"the app's window never reached {window_size}; it is {current and current[2]}")
        mapped_at, window, size = current

        banner_row, picture_row = probe_rows(*WINDOW_SIZE, display.scale)
        deadline = time.monotonic() + 60
        shown_at, polls = None, 0
        wrong_since = None
        while time.monotonic() < deadline:
            polls += 1
            windows.update()
            current = windows.current()
            if current is None or current[2] != window_size:
                # Between destroying its first window and mapping the next, the app has none.
                wrong_since = wrong_since or time.monotonic()
                if time.monotonic() - wrong_since > 2:
                    raise WrongWindowSize(f"the app's window became {current and current[2]} while loading")
                time.sleep(POLL)
                continue
            wrong_since = None
            mapped_at, window, _ = current
            if shows_picture(x.row(window, *banner_row)) and shows_picture(x.row(window, *picture_row)):
                shown_at = time.monotonic()
                shown_cpu = cpu_ticks(process.pid) / CLK_TCK
                break
            time.sleep(POLL)
        if shown_at is None:
            shot = pathlib.Path(tempfile.gettempdir()) / "brevane-e2e-bench-failure.png"
            Screenshot.of_window(display, hex(window)).save(shot)
            raise RuntimeError(f"the catalogue never appeared; the window is in {shot}")

        time.sleep(1.0)
        memory = memory_kib(process.pid)
        size_idle = x.size(window)
        before = cpu_seconds(process.pid)
        xvfb_before = cpu_seconds(display.xvfb.pid)
        idle_started = time.monotonic()
        time.sleep(idle_seconds)
        after = cpu_seconds(process.pid)
        xvfb_after = cpu_seconds(display.xvfb.pid)
        idle_elapsed = time.monotonic() - idle_started
        windows.update()
        if windows.current() is None or windows.current()[1] != window:
            raise WrongWindowSize("the app's window was re-created while idle")
        for moment, seen in (("before", size_idle), ("after", x.size(window))):
            if seen != window_size:
                raise WrongWindowSize(f"the app's window was {seen} {moment} the idle seconds")
        return {
            "mapped_s": mapped_at - started,
            "first_map_s": windows.first_map() - started,
            "on_screen_s": shown_at - started,
            "polls": polls,
            "cpu_to_screen_s": shown_cpu,
            "vm_hwm_kib": memory["VmHWM"],
            "vm_rss_kib": memory["VmRSS"],
            "idle_cpu_percent": 100.0 * (after - before) / idle_elapsed,
            "xvfb_cpu_percent": 100.0 * (xvfb_after - xvfb_before) / idle_elapsed,
        }
    finally:
        stop_process(process, timeout=10)


def runs_at_scale(app, scale, runs):
    """Starts of the app on a desktop at `scale`, on a display of their own, for its memory."""
    display = Display(scale=scale)
    x = X(display.name)
    try:
        figures = []
        while len(figures) < runs:
            try:
                figures.append(one_run(app, display, x, idle_seconds=1.0))
            except WrongWindowSize as error:
                print(f"scale {scale}: run discarded, {error}", file=sys.stderr, flush=True)
                continue
            print(f"scale {scale}, run {len(figures)}: HWM {figures[-1]['vm_hwm_kib'] / 1024:.1f} MiB, "
                  f"RSS {figures[-1]['vm_rss_kib'] / 1024:.1f} MiB", file=sys.stderr, flush=True)
        return {"runs": figures,
                "median": {key: median([r[key] for r in figures]) for key in ("vm_hwm_kib", "vm_rss_kib", "on_screen_s")}}
    finally:
        x.close()
        display.close()


def idle_of_bare_window(app, display, argument, idle_seconds):
    """Idle CPU of the bare reference window, as % of one core."""
    process = subprocess.Popen([app] + ([argument] if argument else []), env=display.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(2.0)
        before, started = cpu_seconds(process.pid), time.monotonic()
        time.sleep(idle_seconds)
        after, elapsed = cpu_seconds(process.pid), time.monotonic() - started
        return 100.0 * (after - before) / elapsed
    finally:
        stop_process(process, timeout=10)


def curl_floor(base, runs, authority=None):
    urls = [f"{base}/brevane-installer-json"] + [f"{base}/{path}" for path, _, _ in catalogue_files()]
    command = ["curl", "-s", "--fail"] + (["--cacert", str(authority)] if authority else [])
    for url in urls:
        command += ["-o", "/dev/null", url]
    times = []
    for _ in range(runs):
        started = time.monotonic()
        subprocess.run(command, check=True, timeout=60)
        times.append(time.monotonic() - started)
    return len(urls), times


def network_runs(app, display, x, folder, port, authority, round_trip_ms, runs, port_wait):
    """The app and curl over HTTPS through the latency proxy on `port`, `runs` times each."""
    server = CatalogueServer(folder, tls_authority=authority)
    proxy = None
    try:
        proxy = LatencyProxy(server.port, round_trip_ms, port=port, busy_wait=port_wait)
        base = f"https://127.0.0.1:{port}"
        on_screen, app_connections, curl_times, curl_connections = [], [], [], []
        for i in range(runs):
            before = proxy.connections()
            on_screen.append(one_run(app, display, x, 0)["on_screen_s"])
            app_connections.append(proxy.connections() - before)
            before = proxy.connections()
            curl_times += curl_floor(base, 1, authority / "authority.pem")[1]
            curl_connections.append(proxy.connections() - before)
            print(f"{round_trip_ms:g} ms round trip, run {i + 1}: on screen {on_screen[-1] * 1000:.0f} ms over "
                  f"{app_connections[-1]} connections, curl {curl_times[-1] * 1000:.0f} ms over "
                  f"{curl_connections[-1]}", file=sys.stderr, flush=True)
        return {
            "round_trip_ms": round_trip_ms,
            "on_screen_s": on_screen,
            "app_connections": app_connections,
            "curl_s": curl_times,
            "curl_connections": curl_connections,
            "hosts": 1,
            "median": {
                "on_screen_s": median(on_screen),
                "curl_s": median(curl_times),
                "app_connections": median(app_connections),
                "curl_connections": median(curl_connections),
            },
        }
    finally:
        if proxy is not None:
            proxy.stop()
        server.stop()


# ---------------------------------------------------------------------------------------------
# The server

def start_server(root, port, wait_seconds):
    """The catalogue server on port, once nothing else holds it."""
    server = CatalogueServer(root, port, busy_wait=wait_seconds)
    # Whoever answers must be this server with this catalogue, not another one.
    with urllib.request.urlopen(f"{server.base}/brevane-installer-json", timeout=10) as response:
        served = json.loads(response.read())
    if len(served.get("Plugins", [])) != NUM_PLUGINS:
        server.stop()
        raise RuntimeError(f"something else answers on port {port}")
    return server


def median(values):
    return statistics.median(values)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--app", default=str(SOURCE_DIR / "build/release/BrevaneAppLoopback_artefacts/Release/"
                                                          "Brevane Installer Loopback"))
    parser.add_argument("--port", type=int, default=47613, help="the port the loopback app was built for")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle-seconds", type=float, default=10.0)
    parser.add_argument("--catalogue-dir", help="reuse (or make) the generated catalogue here "
                                                "instead of in a fresh temporary folder")
    parser.add_argument("--port-wait", type=float, default=120, help="seconds to wait for a busy port")
    parser.add_argument("--json", help="write every figure to this file")
    parser.add_argument("--floor-app", help="also measure the idle CPU of this bare reference window "
                                            "(Benchmarks/floor), still and repainting every 200 ms")
    parser.add_argument("--tls-app", help="the loopback app built for https://127.0.0.1:TLS_PORT, trusting --authority")
    parser.add_argument("--tls-port", type=int, default=47632, help="the port the https loopback app was built for")
    parser.add_argument("--authority", help="the folder of the throw-away certificate authority the https app trusts")
    parser.add_argument("--round-trips", default="20,50,100", help="round trips in ms for the https runs, comma-separated")
    parser.add_argument("--scale-2-runs", type=int, default=0,
                        help="also start the app this many times on a desktop at scale 2, for its memory")
    parser.add_argument("--make-catalogue-only", action="store_true",
                        help="only make the catalogue in --catalogue-dir, e.g. for the decoding benchmark")
    args = parser.parse_args()
    if args.make_catalogue_only and not args.catalogue_dir:
        parser.error("--make-catalogue-only needs --catalogue-dir")
    if args.tls_app and not args.authority:
        parser.error("--tls-app needs --authority")

    temporary = None
    if args.catalogue_dir:
        folder = pathlib.Path(args.catalogue_dir)
    else:
        temporary = tempfile.mkdtemp(prefix="brevane-e2e-bench-")
        folder = pathlib.Path(temporary)

    server = display = x = None
    try:
        make_catalogue(folder)
        if args.make_catalogue_only:
            return
        server = start_server(folder, args.port, args.port_wait)
        display = Display()
        x = X(display.name)

        runs, curl_times, discarded, still = [], [], [], []
        for i in range(args.runs):
            # A start whose window does not stay at 1280x720 (a window manager racing the app
            # once left it at its minimum size) says nothing about loading or idling at that
            # size, so it is counted apart.
            while True:
                try:
                    runs.append(one_run(args.app, display, x, args.idle_seconds))
                    break
                except WrongWindowSize as error:
                    discarded.append(str(error))
                    print(f"run {i + 1}: discarded, {error}", file=sys.stderr, flush=True)
                    if len(discarded) > args.runs:
                        raise
            # The bare window right after each app run, on the same display: the two are
            # compared run against run, so a busy moment of the shared machine hits both.
            if args.floor_app:
                still.append(idle_of_bare_window(args.floor_app, display, None, args.idle_seconds))
            curl_count, times = curl_floor(f"http://127.0.0.1:{args.port}", 1)
            curl_times += times
            print(f"run {i + 1}: mapped {runs[-1]['mapped_s'] * 1000:.0f} ms "
                  f"(first window {runs[-1]['first_map_s'] * 1000:.0f} ms), "
                  f"on screen {runs[-1]['on_screen_s'] * 1000:.0f} ms "
                  f"(app CPU {runs[-1]['cpu_to_screen_s'] * 1000:.0f} ms), curl {times[0] * 1000:.0f} ms, "
                  f"HWM {runs[-1]['vm_hwm_kib'] / 1024:.1f} MiB, idle {runs[-1]['idle_cpu_percent']:.2f} %",
                  file=sys.stderr, flush=True)

        floor = {}
        if args.floor_app:
            floor["still"] = {"runs": still, "median": median(still)}
            figures = [idle_of_bare_window(args.floor_app, display, "repaint", args.idle_seconds)
                       for _ in range(args.runs)]
            floor["repaint"] = {"runs": figures, "median": median(figures)}
            for mode, figures in floor.items():
                print(f"bare window, {mode}: " + ", ".join(f"{f:.2f} %" for f in figures["runs"]), file=sys.stderr, flush=True)

        network = []
        if args.tls_app:
            # The plain server holds no port the proxy needs, but its runs are over.
            for round_trip in (float(v) for v in args.round_trips.split(",")):
                network.append(network_runs(args.tls_app, display, x, folder, args.tls_port,
                                            pathlib.Path(args.authority), round_trip, args.runs, args.port_wait))

        scale_2 = runs_at_scale(args.app, 2, args.scale_2_runs) if args.scale_2_runs else None

        sizes = [path.stat().st_size for path in sorted((folder / "images").glob("*.jpg"))]
        result = {
            "runs": runs,
            "curl_s": curl_times,
            "curl_files": curl_count,
            "poll_interval_s": POLL,
            "decoded_picture_bytes": decoded_bytes(),
            "jpeg_bytes_total": sum(sizes),
            "catalogue_dir": str(folder),
            "loadavg": os.getloadavg(),
            "floor_idle_percent": floor,
            "network": network,
            "discarded_runs": discarded,
            **({"scale_2": scale_2} if scale_2 else {}),
            "median": {
                "mapped_s": median([r["mapped_s"] for r in runs]),
                "on_screen_s": median([r["on_screen_s"] for r in runs]),
                "curl_s": median(curl_times),
                "vm_hwm_kib": median([r["vm_hwm_kib"] for r in runs]),
                "vm_rss_kib": median([r["vm_rss_kib"] for r in runs]),
                "idle_cpu_percent": median([r["idle_cpu_percent"] for r in runs]),
                "xvfb_cpu_percent": median([r["xvfb_cpu_percent"] for r in runs]),
            },
        }
        if args.json:
            pathlib.Path(args.json).write_text(json.dumps(result, indent=2))

        m = result["median"]
        mib = 1024 * 1024
        print(f"end to end, medians of {args.runs} runs (screen polled every {POLL * 1000:.0f} ms):")
        print(f"  window mapped            {m['mapped_s'] * 1000:8.0f} ms")
        print(f"  catalogue on screen      {m['on_screen_s'] * 1000:8.0f} ms")
        print(f"  curl, {curl_count} files one by one {m['curl_s'] * 1000:5.0f} ms")
        print(f"  peak RSS (VmHWM)         {m['vm_hwm_kib'] / 1024:8.1f} MiB "
              f"(decoded pictures {result['decoded_picture_bytes'] / mib:.1f} MiB)")
        print(f"  RSS after loading        {m['vm_rss_kib'] / 1024:8.1f} MiB")
        if scale_2:
            s = scale_2["median"]
            print(f"  at scale 2: peak RSS {s['vm_hwm_kib'] / 1024:.1f} MiB, RSS {s['vm_rss_kib'] / 1024:.1f} MiB")
        print(f"  idle CPU over {args.idle_seconds:.0f} s        {m['idle_cpu_percent']:8.2f} % of one core "
              f"(Xvfb {m['xvfb_cpu_percent']:.2f} %)")
        for mode, figures in floor.items():
            print(f"  bare window idle, {mode:7}  {figures['median']:8.2f} % of one core")
        for rows in network:
            n = rows["median"]
            print(f"  https, {rows['round_trip_ms']:g} ms round trip: on screen {n['on_screen_s'] * 1000:.0f} ms "
                  f"over {n['app_connections']:g} connections; curl {n['curl_s'] * 1000:.0f} ms "
                  f"over {n['curl_connections']:g}")
    finally:
        if x is not None:
            x.close()
        if display is not None:
            display.close()
        if server is not None:
            server.stop()
        if temporary is not None:
            shutil.rmtree(temporary, ignore_errors=True)


if __name__ == "__main__":
    main()
