#!/usr/bin/env python3
"""The real window: title, size, what it shows before a catalogue arrives, and closing."""
import time

from brevane_testing.colours import is_black, is_bright, is_spinner_grey

import harness
from brevane_testing.app import TITLE
from brevane_testing.mapwatch import MapWatcher


class WindowTest(harness.AppTestCase):
    def test_window_shows_header_logo_and_spinners_then_closes_cleanly(self):
        app = self.start_app()

        self.assertEqual(app.title(), "Brevane Installer")
        self.assertEqual(app.geometry()[2:], (1280, 720))

        # Let a few paints happen; no catalogue server listens, so the spinners keep turning.
        time.sleep(0.5)
        shot = app.screenshot()

        header = (0, 0, 1280, 54)
        logo = (538, 5, 209, 45)
        self.assertGreater(shot.count(logo, is_bright), 500, "white logo pixels inside the logo rectangle")
        outside_logo = [(0, 0, 538, 54), (747, 0, 533, 54), (538, 50, 209, 4)]
        for area in outside_logo:
            self.assertEqual(shot.count(area, lambda p: not is_black(p)), 0, f"header outside the logo {area}")
        self.assertEqual(shot.count(header, is_black) + shot.count(logo, lambda p: not is_black(p)),
                         1280 * 54)

        for centre in ((640, 121), (640, 675)):
            around = (centre[0] - 7, centre[1] - 7, 15, 15)
            self.assertGreater(shot.count(around, is_spinner_grey), 10, f"spinner at {centre}")

        # Nothing but white in the banner strip away from the spinner.
        self.assertEqual(shot.count((0, 54, 600, 135), lambda p: p != (255, 255, 255)), 0)

        started = time.monotonic()
        app.request_close()
        status = app.wait(5)
        elapsed = time.monotonic() - started
        self.assertEqual(status, 0, app.output())
        self.assertLess(elapsed, 2.0)

    def test_one_window_is_mapped_at_start_full_size_and_centred(self):
        # From before the start until two seconds after the window has settled.
        watcher = MapWatcher(self.display, 600)
        app = self.start_app()
        time.sleep(2.0)
        mapped = [w for w in watcher.windows(stop=True) if TITLE in w["titles"]]

        self.assertEqual(len(mapped), 1, f"windows titled {TITLE!r} mapped at start: {mapped}")
        self.assertEqual(int(app.window), mapped[0]["id"])

        x, y, width, height = app.geometry()
        self.assertEqual((width, height), (1280, 720))
        # Centred on the 1920 by 1200 screen, give or take the frame the window manager adds.
        self.assertLessEqual(abs(x - (1920 - 1280) // 2), 2, f"left at {x}")
        self.assertLessEqual(abs(y - (1200 - 720) // 2), 30, f"top at {y}")


if __name__ == "__main__":
    harness.main()
