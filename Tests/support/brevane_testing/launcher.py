"""Starts the package's loopback servers on behalf of a program that cannot start Linux processes
itself: the unit tests built for Windows, run under Wine.

Run as `python3 -m brevane_testing.launcher --port N --wine-prefix DIR` with Tests/support on
PYTHONPATH. Once listening on 127.0.0.1 it prints "PORT <n>". Each connection asks for one
child with one line of JSON, {"module": "brevane_testing.serve", "arguments": [...]}; the
launcher runs `python3 -m MODULE ARGUMENTS...`, with Windows paths (C:\\..., Z:/...) among the
arguments turned into the Linux paths the Wine prefix maps them to, and answers with the
child's own first line ("PORT <n>") or "ERROR <reason>". The line "STOP" ends the child with
SIGTERM (SIGKILL after 5 s) and is answered "STOPPED" or "KILLED"; a connection that closes
ends its child the same way.

Stops on SIGTERM and SIGINT, ending every child first.
"""
import argparse
import json
import os
import pathlib
import re
import signal
import socket
import subprocess
import sys
import threading

from .servers import child_environment

WINDOWS_PATH = re.compile(r"^([A-Za-z]):[\\/](.*)$", re.DOTALL)
ALLOWED_MODULES = {"brevane_testing.serve", "brevane_testing.proxy"}


def unix_path(argument, wine_prefix):
    """The Linux path of a Windows path in the prefix, through its drive links; other text as is."""
    match = WINDOWS_PATH.match(argument)
    if match is None:
        return argument
    drive = pathlib.Path(wine_prefix) / "dosdevices" / (match.group(1).lower() + ":")
    return os.path.join(os.path.realpath(drive), match.group(2).replace("\\", "/"))


def stop_child(process):
    process.terminate()
    try:
        process.wait(5)
        return "STOPPED"
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return "KILLED"


class Session(threading.Thread):
    def __init__(self, connection, wine_prefix, children, lock):
        super().__init__(daemon=True)
        self.connection = connection
        self.wine_prefix = wine_prefix
        self.children = children
        self.lock = lock

    def run(self):
        with self.connection, self.connection.makefile("rwb", buffering=0) as stream:
            try:
                request = json.loads(stream.readline())
                module, arguments = request["module"], [str(a) for a in request["arguments"]]
            except (ValueError, KeyError, TypeError):
                stream.write(b"ERROR malformed request\n")
                return
            if module not in ALLOWED_MODULES:
                stream.write(b"ERROR module not allowed\n")
                return
            command = [sys.executable, "-m", module] + [unix_path(a, self.wine_prefix) for a in arguments]
            process = subprocess.Popen(command, stdout=subprocess.PIPE, env=child_environment())
            with self.lock:
                self.children.add(process)
            try:
                first = process.stdout.readline()
                stream.write(first if first.startswith(b"PORT ") else b"ERROR the child did not start\n")
                line = stream.readline()   # "STOP", or nothing once the client has gone
                result = stop_child(process)
                if line.strip() == b"STOP":
                    stream.write(result.encode() + b"\n")
            except OSError:
                stop_child(process)
            finally:
                process.stdout.close()
                with self.lock:
                    self.children.discard(process)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--wine-prefix", required=True, help="the WINEPREFIX the client runs in")
    args = parser.parse_args()

    listener = socket.create_server(("127.0.0.1", args.port))
    children, lock = set(), threading.Lock()

    def stop(signum, frame):
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    try:
        while True:
            connection, _ = listener.accept()
            Session(connection, args.wine_prefix, children, lock).start()
    finally:
        listener.close()
        with lock:
            for process in list(children):
                stop_child(process)


if __name__ == "__main__":
    main()
