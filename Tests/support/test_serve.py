#!/usr/bin/env python3
"""The one catalogue-server launcher: a busy fixed port is waited for, other failures are not."""
import errno
import json
import socket
import tempfile
import threading
import time
import unittest
import urllib.request

from brevane_testing.catalogues import CatalogueDir, banner
from brevane_testing.serve import when_port_free
from brevane_testing.servers import CatalogueServer, ServerDidNotStart, SilentServer


def hold_port():
    """A listening socket on a free loopback port, as another test run's server would be."""
    holder = socket.socket()
    holder.bind(("127.0.0.1", 0))
    holder.listen(1)
    return holder, holder.getsockname()[1]


class WhenPortFreeTest(unittest.TestCase):
    def test_retries_only_a_busy_port_and_only_within_the_wait(self):
        busy = OSError(errno.EADDRINUSE, "Address already in use")
        refused = OSError(errno.EACCES, "Permission denied")
        # (what, errors raised before binding works, wait, the error expected or None, calls made)
        cases = [
            ("free at once", [], 0, None, 1),
            ("busy, then free", [busy, busy], 5, None, 3),
            ("busy with no wait", [busy, busy], 0, busy, 1),
            ("busy past the wait", [busy] * 100, 0.3, busy, None),
            ("another error is not waited out", [refused, busy], 5, refused, 1),
        ]
        for what, errors, wait, expected, calls in cases:
            with self.subTest(what):
                pending, made = list(errors), []

                def bind():
                    made.append(1)
                    if pending:
                        raise pending.pop(0)
                    return "bound"

                started = time.monotonic()
                if expected is None:
                    self.assertEqual(when_port_free(bind, wait), "bound")
                else:
                    with self.assertRaises(OSError) as raised:
                        when_port_free(bind, wait)
                    self.assertIs(raised.exception, expected)
                if calls is not None:
                    self.assertEqual(len(made), calls)
                self.assertLess(time.monotonic() - started, wait + 1)


class CatalogueServerTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.TemporaryDirectory()
        self.addCleanup(self.root.cleanup)
        CatalogueDir(self.root.name).write(banners=[banner("{{BASE}}/images/a.png")])

    def start(self, *args, **kwargs):
        server = CatalogueServer(self.root.name, *args, **kwargs)
        self.addCleanup(server.stop)
        return server

    def fetch_catalogue(self, server):
        with urllib.request.urlopen(f"{server.base}/brevane-installer-json", timeout=10) as response:
            return json.loads(response.read())

    def test_port_zero_picks_a_free_port_and_serves_with_its_own_address(self):
        server = self.start(0, log=f"{self.root.name}/requests.log")
        self.assertNotEqual(server.port, 0)
        served = self.fetch_catalogue(server)
        self.assertEqual(served["Main Banners"], [{"Image URL": f"http://127.0.0.1:{server.port}/images/a.png"}])
        self.assertEqual(server.requests(), ["/brevane-installer-json"])

    def test_a_busy_port_is_taken_once_it_is_freed_within_the_wait(self):
        holder, port = hold_port()
        threading.Timer(1.0, holder.close).start()
        started = time.monotonic()
        server = self.start(port, busy_wait=10)
        self.assertEqual(server.port, port)
        self.assertGreaterEqual(time.monotonic() - started, 0.9)
        self.assertIn("Main Banners", self.fetch_catalogue(server))

    def test_a_port_busy_past_the_wait_fails_with_the_servers_reason(self):
        holder, port = hold_port()
        self.addCleanup(holder.close)
        started = time.monotonic()
        with self.assertRaises(ServerDidNotStart) as raised:
            self.start(port, busy_wait=0.5)
        self.assertIn(f"cannot listen on 127.0.0.1:{port}", str(raised.exception))
        self.assertLess(time.monotonic() - started, 5)

    def test_a_missing_root_fails_at_once(self):
        started = time.monotonic()
        with self.assertRaises(ServerDidNotStart) as raised:
            CatalogueServer(f"{self.root.name}/missing", 0, busy_wait=30)
        self.assertIn("is not a directory", str(raised.exception))
        self.assertLess(time.monotonic() - started, 5)


class SilentServerTest(unittest.TestCase):
    def test_a_busy_port_is_waited_for_then_requests_are_read_and_never_answered(self):
        holder, port = hold_port()
        threading.Timer(0.5, holder.close).start()
        server = SilentServer(port, busy_wait=10)
        self.addCleanup(server.stop)
        with socket.create_connection(("127.0.0.1", port), timeout=5) as client:
            client.sendall(b"GET /brevane-installer-json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            client.settimeout(0.5)
            with self.assertRaises(socket.timeout):
                client.recv(1)
        self.assertEqual(server.requests(), ["GET /brevane-installer-json HTTP/1.1"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
