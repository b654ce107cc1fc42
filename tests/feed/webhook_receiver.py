# A webhook receiver for Alertmanager: every POST goes in FOLDER as one file,
# written whole (renamed into place): its path, the time it arrived (Unix
# time with fractions), then the body.
import http.server
import os
import sys
import time

port, folder = int(sys.argv[1]), sys.argv[2]


class Handler(http.server.BaseHTTPRequestHandler):
    count = 0

    def do_POST(self):
        arrived = time.time()
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        Handler.count += 1
        name = os.path.join(folder, f"{Handler.count:04d}")
        with open(name + ".tmp", "wb") as f:
            f.write(self.path.encode() + b"\n" + f"{arrived:.3f}".encode() + b"\n" + body)
        os.rename(name + ".tmp", name)
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


http.server.HTTPServer(("127.0.0.1", port), Handler).serve_forever()
