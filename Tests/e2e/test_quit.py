#!/usr/bin/env python3
"""Closing the window while the catalogue or a picture is stuck on the network quits at once, cleanly."""
import time

from brevane_testing import processes, servers
from brevane_testing.catalogues import banner, plugin
from brevane_testing.colours import distinct_colours

import harness

QUIT_WITHIN = 1.5
# What a Debug build prints when its leak detector or an assertion fires.
SHUTDOWN_COMPLAINTS = ("leaked objects", "juce assertion")


class QuitWhileLoadingTest(harness.AppTestCase):
    def close_and_time(self, app, stuck):
        """Waits for the app to be stuck (`stuck()` true), closes the window, checks the exit."""
        self.assertTrue(processes.wait_for(stuck, 10), "the app never reached the stalled request")
        time.sleep(0.2)   # let it settle into the blocking read
        self.assertIsNone(app.process.poll(), "the app ended by itself")

        started = time.monotonic()
        app.request_close()
        hidden = processes.wait_for(lambda: not app.is_window_mapped(), QUIT_WITHIN, interval=0.01)
        hidden_after = time.monotonic() - started
        status = app.wait(10)
        elapsed = time.monotonic() - started
        output = app.output()

        self.assertTrue(hidden, "the window stayed on screen")
        self.assertLess(hidden_after, 0.5, "the window leaves the screen before the loader is stopped")
        self.assertEqual(status, 0, output)
        self.assertLess(elapsed, QUIT_WITHIN, f"took {elapsed:.2f} s to quit")
        for complaint in SHUTDOWN_COMPLAINTS:
            self.assertNotIn(complaint, output.lower())

    def test_quit_while_a_picture_download_is_stalled(self):
        catalogue = self.make_catalogue()
        server = self.serve(catalogue.root)
        colours = distinct_colours(3)
        # A picture big enough that its first half is a real part of a body.
        big = catalogue.picture("big", colours[0], size=(400, 300))

        for route in ["/_/stall-body", "/_/stall-headers"]:
            with self.subTest(stall=route):
                stalled = big.replace("{{BASE}}", "{{BASE}}" + route) if route == "/_/stall-body" \
                    else "{{BASE}}" + route
                catalogue.write(
                    banners=[banner(catalogue.picture("banner", colours[1]), "https://example.test/")],
                    plugins=[plugin("Stuck", stalled), plugin("Never fetched", catalogue.picture("after", colours[2]))])
                asked_before = len(server.requests())
                app = self.start_app()
                self.close_and_time(app, lambda: any(r.startswith(route) for r in server.requests()[asked_before:]))
                self.assertFalse(any("after.png" in r for r in server.requests()[asked_before:]),
                                 "pictures are fetched one after another")

    def test_quit_while_the_catalogue_is_stalled(self):
        cases = [
            ("before its headers", b""),
            ("in the middle of its body",
             b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 4000\r\n\r\n"
             b'{"Main Banners": [{"Image URL": "http://127.0.0.1/'),
        ]
        for what, answer in cases:
            with self.subTest(stall=what):
                server = servers.SilentServer(harness.ARGS.port, answer)
                try:
                    app = self.start_app()
                    self.close_and_time(app, lambda: any("/brevane-installer-json" in r for r in server.requests()))
                finally:
                    server.stop()


if __name__ == "__main__":
    harness.main()
