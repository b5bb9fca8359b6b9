#!/usr/bin/python3
"""FTP server for the updater's transfer tests (pyftpdlib); 127.0.0.1 only.

Usage: ftp_server.py ROOT [--user U --password P] [--anonymous]
                          [--announce-size] [--short] [--slow]
                          [--stall-final S] [--log FILE]

--slow sends data at 64 KiB a second; --stall-final holds the final reply
of a transfer ("226") back for S seconds after the data has gone; --announce-size adds "(<n> bytes)" to the reply to RETR; --short then
sends only the first half of a file other than a signature (.minisig),
still announcing its whole size; --log writes every
command received, one a line (the password masked). Prints "PORT <n>" once
listening; ends when its standard input closes or after --limit seconds.
"""
import argparse
import logging
import os
import shutil
import sys
import tempfile
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.log import config_logging
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--user")
    parser.add_argument("--password", default="")
    parser.add_argument("--anonymous", action="store_true")
    parser.add_argument("--announce-size", action="store_true")
    parser.add_argument("--short", action="store_true")
    parser.add_argument("--slow", action="store_true")
    parser.add_argument("--stall-final", type=float, default=0)
    parser.add_argument("--log")
    parser.add_argument("--limit", type=float, default=300)
    args = parser.parse_args()

    halves = tempfile.mkdtemp()
    authorizer = DummyAuthorizer()
    if args.user:
        authorizer.add_user(args.user, args.password, args.root, perm="elr")
    if args.anonymous:
        authorizer.add_anonymous(args.root)
    config_logging(level=logging.WARNING)

    def log(line):
        # Opened for each line, so the test may remove the file between cases.
        if args.log:
            with open(args.log, "a") as f:
                f.write(line + "\n")

    class Handler(FTPHandler):
        retr_size = None

        def pre_process_command(self, line, cmd, arg):
            log("PASS ***" if cmd == "PASS" else line)
            return super().pre_process_command(line, cmd, arg)

        def ftp_RETR(self, file):
            if args.announce_size and os.path.isfile(file):
                self.retr_size = os.path.getsize(file)
            if args.short and os.path.isfile(file) and not file.endswith(".minisig"):
                half = os.path.join(halves, os.path.basename(file))
                with open(file, "rb") as whole, open(half, "wb") as part:
                    part.write(whole.read(os.path.getsize(file) // 2))
                file = half
            return super().ftp_RETR(file)

        def respond(self, resp, *rest, **named):
            if self.retr_size is not None and resp[:4] in ("125 ", "150 "):
                resp = "%s (%d bytes)" % (resp, self.retr_size)
                self.retr_size = None
            if args.stall_final and resp.startswith("226"):
                def late():
                    if self.connected:
                        FTPHandler.respond(self, resp, *rest, **named)
                self.ioloop.call_later(args.stall_final, late)
                return None
            return super().respond(resp, *rest, **named)

    Handler.authorizer = authorizer
    if args.slow:
        class SlowData(ThrottledDTPHandler):
            write_limit = 64 * 1024
        Handler.dtp_handler = SlowData
    server = FTPServer(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    def end():
        shutil.rmtree(halves, ignore_errors=True)
        os._exit(0)

    threading.Thread(target=lambda: (sys.stdin.read(), end()), daemon=True).start()
    threading.Timer(args.limit, end).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
