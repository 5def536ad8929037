"""A loopback HTTP(S) server for the catalogue: the sample, the tests and the benchmarks use it.

Run as `python3 -m brevane_testing.serve --root DIR [--port N] ...` with Tests/support on
PYTHONPATH; brevane_testing.servers.CatalogueServer starts it from Python.

Serves the files under --root. The path /brevane-installer-json serves ROOT/catalogue.json,
so the app's catalogue address http://127.0.0.1:PORT/brevane-installer-json works; with
--catalogue-route it is answered as another path would be, e.g. /_/slow/800/catalogue.json.
In catalogue.json (whichever path serves it) the text {{BASE}} is replaced with this server's
own address, http://127.0.0.1:PORT (https:// with --tls), so the document can name its
pictures with absolute addresses without knowing the port in advance. A request whose Host
header names another port on 127.0.0.1 (it came through a proxy) gets that address instead,
in the document and in redirects, so what follows comes through the proxy too.

HTTPS: --tls CERT KEY, or --tls-authority DIR to make a certificate for 127.0.0.1 at start,
signed by the throw-away authority in DIR (made there first if missing; see certificates).

How connections end: by default the server keeps them open between requests (HTTP/1.1).
--close answers every request with "Connection: close" and closes; --http10 answers as an
HTTP/1.0 server (which closes after each answer); --drop-idle MS closes a kept connection
without warning once MS milliseconds pass with no next request (0: right after each answer,
even when the next request has already arrived).
With --connection-log, one line per accepted connection is appended and flushed.

With --redirects FILE, a JSON object mapping a request's exact path and query to
[status, location] answers that request with that status and Location header before any
route below; {{BASE}} in a location becomes this server's address and {{HOST}} its host and
port, so tables of redirects can name any kind of reference.

Once listening it prints exactly one line, "PORT <n>", to stdout. With --busy-wait SECONDS, a
port that another server still holds is tried again until it is free or the seconds are up.
With --log, every request's path (with its query) is appended to the log as one line, flushed
before the answer is sent.

Fault routes, which nest (the <path> of one may be another fault route):
  /_/redirect/N/<path>     302 to /_/redirect/N-1/<path>; N = 0 serves /<path> (query kept)
  /_/loop                  302 to itself, for ever
  /_/status/<code>         an HTML error page with that status
  /_/status/<code>/<path>  /<path>'s body with that status
  /_/empty                 200 with an empty body
  /_/stall-headers         reads the request and never answers
  /_/stall-body/<path>     headers with the full Content-Length and half the body, then hangs
                           until the client goes away or the server stops
  /_/cut/<path>            headers with the full Content-Length, half the body, then closes
  /_/slow/<ms>/<path>      waits <ms> milliseconds, then serves /<path>
  /_/drip/<n>/<ms>/<path>  /<path>'s headers at once, then its body <n> bytes at a time, <ms>
                           milliseconds apart
  /_/redirect-to/<scheme>/<port>/<path>
                           302 to <scheme>://127.0.0.1:<port>/<path> (query kept), e.g. from
                           an https server to a plain http one (the scheme as written)
  /_/chunked/<path>        /<path> with chunked transfer encoding (no Content-Length)
  /_/no-length/<path>      /<path> without Content-Length, ended by closing the connection
  /_/bytes/<n>             n bytes of deterministic garbage (no image format's signature)
  /_/zeros/<n>             n zero bytes, streamed (any size, never held in memory)
Any other path names a file under the root; its query is ignored, so share-link style
paths such as /s/abc123/picture.jpg?dl=1 work as long as the file exists.

Stops cleanly on SIGTERM and SIGINT, even with requests stalled.
"""

import argparse
import errno
import http.server
import ipaddress
import json
import mimetypes
import os
import select
import signal
import socket
import socketserver
import ssl
import sys
import tempfile
import threading
import time
import urllib.parse

CHUNK = 64 * 1024
CATALOGUE_PATH = "/brevane-installer-json"
CATALOGUE_FILE = "catalogue.json"


def when_port_free(bind, wait):
    """bind() again while its port is busy, for up to `wait` seconds; other errors at once.

    The loopback builds fetch from one fixed port, which another test run or a server of the
    previous cycle may hold for a while.
    """
    deadline = time.monotonic() + wait
    while True:
        try:
            return bind()
        except OSError as error:
            if error.errno != errno.EADDRINUSE or time.monotonic() >= deadline:
                raise
        time.sleep(0.25)


class Response:
    """What to send: a status, headers, a body as a chunk generator, and how to end."""

    def __init__(self, status, body_length, chunks, content_type="application/octet-stream"):
        self.status = status
        self.length = body_length          # None: no Content-Length header
        self.chunks = chunks               # a function (limit) -> iterator of bytes
        self.headers = [("Content-Type", content_type)]
        self.framing = "length"            # "length", "chunked" or "close"
        self.ending = "normal"             # "normal", "cut" (close) or "stall"
        self.drip = None                   # (bytes, seconds): the body sent piece by piece


def bytes_response(status, data, content_type):
    def chunks(limit):
        yield data[:limit]
    return Response(status, len(data), chunks, content_type)


def html_page(status, message):
    try:
        title = "%d %s" % (status, http.HTTPStatus(status).phrase)
    except ValueError:
        title = "%d" % status
    body = ("<!DOCTYPE html>\n<html><head><title>%s</title></head>\n<body><h1>%s</h1><p>%s</p></body></html>\n"
            % (title, title, message)).encode("utf-8")
    return bytes_response(status, body, "text/html; charset=utf-8")


def file_response(path):
    size = os.path.getsize(path)

    def chunks(limit):
        with open(path, "rb") as f:
            remaining = limit
            while remaining > 0:
                block = f.read(min(CHUNK, remaining))
                if not block:
                    return
                remaining -= len(block)
                yield block

    content_type = mimetypes.guess_type(path)[0] or "application/octet-stream"
    return Response(200, size, chunks, content_type)


def generated_response(n, make_block):
    def chunks(limit):
        offset = 0
        while offset < limit:
            count = min(CHUNK, limit - offset)
            yield make_block(offset, count)
            offset += count
    return Response(200, n, chunks)


_GARBAGE = bytes((i * 167 + 13) % 251 for i in range(CHUNK + 251))


def garbage_block(offset, count):
    start = offset % 251
    return _GARBAGE[start:start + count]


def zero_block(offset, count):
    return bytes(count)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    block_on_close = False
    allow_reuse_address = True

    def __init__(self, address, root, log_file, tls_context, catalogue_route=None,
                 connection_log=None, ending=None, drop_idle=None, redirects=None):
        self.root = os.path.realpath(root)
        self.redirects = redirects or {}    # path and query -> (status, location)
        self.catalogue_route = catalogue_route
        self.log_file = log_file
        self.connection_log = connection_log
        self.log_lock = threading.Lock()
        self.tls_context = tls_context
        self.ending = ending                # None, "close" or "http10"
        self.drop_idle = drop_idle          # seconds, or None
        super().__init__(address, Handler)
        self.scheme = "https" if tls_context else "http"
        self.base = "%s://127.0.0.1:%d" % (self.scheme, self.server_address[1])

    def log_path(self, path):
        self._append(self.log_file, path)

    def log_connection(self, peer):
        self._append(self.connection_log, "%s:%d" % peer)

    def _append(self, file, line):
        if file is None:
            return
        with self.log_lock:
            file.write(line + "\n")
            file.flush()

    def handle_error(self, request, client_address):
        # Clients that hang up, refuse the certificate or get cut off are what the tests do.
        error = sys.exc_info()[1]
        if isinstance(error, OSError):
            return
        super().handle_error(request, client_address)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True   # headers and body go out in separate writes
    server_version = "catalogue-server"
    sys_version = ""

    def setup(self):
        self.server.log_connection(self.client_address)
        if self.server.ending == "http10":
            self.protocol_version = "HTTP/1.0"
        # The handshake runs on the handler's thread, so a client that never finishes it
        # stalls only itself.
        if self.server.tls_context is not None:
            self.request = self.server.tls_context.wrap_socket(self.request, server_side=True)
        super().setup()

    def handle(self):
        self.close_connection = True
        self.handle_one_request()
        while not self.close_connection:
            # 0 drops even a request already on its way, as a server closing an idle
            # connection at the moment the next request arrives would.
            if self.server.drop_idle == 0 or (self.server.drop_idle is not None
                                              and not self.next_request_within(self.server.drop_idle)):
                return
            self.handle_one_request()

    def next_request_within(self, seconds):
        if isinstance(self.connection, ssl.SSLSocket) and self.connection.pending():
            return True
        try:
            ready, _, _ = select.select([self.connection], [], [], seconds)
        except OSError:
            return False
        return bool(ready)

    def base(self):
        """This server's address as the client named it: a proxy's port is kept."""
        host = self.headers.get("Host", "") if getattr(self, "headers", None) is not None else ""
        name, _, port = host.rpartition(":")
        if name == "127.0.0.1" and port.isdigit():
            return "%s://%s" % (self.server.scheme, host)
        return self.server.base

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        self.server.log_path(self.path)
        if self.path in self.server.redirects:
            status, location = self.server.redirects[self.path]
            base = self.base()
            location = location.replace("{{BASE}}", base).replace("{{HOST}}", base.split("://", 1)[1])
            self.send(self.redirect(location, status))
            return
        target = urllib.parse.urlsplit(self.path)
        response = self.resolve(urllib.parse.unquote(target.path), target.query)
        if response is not None:
            self.send(response)

    def do_HEAD(self):
        self.server.log_path(self.path)
        self.send_response(405)
        self.send_header("Content-Length", "0")
        self.send_header("Allow", "GET")
        self.end_headers()

    # Routing ---------------------------------------------------------------------------------

    def resolve(self, path, query):
        """Returns the Response for a path, or None when the handler has dealt with it."""
        if path == CATALOGUE_PATH:
            if self.server.catalogue_route is not None:
                return self.resolve(self.server.catalogue_route, query)
            return self.serve_file(CATALOGUE_FILE)
        if not path.startswith("/_/"):
            return self.serve_file(path.lstrip("/"))

        parts = path[3:].split("/", 2)
        route = parts[0]

        if route == "redirect" and len(parts) >= 2 and parts[1].isdigit():
            count = int(parts[1])
            rest = parts[2] if len(parts) > 2 else ""
            if count == 0:
                return self.resolve("/" + rest, query)
            location = "%s/_/redirect/%d/%s" % (self.base(), count - 1, urllib.parse.quote(rest))
            return self.redirect(location + ("?" + query if query else ""))

        if route == "loop":
            return self.redirect(self.base() + "/_/loop")

        if route == "status" and len(parts) >= 2 and parts[1].isdigit():
            status = int(parts[1])
            if len(parts) > 2:
                response = self.resolve("/" + parts[2], query)
                if response is not None:
                    response.status = status
                return response
            return html_page(status, "The server answered with status %d." % status)

        if route == "empty" and len(parts) == 1:
            return bytes_response(200, b"", "text/plain")

        if route == "stall-headers":
            self.wait_for_hang_up()
            self.close_connection = True
            return None

        if route in ("stall-body", "cut", "chunked", "no-length") and len(parts) >= 2:
            response = self.resolve("/" + "/".join(parts[1:]), query)
            if response is None or response.length is None:
                return response
            if route == "stall-body":
                response.ending = "stall"
            elif route == "cut":
                response.ending = "cut"
            elif route == "chunked":
                response.framing = "chunked"
            else:
                response.framing = "close"
            return response

        if route == "drip" and len(parts) == 3 and parts[1].isdigit() and int(parts[1]) > 0:
            pace, _, rest = parts[2].partition("/")
            if pace.isdigit():
                response = self.resolve("/" + rest, query)
                if response is not None:
                    response.drip = (int(parts[1]), int(pace) / 1000.0)
                return response

        if route == "redirect-to" and len(parts) == 3 and parts[1].lower() in ("http", "https"):
            port, _, rest = parts[2].partition("/")
            if port.isdigit():
                return self.redirect("%s://127.0.0.1:%s/%s" % (parts[1], port, rest) + ("?" + query if query else ""))

        if route == "slow" and len(parts) >= 2 and parts[1].isdigit():
            time.sleep(int(parts[1]) / 1000.0)
            return self.resolve("/" + (parts[2] if len(parts) > 2 else ""), query)

        if route in ("bytes", "zeros") and len(parts) == 2 and parts[1].isdigit():
            return generated_response(int(parts[1]), garbage_block if route == "bytes" else zero_block)

        return html_page(404, "No such fault route.")

    def serve_file(self, relative):
        full = os.path.realpath(os.path.join(self.server.root, relative))
        inside = full == self.server.root or full.startswith(self.server.root + os.sep)
        if not inside or not os.path.isfile(full):
            return html_page(404, "Not found.")
        if os.path.basename(full) == CATALOGUE_FILE:
            with open(full, "rb") as f:
                text = f.read().replace(b"{{BASE}}", self.base().encode("ascii"))
            return bytes_response(200, text, "application/json")
        return file_response(full)

    def redirect(self, location, status=302):
        response = html_page(status, "Moved to <a href=\"%s\">%s</a>." % (location, location))
        response.headers.append(("Location", location))
        return response

    # Sending ---------------------------------------------------------------------------------

    def send(self, response):
        self.send_response(response.status)
        for name, value in response.headers:
            self.send_header(name, value)
        limit = response.length
        if response.framing == "length":
            self.send_header("Content-Length", str(response.length))
        elif response.framing == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
        if response.framing == "close" or self.server.ending == "close":
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()

        if response.ending != "normal":
            limit = response.length // 2

        first = True
        for block in response.chunks(limit):
            if not block:
                continue
            pieces = [block]
            if response.drip is not None:
                size, pause = response.drip
                pieces = [block[i:i + size] for i in range(0, len(block), size)]
            for piece in pieces:
                if response.drip is not None:
                    if not first:
                        time.sleep(response.drip[1])
                    first = False
                if response.framing == "chunked":
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                else:
                    self.wfile.write(piece)
                if response.drip is not None:
                    self.wfile.flush()
        if response.framing == "chunked" and response.ending == "normal":
            self.wfile.write(b"0\r\n\r\n")
        self.wfile.flush()

        if response.ending == "stall":
            self.wait_for_hang_up()
            self.close_connection = True
        elif response.ending == "cut":
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def wait_for_hang_up(self):
        """Blocks until the client closes its end (the server's exit ends this thread too)."""
        while True:
            try:
                ready, _, _ = select.select([self.connection], [], [], 1.0)
                if ready and not self.connection.recv(4096):
                    return
            except OSError:
                return


def main():
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        epilog="\n\n".join(__doc__.split("\n\n")[1:]),
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", required=True, help="directory whose files are served")
    parser.add_argument("--port", type=int, default=0, help="port to listen on; 0 (the default) picks a free one")
    parser.add_argument("--bind", default="127.0.0.1", help="loopback address to listen on (default 127.0.0.1)")
    parser.add_argument("--log", metavar="FILE", help="append each request's path and query to FILE")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"), help="serve HTTPS with this certificate and key (PEM)")
    parser.add_argument("--tls-authority", metavar="DIR",
                        help="serve HTTPS with a new certificate signed by the throw-away authority in DIR")
    parser.add_argument("--connection-log", metavar="FILE", help="append one line per accepted connection to FILE")
    ending = parser.add_mutually_exclusive_group()
    ending.add_argument("--close", action="store_const", const="close", dest="ending",
                        help='answer every request with "Connection: close", then close')
    ending.add_argument("--http10", action="store_const", const="http10", dest="ending",
                        help="answer as an HTTP/1.0 server")
    parser.add_argument("--drop-idle", type=float, metavar="MS",
                        help="close a kept connection without warning after MS ms with no next request")
    parser.add_argument("--busy-wait", type=float, default=0, metavar="SECONDS",
                        help="while the port is busy, try again for this long (default 0)")
    parser.add_argument("--redirects", metavar="FILE",
                        help='JSON: {"/path?query": [status, location], ...}, answered before any route')
    parser.add_argument("--catalogue-route", metavar="PATH",
                        help="answer %s as PATH is answered (a file or a fault route)" % CATALOGUE_PATH)
    args = parser.parse_args()

    try:
        loopback = ipaddress.ip_address(args.bind).is_loopback
    except ValueError:
        loopback = False
    if not loopback or ipaddress.ip_address(args.bind).version != 4:
        parser.error("--bind must be an IPv4 loopback address")
    if not os.path.isdir(args.root):
        parser.error("--root %s is not a directory" % args.root)
    if args.catalogue_route is not None and (not args.catalogue_route.startswith("/")
                                             or args.catalogue_route.split("?")[0] == CATALOGUE_PATH):
        parser.error("--catalogue-route must be another absolute path")

    if args.tls and args.tls_authority:
        parser.error("--tls and --tls-authority exclude each other")

    tls_context = None
    if args.tls:
        tls_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls_context.load_cert_chain(args.tls[0], args.tls[1])
    elif args.tls_authority:
        from .certificates import make_server_certificate
        with tempfile.TemporaryDirectory(prefix="brevane-serve-") as folder:
            tls_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            tls_context.load_cert_chain(*make_server_certificate(args.tls_authority, folder))

    log_file = open(args.log, "a", encoding="utf-8") if args.log else None
    connection_log = open(args.connection_log, "a", encoding="utf-8") if args.connection_log else None
    drop_idle = args.drop_idle / 1000.0 if args.drop_idle is not None else None
    redirects = None
    if args.redirects:
        with open(args.redirects, encoding="utf-8") as f:
            redirects = {path: (int(status), location) for path, (status, location) in json.load(f).items()}

    def stop(signum, frame):
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    try:
        server = when_port_free(
            lambda: Server((args.bind, args.port), args.root, log_file, tls_context, args.catalogue_route,
                           connection_log, args.ending, drop_idle, redirects),
            args.busy_wait)
    except OSError as error:
        sys.exit("catalogue-server: cannot listen on %s:%d: %s" % (args.bind, args.port, error.strerror))
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever(poll_interval=0.25)
    finally:
        server.server_close()
        for file in (log_file, connection_log):
            if file is not None:
                file.close()


if __name__ == "__main__":
    main()
