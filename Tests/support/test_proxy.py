#!/usr/bin/env python3
"""The latency proxy: bytes pass unchanged, each way pays half the round trip, a new connection
a whole one more, and every accepted connection is counted."""
import http.client
import pathlib
import tempfile
import time
import unittest

from brevane_testing.servers import CatalogueServer, LatencyProxy

ROUND_TRIP = 0.2


class LatencyProxyTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.TemporaryDirectory()
        self.body = bytes(range(256)) * 1000
        pathlib.Path(self.root.name, "file.bin").write_bytes(self.body)
        (pathlib.Path(self.root.name) / "catalogue.json").write_text('{"at": "{{BASE}}/file.bin"}')
        self.server = CatalogueServer(self.root.name)
        self.proxy = LatencyProxy(self.server.port, ROUND_TRIP * 1000)

    def tearDown(self):
        self.proxy.stop()
        self.server.stop()
        self.root.cleanup()

    def get(self, connection, path):
        started = time.monotonic()
        connection.request("GET", path)
        response = connection.getresponse()
        return response.read(), time.monotonic() - started

    def test_delays_each_request_by_its_round_trips_and_counts_connections(self):
        connection = http.client.HTTPConnection("127.0.0.1", self.proxy.port, timeout=10)
        try:
            body, first = self.get(connection, "/file.bin")
            self.assertEqual(body, self.body)
            self.assertGreaterEqual(first, 2 * ROUND_TRIP)   # connecting, then the request

            body, again = self.get(connection, "/file.bin")
            self.assertEqual(body, self.body)
            self.assertGreaterEqual(again, ROUND_TRIP)
            self.assertEqual(self.proxy.connections(), 1)

            # The server names its files by the proxy's address, so they are fetched through it.
            document, _ = self.get(connection, "/brevane-installer-json")
            self.assertEqual(document.decode(), '{"at": "http://127.0.0.1:%d/file.bin"}' % self.proxy.port)
        finally:
            connection.close()

        second = http.client.HTTPConnection("127.0.0.1", self.proxy.port, timeout=10)
        try:
            self.get(second, "/file.bin")
        finally:
            second.close()
        self.assertEqual(self.proxy.connections(), 2)

    def test_passes_the_end_of_a_body_delimited_by_closing(self):
        connection = http.client.HTTPConnection("127.0.0.1", self.proxy.port, timeout=10)
        try:
            body, _ = self.get(connection, "/_/no-length/file.bin")
            self.assertEqual(body, self.body)
        finally:
            connection.close()


if __name__ == "__main__":
    unittest.main()
