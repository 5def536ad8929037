"""Runs the real app under a private Xvfb with a window manager, and reads its window back.

Used by the end-to-end tests: each test starts its own X server, so tests never share a
display, and everything they start is stopped when the test ends.
"""
import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import unittest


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

    def run(self, args, check=True):
        return subprocess.run(args, env=self.env, capture_output=True, text=True, check=check)

    def close(self):
        for process in (self.wm, self.xvfb):
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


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

    def click(self, x, y, button=1):
        """A real press and release at client coordinates."""
        left, top, _, _ = self.geometry()
        self.display.run(["xdotool", "mousemove", "--sync", str(left + x), str(top + y),
                          "click", str(button)])

    def request_close(self):
        self.display.run(["wmctrl", "-i", "-c", self.window])

    def wait(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def output(self):
        return self.process.stdout.read() if self.process.stdout else ""

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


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


class AppTestCase(unittest.TestCase):
    """Gives each test a fresh display and browser stub, and stops the app at the end."""

    def setUp(self):
        self.display = Display()
        self.browser = BrowserStub()
        self.apps = []

    def tearDown(self):
        for app in self.apps:
            app.kill()
        self.display.close()
        self.browser.remove()

    def start_app(self, **kwargs):
        app = App(self.display, self.browser, **kwargs)
        self.apps.append(app)
        app.find_window()
        return app
