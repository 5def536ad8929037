#!/usr/bin/env python3
"""Starts the real loopback app and closes its window at a random moment of a slow load, over and
over: every run must end within 1.5 s of the close with exit status 0 and print no sanitizer,
leak or assertion report.

The loads are made slow by the catalogue server: the document slow, stalled before its headers
or half-way through, pictures slow, a picture stalled, or many quick pictures. Each cycle takes
the next of these and closes after a random wait from the moment the window shows.

Usage: quit_cycles.py --app APP --port PORT [--cycles 50] [--seed N]
Exits non-zero if any run fails, after printing one line per run and a summary.
"""
import argparse
import pathlib
import random
import re
import shutil
import sys
import tempfile
import time

from brevane_testing.app import App
from brevane_testing.browser import BrowserStub
from brevane_testing.catalogues import banner, document_text, plugin
from brevane_testing.display import Display
from brevane_testing.pictures import solid_png
from brevane_testing.servers import CatalogueServer

CLOSE_LIMIT = 1.5
# A report from any sanitizer, JUCE's leak detector or a JUCE assertion.
REPORT = re.compile(r"ERROR: (Address|Leak|Memory|Thread)Sanitizer|WARNING: ThreadSanitizer|runtime error:|"
                    r"SUMMARY: \w+Sanitizer|Leaked objects detected|JUCE Assertion failure")


def catalogue(pictures):
    return document_text(banners=[banner("{{BASE}}/banner.png")], footers=[banner("{{BASE}}/banner.png")],
                         plugins=[plugin("Plug-in %d" % i, "{{BASE}}" + p) for i, p in enumerate(pictures)])


# (what, route the catalogue address is answered as, the document's pictures)
SCENARIOS = [
    ("slow document", "/_/slow/1200/{dir}/catalogue.json", ["/tile.png"] * 4),
    ("document stalled before its headers", "/_/stall-headers", []),
    ("document stalled half-way", "/_/stall-body/{dir}/catalogue.json", ["/tile.png"] * 4),
    ("slow pictures", "/{dir}/catalogue.json", ["/_/slow/150/tile.png"] * 12),
    ("picture stalled half-way", "/{dir}/catalogue.json", ["/tile.png", "/_/stall-body/big.png", "/tile.png"]),
    ("many quick pictures", "/{dir}/catalogue.json", ["/big.png"] * 40),
]


def run_cycle(args, display, browser, root, number, rng):
    what, route, _ = SCENARIOS[number % len(SCENARIOS)]
    route = route.format(dir="scenario%d" % (number % len(SCENARIOS)))
    # The port may still be held by a server of the previous cycle going away.
    server = CatalogueServer(root, args.port, catalogue_route=route, busy_wait=15)
    app = None
    try:
        app = App(display, [args.app], browser)
        app.find_window(timeout=30, settle=0.1)
        delay = rng.uniform(0.0, 1.5)
        time.sleep(delay)

        closed = time.monotonic()
        app.request_close()
        # When the window went tells a slow window manager (a loaded machine) from a slow quit.
        window_gone = None
        while app.process.poll() is None and time.monotonic() - closed < 10:
            if window_gone is None and display.run(["xwininfo", "-id", app.window], check=False).returncode != 0:
                window_gone = time.monotonic() - closed
            time.sleep(0.01)
        status = app.wait(0.1)
        took = time.monotonic() - closed
        if status is None:
            app.kill()
        output = app.output()
    except Exception as error:   # a run that never showed its window is a failed run
        if app is not None:
            app.kill()
        return dict(what=what, delay=0.0, took=float("nan"), window_gone=None, status=None,
                    problems=["%s: %s" % (type(error).__name__, error)], output=app.output() if app else "")
    finally:
        server.stop()

    problems = []
    if status != 0:
        problems.append("exit status %s" % status)
    if took > CLOSE_LIMIT:
        problems.append("ended %.2f s after the close" % took)
    reports = [line for line in output.splitlines() if REPORT.search(line)]
    if reports:
        problems.append("report: " + reports[0].strip())
    return dict(what=what, delay=delay, took=took, window_gone=window_gone, status=status, problems=problems,
                output=output)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--app", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--cycles", type=int, default=50)
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args()

    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    print("quit cycles: %d runs of %s, seed %d" % (args.cycles, args.app, seed), flush=True)

    root = pathlib.Path(tempfile.mkdtemp(prefix="brevane-quit-"))
    (root / "tile.png").write_bytes(solid_png(60, 60, (200, 40, 40)))
    (root / "banner.png").write_bytes(solid_png(640, 120, (40, 40, 200)))
    (root / "big.png").write_bytes(solid_png(1200, 1200, (40, 200, 40)) + b"\0" * (4 << 20))
    for index, (_, _, pictures) in enumerate(SCENARIOS):
        (root / ("scenario%d" % index)).mkdir()
        (root / ("scenario%d" % index) / "catalogue.json").write_text(catalogue(pictures))

    display = Display()
    browser = BrowserStub()
    results = []
    try:
        for number in range(args.cycles):
            result = run_cycle(args, display, browser, root, number, rng)
            results.append(result)
            gone = result["window_gone"]
            print("%2d  %-36s close after %.2f s  window gone in %s  ended in %.2f s  status %s  %s"
                  % (number + 1, result["what"], result["delay"], "%.2f s" % gone if gone is not None else "-",
                     result["took"], result["status"], "; ".join(result["problems"]) or "ok"), flush=True)
            if result["problems"] and result["output"].strip():
                print("    output:\n" + "\n".join("    | " + line for line in result["output"].splitlines()[-40:]))
    finally:
        display.close()
        browser.remove()
        shutil.rmtree(root, ignore_errors=True)

    failed = [r for r in results if r["problems"]]
    times = [r["took"] for r in results if r["took"] == r["took"]]
    print("quit cycles: %d of %d ended cleanly; slowest end %.2f s after the close, median %.2f s"
          % (len(results) - len(failed), len(results), max(times, default=float("nan")),
             sorted(times)[len(times) // 2] if times else float("nan")))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
