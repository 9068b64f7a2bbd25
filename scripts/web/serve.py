#!/usr/bin/env python3
"""Serves the browser build's folder on 127.0.0.1 and prints the address.

Files are sent compressed when the browser takes gzip (made once per file version, kept in memory),
and always revalidated, so a rebuild shows on the next reload.
"""
import argparse
import functools
import gzip
import http.server
import os
import sys

TYPES = {".wasm": "application/wasm", ".js": "text/javascript", ".data": "application/octet-stream",
         ".html": "text/html; charset=utf-8"}
_gzipped = {}


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def do_GET(self):
        path = self.translate_path(self.path)
        ext = os.path.splitext(path)[1]
        if ext not in TYPES or not os.path.isfile(path) or "gzip" not in self.headers.get("Accept-Encoding", ""):
            return super().do_GET()
        st = os.stat(path)
        key = (path, st.st_mtime_ns, st.st_size)
        body = _gzipped.get(key)
        if body is None:
            with open(path, "rb") as f:
                body = gzip.compress(f.read(), 6)
            _gzipped[key] = body
        self.send_response(200)
        self.send_header("Content-Type", TYPES[ext])
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, fmt, *args):
        if os.environ.get("NINENIGHTS_WEB_QUIET") != "1":
            super().log_message(fmt, *args)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("folder")
    ap.add_argument("--port", type=int, default=8022)
    a = ap.parse_args()
    handler = functools.partial(Handler, directory=a.folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", a.port), handler)
    print(f"Nine Nights in a browser: http://127.0.0.1:{server.server_address[1]}/  (Ctrl-C stops)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
