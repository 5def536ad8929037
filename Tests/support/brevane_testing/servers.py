"""Servers on loopback for the app to fetch from: the catalogue server and the latency proxy,
started as child processes, and a server that takes requests and never finishes answering them."""
import os
import pathlib
import select
import socket
import subprocess
import sys
import tempfile
import threading

from .processes import stop_process
from .serve import when_port_free

# How long a fixed port held by another test run is waited for, unless told otherwise.
PORT_BUSY_TIMEOUT = 30

SUPPORT_DIR = pathlib.Path(__file__).resolve().parent.parent


class ServerDidNotStart(AssertionError):
    pass


def child_environment():
    """This environment with the package importable, however this process found it."""
    paths = [str(SUPPORT_DIR)] + [p for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p]
    return dict(os.environ, PYTHONPATH=os.pathsep.join(paths))


class _Child:
    """A server or proxy in a child process, as _start leaves it: `process`, `errors`, `port`."""

    def stop(self):
        if self.process.poll() is None:
            stop_process(self.process)
        if not self.process.stdout.closed:
            self.process.stdout.close()
        if not self.errors.closed:
            self.errors.seek(0)
            self.error = self.errors.read().strip()
            self.errors.close()


class CatalogueServer(_Child):
    """brevane_testing.serve in a child process on 127.0.0.1, until stop().

    `port` 0 picks a free one. A fixed port that is busy is tried again for `busy_wait`
    seconds before this fails with the server's own message.
    """

    def __init__(self, root, port=0, log=None, catalogue_route=None, busy_wait=PORT_BUSY_TIMEOUT,
                 tls_authority=None, extra_arguments=()):
        self.log = pathlib.Path(log) if log is not None else None
        command = [sys.executable, "-m", "brevane_testing.serve", "--root", str(root), "--port", str(port),
                   "--bind", "127.0.0.1", "--busy-wait", str(busy_wait)]
        if self.log is not None:
            command += ["--log", str(self.log)]
        if catalogue_route is not None:
            command += ["--catalogue-route", catalogue_route]
        if tls_authority is not None:
            command += ["--tls-authority", str(tls_authority)]
        self.scheme = "https" if tls_authority is not None else "http"
        self.process, self.errors, self.port = _start(command + list(extra_arguments), port, busy_wait)
        self.error = ""
        if self.port == 0:
            self.stop()
            raise ServerDidNotStart(f"the catalogue server did not start on port {port}: "
                                    f"{self.error or f'no PORT line within {busy_wait + 10:g} s'}")

    @property
    def base(self):
        return f"{self.scheme}://127.0.0.1:{self.port}"

    def requests(self):
        """The paths asked for so far, in order."""
        return self.log.read_text().splitlines() if self.log is not None and self.log.exists() else []



def _start(command, port, busy_wait):
    """Starts a server that prints "PORT n": (process, its stderr file, port or 0)."""
    # A file, not a pipe: nobody reads the server's complaints until it has ended.
    errors = tempfile.TemporaryFile(mode="w+")
    process = subprocess.Popen(command, env=child_environment(), stdout=subprocess.PIPE,
                               stderr=errors, text=True)
    ready, _, _ = select.select([process.stdout], [], [], busy_wait + 10)
    line = process.stdout.readline().strip() if ready else ""
    found = int(line[len("PORT "):]) if line.startswith("PORT ") else 0
    return process, errors, found if port in (0, found) else 0


class LatencyProxy(_Child):
    """brevane_testing.proxy in a child process: 127.0.0.1:`port` passed on to `target_port`
    with `round_trip_ms` of round trip, until stop(). Counts the connections it accepts."""

    def __init__(self, target_port, round_trip_ms, port=0, busy_wait=PORT_BUSY_TIMEOUT):
        self.log = pathlib.Path(tempfile.mkstemp(prefix="brevane-proxy-", suffix=".log")[1])
        command = [sys.executable, "-m", "brevane_testing.proxy", "--target", str(target_port),
                   "--round-trip", str(round_trip_ms), "--port", str(port), "--busy-wait", str(busy_wait),
                   "--connection-log", str(self.log)]
        self.process, self.errors, self.port = _start(command, port, busy_wait)
        if self.port == 0:
            self.stop()
            raise ServerDidNotStart(f"the latency proxy did not start on port {port}: {self.error}")

    def connections(self):
        """How many connections it has accepted so far."""
        return len(self.log.read_text().splitlines()) if self.log.exists() else 0

    def stop(self):
        super().stop()
        self.log.unlink(missing_ok=True)


class SilentServer:
    """Takes connections on the port, reads the requests and never finishes answering them.

    With `answer`, each connection gets those bytes once its request has arrived (say, the
    headers and the start of a body) and then nothing more.
    """

    def __init__(self, port, answer=b"", busy_wait=PORT_BUSY_TIMEOUT):
        self.answer = answer
        try:
            self.listener = when_port_free(lambda: self._listen(port), busy_wait)
        except OSError as error:
            raise AssertionError(f"cannot listen on 127.0.0.1:{port}: {error.strerror}")
        self.listener.listen(8)
        self.listener.settimeout(0.1)
        self.connections, self.received = [], []
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    @staticmethod
    def _listen(port):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            listener.bind(("127.0.0.1", port))
        except OSError:
            listener.close()
            raise
        return listener

    def _serve(self):
        while not self.stopping.is_set():
            try:
                connection, _ = self.listener.accept()
                connection.settimeout(0.1)
                self.connections.append(connection)
            except socket.timeout:
                pass
            for connection in list(self.connections):
                try:
                    data = connection.recv(4096)
                    if data:
                        self.received.append(data)
                        if self.answer and b"\r\n\r\n" in data:
                            connection.sendall(self.answer)
                except (socket.timeout, OSError):
                    pass

    def requests(self):
        """The request lines received so far."""
        return [data.split(b"\r\n", 1)[0].decode("latin-1") for data in self.received if b" HTTP/" in data]

    def stop(self):
        self.stopping.set()
        self.thread.join(5)
        for connection in self.connections:
            connection.close()
        self.listener.close()
