#!/usr/bin/env python3
"""HTTP server for the updater's transfer tests; listens on 127.0.0.1 only.

Usage: http_server.py ROOT

Serves the files of ROOT, and in addition:
  /nolen/<file>          the file without Content-Length (the body ends with the connection)
  /redirect/<n>/<path>   n redirections, then /<path>
  /loop                  redirects to itself without end
  /slow/<file>           the file in 4 KiB blocks, 50 ms apart
  /short/<file>          announces the whole file, sends half of it and closes
                         (a signature file, <file>.minisig, is sent whole)
  /size/<n>              n bytes of "x"
  /status/<code>         an error page with that status
Prints "PORT <n>" once listening; ends when its standard input closes or
after its time limit (--limit seconds, default 300).
"""
import argparse
import http.server
import os
import sys
import threading
import time
import urllib.parse


def make_handler(root):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def log_message(self, *args):
            pass

        def file_path(self, rel):
            path = os.path.realpath(os.path.join(root, urllib.parse.unquote(rel)))
            if not path.startswith(os.path.realpath(root) + os.sep) or not os.path.isfile(path):
                return None
            return path

        def file_bytes(self, rel):
            path = self.file_path(rel)
            if path is None:
                return None
            with open(path, "rb") as f:
                return f.read()

        def head(self, code, length=None, extra=()):
            self.send_response(code)
            self.send_header("Content-Type", "application/octet-stream")
            if length is not None:
                self.send_header("Content-Length", str(length))
            for name, value in extra:
                self.send_header(name, value)
            self.end_headers()

        def not_found(self):
            body = b"<html><body>not found</body></html>"
            self.head(404, len(body))
            self.wfile.write(body)

        def do_GET(self):
            parts = self.path.lstrip("/").split("/", 1)
            kind, rest = parts[0], parts[1] if len(parts) > 1 else ""
            if kind == "redirect":
                count, target = rest.split("/", 1)
                count = int(count)
                location = "/redirect/%d/%s" % (count - 1, target) if count > 1 else "/" + target
                self.head(302, 0, [("Location", location)])
            elif kind == "loop":
                self.head(302, 0, [("Location", "/loop")])
            elif kind == "size":
                n = int(rest)
                self.head(200, n)
                self.wfile.write(b"x" * n)
            elif kind == "status":
                body = b"<html>error</html>"
                self.head(int(rest), len(body))
                self.wfile.write(body)
            elif kind in ("nolen", "slow", "short"):
                data = self.file_bytes(rest)
                if data is None:
                    return self.not_found()
                if kind == "nolen":
                    self.head(200)
                    self.wfile.write(data)
                elif kind == "short" and not rest.endswith(".minisig"):
                    self.head(200, len(data))
                    self.wfile.write(data[: len(data) // 2])
                elif kind == "slow":
                    self.head(200, len(data))
                    for i in range(0, len(data), 4096):
                        self.wfile.write(data[i : i + 4096])
                        self.wfile.flush()
                        time.sleep(0.05)
                else:
                    self.head(200, len(data))
                    self.wfile.write(data)
            else:
                path = self.file_path(self.path.lstrip("/").split("?", 1)[0])
                if path is None:
                    return self.not_found()
                with open(path, "rb") as f:
                    self.head(200, os.fstat(f.fileno()).st_size)
                    self.connection.sendfile(f)

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--limit", type=float, default=300)
    args = parser.parse_args()
    class Server(http.server.ThreadingHTTPServer):
        def handle_error(self, request, client_address):
            pass  # a client that broke a transfer off on purpose

    server = Server(("127.0.0.1", 0), make_handler(args.root))
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    time.sleep(args.limit)
    os._exit(0)


if __name__ == "__main__":
    main()
