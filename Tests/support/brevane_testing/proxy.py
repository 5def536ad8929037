"""A TCP proxy on loopback that adds a network's round trip: the kernel here has no netem.

Run as `python3 -m brevane_testing.proxy --target PORT --round-trip MS [--port N]` with
Tests/support on PYTHONPATH; brevane_testing.servers.LatencyProxy starts it from Python.

Every chunk read from either side is passed on half a round trip after it arrived, in order. A
new connection waits one whole round trip before anything passes, as the TCP handshake would
make it wait; a TLS handshake or a request then pays its own round trips through the delays.
Ends of stream (and resets) are passed on after the same half round trip.

Once listening it prints exactly one line, "PORT <n>", to stdout. With --connection-log, one
line is appended and flushed for every connection accepted, before it is passed on.
Stops cleanly on SIGTERM and SIGINT.
"""

import argparse
import asyncio
import signal
import socket
import sys
import time

from .serve import when_port_free

READ_SIZE = 64 * 1024


async def pump(reader, writer, delay):
    """Passes reader's bytes to writer, each chunk `delay` seconds after it arrived."""
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def deliver():
        while True:
            due, data = await queue.get()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if data is None:
                if writer.can_write_eof():
                    writer.write_eof()
                return
            writer.write(data)
            await writer.drain()

    delivering = asyncio.ensure_future(deliver())
    try:
        while True:
            data = await reader.read(READ_SIZE)
            queue.put_nowait((loop.time() + delay, data or None))
            if not data:
                break
        await delivering
    except (ConnectionError, OSError):
        delivering.cancel()
        raise


class Proxy:
    def __init__(self, target_port, round_trip, connection_log):
        self.target_port = target_port
        self.round_trip = round_trip
        self.connection_log = connection_log

    async def handle(self, client_reader, client_writer):
        if self.connection_log is not None:
            self.connection_log.write("%.6f\n" % time.time())
            self.connection_log.flush()
        upstream_writer = None
        try:
            await asyncio.sleep(self.round_trip)
            upstream_reader, upstream_writer = await asyncio.open_connection("127.0.0.1", self.target_port)
            for w in (client_writer, upstream_writer):
                w.get_extra_info("socket").setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            half = self.round_trip / 2
            await asyncio.gather(pump(client_reader, upstream_writer, half),
                                 pump(upstream_reader, client_writer, half))
        except (ConnectionError, OSError):
            pass
        finally:
            for w in (client_writer, upstream_writer):
                if w is not None:
                    w.close()


async def serve(args, log_file):
    proxy = Proxy(args.target, args.round_trip / 1000.0, log_file)

    def bind():
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            listener.bind(("127.0.0.1", args.port))
        except OSError:
            listener.close()
            raise
        return listener

    try:
        listener = when_port_free(bind, args.busy_wait)
    except OSError as error:
        sys.exit("latency-proxy: cannot listen on 127.0.0.1:%d: %s" % (args.port, error.strerror))
    server = await asyncio.start_server(proxy.handle, sock=listener, backlog=64)
    print("PORT %d" % listener.getsockname()[1], flush=True)

    stopping = asyncio.Event()
    loop = asyncio.get_running_loop()
    for signum in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(signum, stopping.set)
    async with server:
        await stopping.wait()


def main():
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        epilog="\n\n".join(__doc__.split("\n\n")[1:]),
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--target", type=int, required=True, help="the port on 127.0.0.1 to pass connections to")
    parser.add_argument("--round-trip", type=float, required=True, metavar="MS", help="round trip to add, in ms")
    parser.add_argument("--port", type=int, default=0, help="port to listen on; 0 (the default) picks a free one")
    parser.add_argument("--busy-wait", type=float, default=0, metavar="SECONDS",
                        help="while the port is busy, try again for this long (default 0)")
    parser.add_argument("--connection-log", metavar="FILE", help="append one line per accepted connection to FILE")
    args = parser.parse_args()
    if args.round_trip < 0:
        parser.error("--round-trip must not be negative")

    log_file = open(args.connection_log, "a", encoding="utf-8") if args.connection_log else None
    try:
        asyncio.run(serve(args, log_file))
    finally:
        if log_file is not None:
            log_file.close()


if __name__ == "__main__":
    main()
