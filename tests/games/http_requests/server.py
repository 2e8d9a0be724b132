# Loopback HTTP and HTTPS server for the http_requests and http_timeout games and the HTTP unit
# tests. Run as "server.py SCRATCH": it makes a certificate for 127.0.0.1 with openssl in SCRATCH,
# serves both, and writes the two base URLs to SCRATCH/server.args once it listens. It ends when it
# is killed, or after two minutes. /hold answers once the file SCRATCH/release exists; /slow sends
# the rest of its body once the http_requests game has written "slow_progressed" into its save
# area; /headers answers with the request's header lines; /bytes/N sends N bytes without a length;
# /hang never answers.
import http.server
import os
import ssl
import subprocess
import sys
import threading
import time

scratch = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body, extra=()):
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("X-Served-By", "loopback")
        for key, value in extra:
            self.send_header(key, value)
        self.end_headers()
        self.wfile.write(data)

    def body(self):
        length = int(self.headers.get("Content-Length", "0"))
        return self.rfile.read(length).decode() if length else ""

    def do_GET(self):
        if self.path == "/hello":
            self.reply(200, "hello")
        elif self.path == "/redirect":
            self.reply(302, "", [("Location", "/hello")])
        elif self.path == "/missing":
            self.reply(404, "missing")
        elif self.path == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", "6")
            self.end_headers()
            self.wfile.write(b"sl")
            self.wfile.flush()
            # The rest once the game has seen a progress event of this request (it writes the file
            # "slow_progressed" into its save area), so the transfer is still going when it looks.
            signal = os.path.join(scratch, "data", "HttpRequests", "slow_progressed")
            for _ in range(6000):
                if os.path.exists(signal):
                    break
                time.sleep(0.01)
            self.wfile.write(b"ow")
            self.wfile.flush()
            self.wfile.write(b"ly")
            self.wfile.flush()
        elif self.path == "/hold":
            for _ in range(2000):
                if os.path.exists(os.path.join(scratch, "release")):
                    break
                time.sleep(0.01)
            self.reply(200, "held")
        elif self.path == "/headers":
            self.reply(200, str(self.headers))
        elif self.path == "/manyheaders":
            self.send_response(200)
            for i in range(3000):
                self.send_header("X-Filler-%d" % i, "x" * 400)
            self.send_header("Content-Length", "2")
            self.end_headers()
            self.wfile.write(b"ok")
        elif self.path == "/endless":
            self.send_response(200)
            self.end_headers()
            chunk = b"z" * (1 << 20)
            try:
                for _ in range(300):
                    self.wfile.write(chunk)
            except OSError:
                pass
            self.close_connection = True
        elif self.path.startswith("/bytes/"):
            # That many bytes without a length, ended by closing the connection.
            count = int(self.path[len("/bytes/"):])
            self.send_response(200)
            self.end_headers()
            try:
                while count > 0:
                    piece = min(count, 1 << 16)
                    self.wfile.write(b"b" * piece)
                    count -= piece
            except OSError:
                pass
            self.close_connection = True
        elif self.path == "/hang":
            time.sleep(30)
        elif self.path == "/huge":
            self.send_response(200)
            self.send_header("Content-Length", "1000000000000")
            self.end_headers()
            self.wfile.write(b"abc")
            self.wfile.flush()
            self.close_connection = True
        else:
            self.reply(404, "unknown")

    def do_POST(self):
        self.reply(200, "POST " + self.headers.get("Content-Type", "-") + " " + self.body())

    def do_PUT(self):
        self.reply(200, "PUT " + self.headers.get("X-Test", "-") + " " + self.body())


# Room for every request the game makes at once (the default backlog of 5 drops connections).
http.server.ThreadingHTTPServer.request_queue_size = 64


def serve(server):
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()


cert = os.path.join(scratch, "cert.pem")
key = os.path.join(scratch, "key.pem")
# An elliptic-curve key: made at once, where an RSA key's search for primes takes seconds of a busy
# machine's time.
subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key,
                "-out", cert],
               check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
secure = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
secure.socket = context.wrap_socket(secure.socket, server_side=True)
serve(plain)
serve(secure)
with open(os.path.join(scratch, "server.args.tmp"), "w") as out:
    out.write("http://127.0.0.1:%d https://127.0.0.1:%d\n" % (plain.server_port, secure.server_port))
os.rename(os.path.join(scratch, "server.args.tmp"), os.path.join(scratch, "server.args"))
time.sleep(120)
