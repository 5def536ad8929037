#!/usr/bin/env python3
"""The launcher that starts loopback servers for the unit tests under Wine: the Windows paths it
is given reach the servers as the Linux paths the prefix maps them to, and a client that goes
away takes its server with it."""
import json
import os
import pathlib
import socket
import subprocess
import sys
import tempfile
import unittest

from brevane_testing.launcher import unix_path
from brevane_testing.servers import child_environment


class UnixPathTest(unittest.TestCase):
    def test_drives_map_through_the_prefix(self):
        with tempfile.TemporaryDirectory() as prefix:
            devices = pathlib.Path(prefix, "dosdevices")
            devices.mkdir()
            pathlib.Path(prefix, "drive_c").mkdir()
            os.symlink("../drive_c", devices / "c:")
            os.symlink("/", devices / "z:")
            drive_c = os.path.realpath(pathlib.Path(prefix, "drive_c"))
            cases = [
                ("C:\\users\\root\\Temp\\a b\\log.txt", f"{drive_c}/users/root/Temp/a b/log.txt"),
                ("c:/users/x", f"{drive_c}/users/x"),
                ("Z:\\work\\tree\\sample", "/work/tree/sample"),
                ("Z:/tmp", "/tmp"),
                ("--log", "--log"),
                ("0", "0"),
                ("http://127.0.0.1:1/x", "http://127.0.0.1:1/x"),
                ("C:relative", "C:relative"),
            ]
            for windows, expected in cases:
                with self.subTest(windows):
                    self.assertEqual(unix_path(windows, prefix), expected)


class LauncherTest(unittest.TestCase):
    def test_a_server_lives_as_long_as_its_client(self):
        launcher = subprocess.Popen([sys.executable, "-m", "brevane_testing.launcher", "--wine-prefix", "/nonexistent"],
                                    stdout=subprocess.PIPE, text=True, env=child_environment())
        try:
            port = int(launcher.stdout.readline().split()[1])
            with tempfile.TemporaryDirectory() as root:
                pathlib.Path(root, "a.txt").write_text("served")
                for stop in (True, False):
                    with self.subTest(stop=stop):
                        client = socket.create_connection(("127.0.0.1", port))
                        stream = client.makefile("rwb", buffering=0)
                        request = {"module": "brevane_testing.serve", "arguments": ["--root", root, "--port", "0"]}
                        stream.write(json.dumps(request).encode() + b"\n")
                        answer = stream.readline()
                        self.assertTrue(answer.startswith(b"PORT "), answer)
                        served = int(answer.split()[1])
                        socket.create_connection(("127.0.0.1", served)).close()
                        if stop:
                            stream.write(b"STOP\n")
                            self.assertEqual(stream.readline(), b"STOPPED\n")
                        stream.close()
                        client.close()
                        # Gone once stopped, or soon after its client went away.
                        for _ in range(100):
                            try:
                                socket.create_connection(("127.0.0.1", served), timeout=0.1).close()
                            except OSError:
                                break
                            subprocess.run(["sleep", "0.05"])
                        else:
                            self.fail("the server outlived its client")

                client = socket.create_connection(("127.0.0.1", port))
                client.sendall(json.dumps({"module": "os", "arguments": []}).encode() + b"\n")
                self.assertEqual(client.makefile("rb").readline(), b"ERROR module not allowed\n")
                client.close()
        finally:
            launcher.terminate()
            launcher.wait(10)


if __name__ == "__main__":
    unittest.main()
