"""A private X display for the app, so runs never share a screen."""
import ctypes
import ctypes.util
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

from .processes import stop_process, wait_for


class Display:
    """A private Xvfb with openbox, so close requests reach the app as from a desktop.

    `scale` above 1 has xsettingsd announce it as the desktop's scale; the screen grows by it,
    so that `width` by `height` stays the screen's size in the app's logical pixels. JUCE reads
    the scale only where a window manager publishes a work area, as openbox does.
    """

    def __init__(self, width=1920, height=1200, scale=1):
        self.scale = scale
        self.xsettings = None
        self.settings_dir = None
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width * scale}x{height * scale}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = f":{number}"
        self.env = dict(os.environ, DISPLAY=self.name)
        if scale != 1:
            self.announce_scale(scale)
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Openbox answers before it manages windows; a window mapped in that gap keeps the
        # size of an earlier configure request, so wait until it has published its work area.
        wait_for(lambda: "=" in self.run(["xprop", "-root", "_NET_WORKAREA"], check=False).stdout, 10)
        time.sleep(1.0)

    def announce_scale(self, scale):
        """Starts xsettingsd with the scale, and waits until it owns the settings selection."""
        self.settings_dir = tempfile.mkdtemp(prefix="brevane-xsettings-")
        config = pathlib.Path(self.settings_dir) / "xsettingsd.conf"
        config.write_text(f"Gdk/WindowScalingFactor {scale}\n")
        self.xsettings = subprocess.Popen(["xsettingsd", "-c", str(config)], env=self.env,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Owned before anything starts, so the app finds the scale from its first window on.
        if not wait_for(lambda: self.selection_owner("_XSETTINGS_S0"), 10):
            raise RuntimeError("xsettingsd did not take the settings selection")

    def selection_owner(self, selection):
        """The window owning an X selection, or 0."""
        x = ctypes.CDLL(ctypes.util.find_library("X11"))
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XInternAtom.restype = ctypes.c_ulong
        x.XGetSelectionOwner.restype = ctypes.c_ulong
        connection = x.XOpenDisplay(self.name.encode())
        try:
            atom = x.XInternAtom(ctypes.c_void_p(connection), selection.encode(), 0)
            return x.XGetSelectionOwner(ctypes.c_void_p(connection), ctypes.c_ulong(atom))
        finally:
            x.XCloseDisplay(ctypes.c_void_p(connection))

    def run(self, args, check=True, timeout=20):
        return subprocess.run(args, env=self.env, capture_output=True, text=True, check=check, timeout=timeout)

    def close(self):
        for process in (self.wm, self.xsettings, self.xvfb):
            if process is not None:
                stop_process(process)
        if self.settings_dir is not None:
            shutil.rmtree(self.settings_dir, ignore_errors=True)


if __name__ == "__main__":
    # python3 -m brevane_testing.display COMMAND...: runs COMMAND on a private display.
    display = Display()
    try:
        sys.exit(subprocess.run(sys.argv[1:], env=display.env).returncode)
    finally:
        display.close()
