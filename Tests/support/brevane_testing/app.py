"""The app on a private display: its window, real input through xdotool, and screenshots."""
import collections
import os
import pathlib
import subprocess
import tempfile
import time

TITLE = "Brevane Installer"


class App:
    """An app started on `display`, with the browser stub (if any) first on its PATH.

    `command` is the argument list that starts it (the executable, or wine and the executable).
    Its output goes to `log` (an open file) when given, else to a pipe read by output().
    """

    def __init__(self, display, command, browser=None, extra_env=None, cwd=None, log=None):
        self.display = display
        env = dict(display.env)
        if browser is not None:
            env["PATH"] = f"{browser.dir}{os.pathsep}{env['PATH']}"
        env.update(extra_env or {})
        self.log = log
        self.started = time.monotonic()
        if log is None:
            self.process = subprocess.Popen(list(command), env=env, cwd=cwd, stdout=subprocess.PIPE,
                                            stderr=subprocess.STDOUT, text=True)
        else:
            self.process = subprocess.Popen(list(command), env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                            stdout=log, stderr=subprocess.STDOUT)
        self.window = None
        self.captured = None

    def find_window(self, timeout=15, settle=0.3):
        """The app's window once it has stopped changing.

        JUCE re-creates and re-sizes its window on the way to a native title bar, so the
        window counts as found only when the same one has kept the same size for `settle`.
        """
        deadline = time.monotonic() + timeout
        last, since = None, None
        while time.monotonic() < deadline:
            ids = self.visible_windows()
            window = ids[-1] if ids else None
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

    def visible_windows(self):
        """The ids of the mapped windows titled as the app's, oldest first."""
        result = self.display.run(["xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}$"], check=False)
        return result.stdout.split()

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

    def keys(self, *names):
        """Real key presses (xdotool key names) to the app's window, made the active one first."""
        self.display.run(["xdotool", "windowactivate", "--sync", self.window])
        self.display.run(["xdotool", "key", "--delay", "40", *names])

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
        return bool(self.visible_windows())

    def request_close(self):
        self.display.run(["wmctrl", "-i", "-c", self.window])

    def wait(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def output(self):
        """Everything the app wrote to stdout and stderr; call once it has ended."""
        if self.log is not None:
            self.log.flush()
            return pathlib.Path(self.log.name).read_text(errors="replace")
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

    def area_bytes(self, area):
        """The area's pixels as raw RGB, row after row."""
        x, y, w, h = area
        return b"".join(self.rgb[(row * self.width + x) * 3:(row * self.width + x + w) * 3] for row in range(y, y + h))
