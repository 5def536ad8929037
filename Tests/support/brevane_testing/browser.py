"""A stand-in for the desktop's browser."""
import pathlib
import shutil
import tempfile

from .processes import wait_for


class BrowserStub:
    """An `xdg-open` first on PATH that records each address it is given, one per line; and an
    `xdg-email` that records into the same list, since Wine's winebrowser hands mail addresses
    to that instead."""

    def __init__(self, handoff_seconds=3):
        """`handoff_seconds`: how long a hand-off may take to reach the stub."""
        self.handoff_seconds = handoff_seconds
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="brevane-browser-"))
        self.record = self.dir / "opened.txt"
        for name in ("xdg-open", "xdg-email"):
            stub = self.dir / name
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

    def wait_for_count(self, count):
        """The addresses once `count` have arrived (or whatever has, after the hand-off time)."""
        wait_for(lambda: len(self.opened()) >= count, self.handoff_seconds)
        return self.opened()

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)
