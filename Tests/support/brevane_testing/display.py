"""A private X display for the app, so runs never share a screen."""
import os
import subprocess
import sys
import time

from .processes import stop_process, wait_for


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


if __name__ == "__main__":
    # python3 -m brevane_testing.display COMMAND...: runs COMMAND on a private display.
    display = Display()
    try:
        sys.exit(subprocess.run(sys.argv[1:], env=display.env).returncode)
    finally:
        display.close()
