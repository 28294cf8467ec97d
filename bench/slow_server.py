#!/usr/bin/env python3
"""A slow sender for the benchmarks: Python's threaded HTTP server, keeping
connections open (HTTP/1.1), serving FOLDER on 127.0.0.1 at a free port, which
it names on its first line ("port N").

Usage: slow_server.py FOLDER
"""
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass


def main():
    handler = functools.partial(Handler, directory=sys.argv[1])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    print("port %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
