"""Runs the real app under a private Xvfb with a window manager, and reads its window back.

Used by the end-to-end tests: each test starts its own X server, so tests never share a
display, and everything they start is stopped when the test ends.
"""
import argparse
import collections
import colorsys
import json
import os
import pathlib
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib


def parse_arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--port", type=int, required=True)
    args, rest = parser.parse_known_args()
    return args, rest


ARGS = None


def main():
    global ARGS
    ARGS, rest = parse_arguments()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


def wait_for(predicate, timeout, interval=0.02):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            return value
        time.sleep(interval)


def stop_process(process, timeout=5):
    """Asks the process to end, and kills it if it has not within `timeout` seconds."""
    process.terminate()
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Display:
    """A private Xvfb with openbox, so close requests reach the app as from a desktop."""

    def __init__(self, width=1920, height=1200):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = f":{number}"
        self.env = dict(os.environ, DISPLAY=self.name)
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Openbox answers before it manages windows; a window mapped in that gap keeps the
        # size of an earlier configure request, so wait until it has published its work area.
        wait_for(lambda: "=" in self.run(["xprop", "-root", "_NET_WORKAREA"], check=False).stdout, 10)
        time.sleep(1.0)

    def run(self, args, check=True, timeout=20):
        return subprocess.run(args, env=self.env, capture_output=True, text=True, check=check, timeout=timeout)

    def close(self):
        for process in (self.wm, self.xvfb):
            stop_process(process)


class BrowserStub:
    """An `xdg-open` first on PATH that records each address it is given, one per line."""

    def __init__(self):
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="brevane-browser-"))
        self.record = self.dir / "opened.txt"
        stub = self.dir / "xdg-open"
        stub.write_text('#!/bin/sh\nprintf "%s\\t%s\\n" "$#" "$1" >> "' + str(self.record) + '"\n')
        stub.chmod(0o755)

    def opened(self):
        if not self.record.exists():
            return []
        return [line.split("\t", 1)[1] for line in self.record.read_text().splitlines()]

    def argument_counts(self):
        if not self.record.exists():
            return []
        return [int(line.split("\t", 1)[0]) for line in self.record.read_text().splitlines()]

    def clear(self):
        if self.record.exists():
            self.record.unlink()

    def wait_for_count(self, count, timeout=3):
        """The addresses once `count` have arrived (or whatever has, after `timeout`)."""
        wait_for(lambda: len(self.opened()) >= count, timeout)
        return self.opened()

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


class App:
    """The real executable, on a private display, with the browser stub on its PATH."""

    TITLE = "Brevane Installer"

    def __init__(self, display, browser=None, extra_env=None):
        self.display = display
        env = dict(display.env)
        if browser is not None:
            env["PATH"] = f"{browser.dir}{os.pathsep}{env['PATH']}"
        env.update(extra_env or {})
        self.started = time.monotonic()
        self.process = subprocess.Popen([ARGS.app], env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True)
        self.window = None
        self.captured = None

    def find_window(self, timeout=15, settle=0.3):
        """The app's window once it has stopped changing.

        JUCE re-creates and re-sizes its window on the way to a native title bar, so the
        window counts as found only when the same one has kept the same size for `settle`.
        """
        def search():
            result = self.display.run(["xdotool", "search", "--onlyvisible", "--name", f"^{self.TITLE}$"],
                                      check=False)
            ids = result.stdout.split()
            return ids[-1] if ids else None

        deadline = time.monotonic() + timeout
        last, since = None, None
        while time.monotonic() < deadline:
            window = search()
            state = None
            if window is not None:
                self.window = window
                try:
                    state = (window, self.geometry())
                except (subprocess.CalledProcessError, KeyError, StopIteration):
                    state = None
            if state is not None and state == last:
                if time.monotonic() - since >= settle:
                    return self.window
            else:
                last, since = state, time.monotonic()
            time.sleep(0.03)
        raise AssertionError("the window never appeared")

    def title(self):
        return self.display.run(["xdotool", "getwindowname", self.window]).stdout.strip()

    def geometry(self):
        """(x, y, width, height) of the client area, in root coordinates."""
        info = {}
        for line in self.display.run(["xwininfo", "-id", self.window]).stdout.splitlines():
            if ":" in line:
                key, _, value = line.strip().partition(":")
                info[key] = value.strip()
        return (int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]),
                int(info["Width"]), int(info["Height"]))

    def screenshot(self):
        return Screenshot.of_window(self.display, self.window)

    def move_to(self, x, y):
        """xdotool arguments that put the pointer on a client point and wait until it is there.

        `mousemove --sync` waits for the pointer to move, so it would hang when the pointer is
        there already: then no move is made.
        """
        left, top, _, _ = self.geometry()
        where = dict(line.split("=", 1) for line in
                     self.display.run(["xdotool", "getmouselocation", "--shell"]).stdout.split())
        if (int(where["X"]), int(where["Y"])) == (left + x, top + y):
            return []
        return ["mousemove", "--sync", str(left + x), str(top + y)]

    def click(self, x, y, button=1):
        """A real press and release at client coordinates."""
        self.display.run(["xdotool", *self.move_to(x, y), "click", str(button)])

    def drag(self, start, end, button=1):
        """Press at `start`, move to `end` in a few steps, release there (client coordinates)."""
        left, top, _, _ = self.geometry()
        (x0, y0), (x1, y1) = start, end
        args = ["xdotool", *self.move_to(x0, y0), "mousedown", str(button)]
        for step in range(1, 5):
            args += ["mousemove", "--sync", str(left + x0 + (x1 - x0) * step // 4),
                     str(top + y0 + (y1 - y0) * step // 4), "sleep", "0.03"]
        args += ["mouseup", str(button)]
        self.display.run(args)

    def wheel(self, x, y, notches=1, down=True):
        """Turns the mouse wheel over a client point (X buttons 5 and 4)."""
        self.display.run(["xdotool", *self.move_to(x, y),
                          "click", "--repeat", str(notches), "--delay", "30", "5" if down else "4"])

    def wait_for_screen(self, predicate, timeout=15, what="the expected screen"):
        """The first screenshot that satisfies `predicate`; fails with the last one saved."""
        deadline = time.monotonic() + timeout
        while True:
            shot = self.screenshot()
            if predicate(shot):
                return shot
            if time.monotonic() > deadline:
                path = pathlib.Path(tempfile.mkdtemp(prefix="brevane-e2e-")) / "last.png"
                shot.save(path)
                raise AssertionError(f"{what} never showed within {timeout} s; last screenshot: {path}")
            time.sleep(0.1)

    def is_window_mapped(self):
        result = self.display.run(["xdotool", "search", "--onlyvisible", "--name", f"^{self.TITLE}$"],
                                  check=False)
        return bool(result.stdout.split())

    def request_close(self):
        self.display.run(["wmctrl", "-i", "-c", self.window])

    def wait(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def output(self):
        """Everything the app wrote to stdout and stderr; call once it has ended."""
        if self.captured is None:
            self.captured = self.process.stdout.read()
            self.process.stdout.close()
        return self.captured

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.output()


class Screenshot:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    @classmethod
    def of_window(cls, display, window):
        raw = subprocess.run(["import", "-display", display.name, "-window", window, "-depth", "8", "rgb:-"],
                             capture_output=True, check=True).stdout
        info = display.run(["xwininfo", "-id", window]).stdout
        width = int(next(l for l in info.splitlines() if "Width:" in l).split(":")[1])
        height = int(next(l for l in info.splitlines() if "Height:" in l).split(":")[1])
        if len(raw) != width * height * 3:
            raise AssertionError(f"screenshot has {len(raw)} bytes for {width}x{height}")
        return cls(width, height, raw)

    def save(self, path):
        subprocess.run(["convert", "-size", f"{self.width}x{self.height}", "-depth", "8", "rgb:-", str(path)],
                       input=self.rgb, check=True)

    def pixel(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.rgb[offset:offset + 3])

    def pixels_in(self, left, top, width, height):
        for y in range(top, top + height):
            for x in range(left, left + width):
                yield x, y, self.pixel(x, y)

    def count(self, area, predicate):
        return sum(1 for _, _, p in self.pixels_in(*area) if predicate(p))

    def colours(self, area):
        """How many pixels of each colour the area holds."""
        left, top, width, height = area
        counts = collections.Counter()
        for y in range(top, top + height):
            row = self.rgb[(y * self.width + left) * 3:(y * self.width + left + width) * 3]
            counts.update(zip(row[0::3], row[1::3], row[2::3]))
        return counts

    def column(self, x, top, height):
        return [self.pixel(x, y) for y in range(top, top + height)]


# Colours and colour tests --------------------------------------------------------------------

WHITE = (255, 255, 255)
SCROLL_TRACK = (0xEC, 0xEC, 0xEC)
SCROLL_THUMB = (0x80, 0x80, 0x80)


def is_black(p):
    return max(p) <= 8


def is_bright(p):
    return min(p) >= 200


def is_spinner_grey(p):
    """The spinner's #555555 arc and its anti-aliased edges on white or a picture."""
    return p[0] == p[1] == p[2] and 0x30 <= p[0] <= 0xd0


def near(colour, tolerance=0):
    return lambda p: all(abs(a - b) <= tolerance for a, b in zip(p, colour))


def distinct_colours(count):
    """Saturated colours far from white, black and the greys the screen draws itself."""
    colours = []
    for i in range(count):
        r, g, b = colorsys.hsv_to_rgb(i / count, 0.85 if i % 2 else 0.65, 0.9 if i % 3 else 0.7)
        colours.append((round(r * 255), round(g * 255), round(b * 255)))
    return colours


# The main screen at its initial 1280 by 720 ---------------------------------------------------

WIDTH, HEIGHT = 1280, 720
HEADER = (0, 0, 1280, 54)
BANNER = (0, 54, 1280, 135)
LIST_STRIP = (0, 189, 1280, 441)
FOOTER = (0, 630, 1280, 90)
LOGO = (1280 * 0.42, 720 * 0.0075, 1280 * 0.16333333, 720 * 0.0625)   # as hit testing takes it
BANNER_SPINNER = (640, 121)
FOOTER_SPINNER = (640, 675)
SCROLLBAR = (1272, 189, 8, 441)


def f32(value):
    """Rounds to single precision, as the app's float arithmetic does after each step."""
    return struct.unpack("f", struct.pack("f", value))[0]


def centre(rect):
    x, y, w, h = rect
    return int(x + w / 2), int(y + h / 2)


class ListGeometry:
    """Where the list strip puts each tile for `count` plug-ins, in window coordinates.

    The list is as wide as the strip and round(k * listH / 245) high with k = rows * 80 + 40;
    tiles are laid out in a reference space 600 units wide and stretched on both axes.
    `scroll` is how far the list has been scrolled up, in pixels.
    """

    def __init__(self, count, width=LIST_STRIP[2], top=LIST_STRIP[1], viewport_height=LIST_STRIP[3]):
        self.count, self.top = count, top
        k = ((count + 1) // 2) * 80 + 40
        self.height = round(f32(k * f32(viewport_height / 245)))
        rows = max(1, (count + 1) // 2)
        self.sx = f32(width / 600)
        self.sy = f32(self.height / (rows * 80 + 40))

    def _local(self, tile, left_x, right_x, y_offset, w, h):
        """A tile element in the list's own coordinates, unrounded."""
        x = left_x if tile % 2 == 0 else right_x
        y = (tile // 2) * 80 + 20 + y_offset
        return (f32(x * self.sx), f32(y * self.sy), f32(w * self.sx), f32(h * self.sy))

    def _on_screen(self, rect, scroll, truncate):
        x, y, w, h = (int(v) for v in rect) if truncate else rect
        return (x, y + self.top - scroll, w, h)

    def picture(self, tile, scroll=0):
        """The unrounded rectangle a click on the picture must land in."""
        return self._on_screen(self._local(tile, 70, 350, 0, 60, 60), scroll, False)

    def icon(self, tile, scroll=0):
        return self._on_screen(self._local(tile, 40, 320, 15, 30, 30), scroll, False)

    def text(self, tile, scroll=0):
        return self._on_screen(self._local(tile, 130, 410, 0, 150, 60), scroll, False)

    def painted_picture(self, tile, scroll=0):
        """The pixels the picture is stretched into: each coordinate truncated on its own."""
        return self._on_screen(self._local(tile, 70, 350, 0, 60, 60), scroll, True)

    def painted_icon(self, tile, scroll=0):
        return self._on_screen(self._local(tile, 40, 320, 15, 30, 30), scroll, True)


def ring(rect):
    """The one-pixel frame just outside a rectangle, as four areas."""
    x, y, w, h = rect
    return [(x - 1, y - 1, w + 2, 1), (x - 1, y + h, w + 2, 1), (x - 1, y, 1, h), (x + w, y, 1, h)]


# Pictures and catalogues ----------------------------------------------------------------------

def write_solid_png(path, colour, size=(60, 60)):
    """An opaque PNG of one colour, so every pixel it paints is predictable."""
    width, height = size
    row = b"\x00" + bytes(colour) * width

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(row * height))
           + chunk(b"IEND", b""))
    pathlib.Path(path).write_bytes(png)


def banner(image, link):
    return {"Image URL": image, "Link URL": link}


def plugin(name, image, product="", win="", description=""):
    return {"Name": name, "Description": description, "Image URL": image,
            "Product Page URL": product, "WIN URL": win, "MAC URL": ""}


class CatalogueDir:
    """A root for the catalogue server: catalogue.json and the pictures it names."""

    def __init__(self, root):
        self.root = pathlib.Path(root)
        (self.root / "images").mkdir(parents=True, exist_ok=True)

    def picture(self, name, colour, size=(60, 60), route=""):
        """Writes a solid picture and returns its address; `route` puts a fault route before it."""
        write_solid_png(self.root / "images" / f"{name}.png", colour, size)
        return "{{BASE}}" + route + f"/images/{name}.png"

    def write(self, banners=(), footers=(), plugins=()):
        document = {"Main Banners": list(banners), "Footers": list(footers), "Plugins": list(plugins)}
        (self.root / "catalogue.json").write_text(json.dumps(document, indent=2))


# Servers on the app's loopback port -----------------------------------------------------------

PORT_BUSY_TIMEOUT = 30


class CatalogueServer:
    """scripts/catalogue-server on the port the loopback build fetches from.

    Another test run may hold the port for a while, so a busy port is retried for
    PORT_BUSY_TIMEOUT seconds before the test fails with the server's own message.
    """

    def __init__(self, root, port, log):
        script = pathlib.Path(ARGS.source_dir) / "scripts" / "catalogue-server"
        self.log = pathlib.Path(log)
        deadline = time.monotonic() + PORT_BUSY_TIMEOUT
        while True:
            self.process = subprocess.Popen(
                [sys.executable, str(script), "--root", str(root), "--port", str(port), "--log", str(self.log)],
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            ready, _, _ = select.select([self.process.stdout], [], [], 10)
            line = self.process.stdout.readline() if ready else ""
            if line.startswith("PORT "):
                return
            self.stop()
            error = self.error or "no PORT line within 10 s"
            if "cannot listen" not in error or time.monotonic() > deadline:
                raise AssertionError(f"catalogue-server did not start on port {port}: {error}")
            time.sleep(0.5)

    def requests(self):
        """The paths asked for so far, in order."""
        return self.log.read_text().splitlines() if self.log.exists() else []

    def stop(self):
        if self.process.poll() is None:
            stop_process(self.process)
        self.error = self.process.stderr.read().strip() if not self.process.stderr.closed else ""
        self.process.stdout.close()
        self.process.stderr.close()


class SilentServer:
    """Takes connections on the port, reads the requests and never finishes answering them.

    With `answer`, each connection gets those bytes once its request has arrived (say, the
    headers and the start of a body) and then nothing more.
    """

    def __init__(self, port, answer=b""):
        self.answer = answer
        deadline = time.monotonic() + PORT_BUSY_TIMEOUT
        while True:
            self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            try:
                self.listener.bind(("127.0.0.1", port))
                break
            except OSError as error:
                self.listener.close()
                if time.monotonic() > deadline:
                    raise AssertionError(f"cannot listen on 127.0.0.1:{port}: {error.strerror}")
                time.sleep(0.5)
        self.listener.listen(8)
        self.listener.settimeout(0.1)
        self.connections, self.received = [], []
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while not self.stopping.is_set():
            try:
                connection, _ = self.listener.accept()
                connection.settimeout(0.1)
                self.connections.append(connection)
            except socket.timeout:
                pass
            for connection in list(self.connections):
                try:
                    data = connection.recv(4096)
                    if data:
                        self.received.append(data)
                        if self.answer and b"\r\n\r\n" in data:
                            connection.sendall(self.answer)
                except (socket.timeout, OSError):
                    pass

    def requests(self):
        """The request lines received so far."""
        return [data.split(b"\r\n", 1)[0].decode("latin-1") for data in self.received if b" HTTP/" in data]

    def stop(self):
        self.stopping.set()
        self.thread.join(5)
        for connection in self.connections:
            connection.close()
        self.listener.close()


class AppTestCase(unittest.TestCase):
    """Gives each test a fresh display and browser stub, and stops the app at the end."""

    def setUp(self):
        self.display = Display()
        self.browser = BrowserStub()
        self.apps = []
        self.workdir = pathlib.Path(tempfile.mkdtemp(prefix="brevane-e2e-"))

    def tearDown(self):
        for app in self.apps:
            app.kill()
        self.display.close()
        self.browser.remove()
        shutil.rmtree(self.workdir, ignore_errors=True)

    def start_full_size_app(self, attempts=3, **kwargs):
        """An app whose window has settled at its opening size, for tests of what it shows.

        On a loaded machine the window sometimes settles at its 300 by 200 minimum, placed
        where openbox centres the 128 by 128 window that JUCE creates first: the 1280 by 720
        request loses a race with the window manager. test_window asserts the opening size;
        tests of what the window shows start the app again instead.
        """
        for attempt in range(attempts):
            app = self.start_app(**kwargs)
            size = tuple(app.geometry()[2:])
            if size == (WIDTH, HEIGHT):
                return app
            print(f"note: the window settled at {size[0]}x{size[1]}, starting the app again", file=sys.stderr)
            app.kill()
        raise AssertionError(f"the window settled at {size[0]}x{size[1]} in {attempts} starts")

    def make_catalogue(self):
        return CatalogueDir(tempfile.mkdtemp(dir=self.workdir))

    def serve(self, root):
        """The catalogue server on the app's port for the rest of the test."""
        server = CatalogueServer(root, ARGS.port, tempfile.mktemp(dir=self.workdir, suffix=".log"))
        self.addCleanup(server.stop)
        return server

    def serve_silently(self, answer=b""):
        server = SilentServer(ARGS.port, answer)
        self.addCleanup(server.stop)
        return server

    def start_app(self, **kwargs):
        app = App(self.display, self.browser, **kwargs)
        self.apps.append(app)
        app.find_window()
        return app
