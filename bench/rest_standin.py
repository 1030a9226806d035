#!/usr/bin/env python3
"""A REST stand-in for benchmarks: answers every request on 127.0.0.1 with one JSON body,
one thread per connection, after a fixed delay that stands for the network and the backend.
usage: rest_standin.py BODY_FILE PORT_FILE DELAY_MS"""
import http.server
import os
import sys
import time


def main():
    body = open(sys.argv[1], "rb").read()
    delay = float(sys.argv[3]) / 1000.0

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def answer(self):
            length = int(self.headers.get("Content-Length") or 0)
            if length:
                self.rfile.read(length)
            time.sleep(delay)
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)

        do_GET = do_POST = do_PUT = do_DELETE = answer

        def log_message(self, *args):
            pass

    class Server(http.server.ThreadingHTTPServer):
        request_queue_size = 256  # the listen backlog: 100 connections may arrive at once
        daemon_threads = True

    server = Server(("127.0.0.1", 0), Handler)
    with open(sys.argv[2] + ".tmp", "w") as f:
        f.write("%d\n" % server.server_address[1])
    os.rename(sys.argv[2] + ".tmp", sys.argv[2])
    server.serve_forever()


if __name__ == "__main__":
    main()
