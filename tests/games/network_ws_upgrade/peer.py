"""The loopback client of the network_ws_upgrade game (usage: peer.py SCRATCH PORT): writes the port
that the test reserved for the game's server into SCRATCH/server.args, which the game reads; then,
once the game listens, sends a correct WebSocket upgrade request in two writes with a pause between,
and a binary message after the answer; then, on a second connection, the request and a first
message in one write. Ends by itself within 90 s: its waits are bounds for a busy machine, not
pacing."""
import os
import socket
import sys
import time

KEY = b"dGhlIHNhbXBsZSBub25jZQ=="
REQUEST = (b"GET /chat HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           b"Sec-WebSocket-Key: " + KEY + b"\r\nSec-WebSocket-Version: 13\r\n\r\n")


def frame(payload):
    key = os.urandom(4)
    return bytes([0x82, 0x80 | len(payload)]) + key + bytes(b ^ key[i & 3] for i, b in enumerate(payload))


def answer(conn):
    text = b""
    while b"\r\n\r\n" not in text:
        chunk = conn.recv(4096)
        if not chunk:
            break
        text += chunk
    return text


def connect(port, deadline):
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=60)
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


def main():
    scratch, port = sys.argv[1], int(sys.argv[2])
    with open(os.path.join(scratch, "server.args.tmp"), "w") as f:
        f.write(str(port))
    os.rename(os.path.join(scratch, "server.args.tmp"), os.path.join(scratch, "server.args"))
    deadline = time.monotonic() + 90
    first = connect(port, deadline)
    first.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    first.sendall(REQUEST[:30])
    time.sleep(0.3)
    first.sendall(REQUEST[30:])
    answer(first)
    first.sendall(frame(b"after a split request\0"))
    second = connect(port, deadline)
    second.sendall(REQUEST + frame(b"right behind the request\0"))
    answer(second)
    time.sleep(max(0.0, min(5.0, deadline - time.monotonic())))


main()
