# Loopback HTTP server for the sprite_url game. Run as "server.py SCRATCH": it writes its base URL to
# SCRATCH/server.args once it listens, and ends when it is killed or after two minutes. It serves a
# 40 x 10 PNG made here, a 404, bytes that are no image and a PNG header declaring 20000 x 20000.
import http.server
import os
import struct
import sys
import threading
import time
import zlib

scratch = sys.argv[1]


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, rows):
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) +
            chunk(b"IEND", b""))


# Red, opaque, each row led by filter 0.
IMAGE = png(40, 10, (b"\x00" + b"\xff\x00\x00\xff" * 40) * 10)
HUGE = png(20000, 20000, b"\x00" * 16)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path.split("?")[0]
        if path == "/image.png":
            self.reply(200, IMAGE)
        elif path == "/huge.png":
            self.reply(200, HUGE)
        elif path == "/garbage":
            self.reply(200, b"these bytes are not an image")
        else:
            self.reply(404, b"missing")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
threading.Thread(target=server.serve_forever, daemon=True).start()
with open(os.path.join(scratch, "server.args.tmp"), "w") as out:
    out.write("http://127.0.0.1:%d\n" % server.server_port)
os.rename(os.path.join(scratch, "server.args.tmp"), os.path.join(scratch, "server.args"))
time.sleep(120)
