#!/usr/bin/env python3
"""Floods a server game over loopback and reports how the game kept up.

The game (bench/net-flood/game, built with mkgame) runs a server of one kind in the real zorvane
and prints the frames it ran each second and the data events it had; python3 clients on loopback
flood it. Scenarios:

  tcp        framed TCP server, each client sends 13-byte framed packets (1-byte payload)
  ws         framed WebSocket server, each client sends 125-byte binary frames holding a packet
  ws_raw     raw WebSocket server, 125-byte binary frames
  ws_ping    raw WebSocket server, each client sends pings (and reads the pongs)
  hold_tcp   framed TCP server, each client sends a 16 MiB packet but its last byte, and waits
  hold_ws    raw WebSocket server, the same inside one binary frame
  frag_ws    raw WebSocket server, each client sends a message of 16 MiB as empty-ish fragments

For each run it prints the packets sent, the data events delivered, those out of order, the slowest
second of the game in frames per second and the game's peak resident memory.

Usage: bench/net-flood/flood.py [--build DIR] [--seconds S] [--runs tcp:1,tcp:16,...]
"""
import argparse
import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GREETING = b"ZV:Vantal-Connect\x00"
REPLY = struct.pack("<IIII", 0xCAFEBABE, 0xDEADB00B, 16, 0)
FINAL_SIZE = 12
BIG = 16 * 1024 * 1024
KINDS = {  # scenario: (server kind, raw)
    "tcp": (0, 0), "ws": (6, 0), "ws_raw": (6, 1), "ws_ping": (6, 1),
    "hold_tcp": (0, 0), "hold_ws": (6, 1), "frag_ws": (6, 1),
}
DEFAULT_RUNS = "tcp:1,tcp:16,ws:1,ws:16,ws_raw:1,ws_raw:16,ws_ping:16"


def framed(payload):
    return struct.pack("<III", 0xDEADC0DE, 12, len(payload)) + payload


def ws_frame(payload, opcode=2, fin=True):
    head = bytes([(0x80 if fin else 0) | opcode])
    n = len(payload)
    if n <= 125:
        head += bytes([0x80 | n])
    elif n <= 65535:
        head += bytes([0x80 | 126]) + struct.pack(">H", n)
    else:
        head += bytes([0x80 | 127]) + struct.pack(">Q", n)
    # A zero masking key leaves the payload as it is, which keeps big frames cheap to make.
    return head + b"\x00\x00\x00\x00" + payload


def recv_exact(conn, n, pending=None):
    """n bytes: first those left over from an earlier read (pending, a bytearray), then new ones."""
    data = b""
    if pending:
        data = bytes(pending[:n])
        del pending[:n]
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError("closed")
        data += chunk
    return data


def ws_recv_message(conn, pending):
    head = recv_exact(conn, 2, pending)
    n = head[1] & 0x7F
    if n == 126:
        n = struct.unpack(">H", recv_exact(conn, 2, pending))[0]
    elif n == 127:
        n = struct.unpack(">Q", recv_exact(conn, 8, pending))[0]
    return recv_exact(conn, n, pending)


def open_client(scenario, port):
    conn = socket.create_connection(("127.0.0.1", port), timeout=120)
    kind, raw = KINDS[scenario]
    if kind == 6:
        conn.sendall(b"GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
        answer = b""
        while b"\r\n\r\n" not in answer:
            chunk = conn.recv(4096)
            if not chunk:
                raise EOFError("closed")
            answer += chunk
        # The greeting may come in the same read as the answer.
        pending = bytearray(answer[answer.index(b"\r\n\r\n") + 4:])
        if not raw:
            ws_recv_message(conn, pending)  # the greeting
            conn.sendall(ws_frame(REPLY))
            ws_recv_message(conn, pending)  # the final message
    elif not raw:
        recv_exact(conn, len(GREETING))
        conn.sendall(REPLY)
        recv_exact(conn, FINAL_SIZE)
    return conn


def drain(conn):
    """Reads what the server sends (pongs) until it closes, so that the flood is not held back by
    a full receive window and the close stays orderly."""
    try:
        while conn.recv(65536):
            pass
    except OSError:
        return


def flood(scenario, port, seconds, result, index):
    """One client: sends numbered packets for the given seconds, as fast as the server takes them."""
    try:
        conn = open_client(scenario, port)
    except (OSError, EOFError) as error:
        result[index] = ("failed", str(error))
        return
    conn.settimeout(None)  # the flood blocks while the server holds it back
    reader = threading.Thread(target=drain, args=(conn,), daemon=True)
    reader.start()
    chunk_packets = 256
    chunks = []
    for first in range(0, 256, chunk_packets):
        parts = []
        for i in range(first, first + chunk_packets):
            byte = bytes([i & 255])
            if scenario == "tcp":
                parts.append(framed(byte))
            elif scenario == "ws":
                parts.append(ws_frame(framed(byte + b"x" * 112)))
            elif scenario == "ws_raw":
                parts.append(ws_frame(byte + b"x" * 124))
            else:
                parts.append(ws_frame(b"p" * 125, opcode=9))
        chunks.append(b"".join(parts))
    sent = 0
    end = time.monotonic() + seconds
    try:
        while time.monotonic() < end:
            for block in chunks:
                conn.sendall(block)
            sent += 256
        conn.shutdown(socket.SHUT_WR)
    except OSError as error:
        result[index] = ("failed", str(error))
        return
    reader.join(300)
    conn.close()
    result[index] = ("sent", 0 if scenario == "ws_ping" else sent)


def held_bytes(scenario):
    """What a holding client sends, made once and shared by all of them."""
    if scenario == "hold_tcp":
        return struct.pack("<III", 0xDEADC0DE, 12, BIG) + b"h" * (BIG - 1)
    if scenario == "hold_ws":
        return ws_frame(framed(b"h" * BIG))[:-1]
    piece = ws_frame(b"f" * 16, opcode=0, fin=False)
    return ws_frame(b"f" * 16, opcode=2, fin=False) + piece * (BIG // 16 - 2)


def hold(data, scenario, port, result, index, release):
    """One client: sends a 16 MiB packet but its last byte (or a 16 MiB message as fragments) and
    waits until told to go."""
    try:
        conn = open_client(scenario, port)
        conn.sendall(data)
        result[index] = ("holding", 0)
    except (OSError, EOFError):
        result[index] = ("cut off", 0)
        return
    release.wait(300)
    conn.close()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def peak_rss_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def run(build, game, scenario, clients, seconds):
    kind, raw = KINDS[scenario]
    port = free_port()
    work = tempfile.mkdtemp(prefix="zv_flood_")
    env = dict(os.environ, XDG_DATA_HOME=work, HOME=work)
    args = [os.path.join(build, "src", "zorvane"), str(kind), str(raw), str(port), str(clients), "-game", game]
    game_proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
    lines = []
    listening = threading.Event()

    def read_game():
        for line in game_proc.stdout:
            lines.append(line.rstrip())
            if line.startswith("listening"):
                listening.set()

    reader = threading.Thread(target=read_game, daemon=True)
    reader.start()
    if not listening.wait(60):
        game_proc.kill()
        return "%s x%d: the game did not start: %s" % (scenario, clients, " | ".join(lines[-5:]))
    result = [None] * clients
    release = threading.Event()
    if scenario.startswith(("hold", "frag")):
        data = held_bytes(scenario)
        threads = [
            threading.Thread(target=hold, args=(data, scenario, port, result, i, release)) for i in range(clients)
        ]
    else:
        threads = [threading.Thread(target=flood, args=(scenario, port, seconds, result, i)) for i in range(clients)]
    peak = 0
    for t in threads:
        t.start()
    if scenario.startswith(("hold", "frag")):
        while any(r is None for r in result) and game_proc.poll() is None:
            peak = max(peak, peak_rss_kib(game_proc.pid))
            time.sleep(0.2)
        for _ in range(10):  # let the game read what the last clients sent
            peak = max(peak, peak_rss_kib(game_proc.pid))
            time.sleep(0.2)
        release.set()
    for t in threads:
        while t.is_alive():
            peak = max(peak, peak_rss_kib(game_proc.pid))
            t.join(0.2)
    while game_proc.poll() is None:
        peak = max(peak, peak_rss_kib(game_proc.pid))
        try:
            game_proc.wait(0.2)
        except subprocess.TimeoutExpired:
            pass
    reader.join(5)
    sent = sum(r[1] for r in result if r is not None and isinstance(r[1], int))
    states = {}
    for r in result:
        states[r[0] if r else "none"] = states.get(r[0] if r else "none", 0) + 1
    done = next((line for line in lines if line.startswith("done:")), "no totals: " + " | ".join(lines[-3:]))
    fps = sorted(int(line.split()[2]) for line in lines if line.startswith("second "))
    spread = "no whole seconds"
    if fps:
        spread = "frames a second: median %d, lowest %d, %d of %d seconds under 55" % (
            fps[len(fps) // 2], fps[0], sum(1 for f in fps if f < 55), len(fps))
    return "%-8s x%-3d clients %s, packets sent %d; game %s; %s; peak RSS %d MiB" % (
        scenario, clients, states, sent, done, spread, peak // 1024)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--seconds", type=float, default=5.0, help="how long each client floods")
    parser.add_argument("--runs", default=DEFAULT_RUNS, help="scenario:clients,... (see above)")
    options = parser.parse_args()
    game = os.path.join(tempfile.mkdtemp(prefix="zv_flood_game_"), "data.win")
    subprocess.run([os.path.join(options.build, "tools", "mkgame"), os.path.join(ROOT, "bench", "net-flood", "game"),
                    "-o", game], check=True, stdout=subprocess.DEVNULL)
    for item in options.runs.split(","):
        scenario, clients = item.split(":")
        load = os.getloadavg()[0]
        line = run(options.build, game, scenario, int(clients), options.seconds)
        print("%s (load average %.1f on %d cores)" % (line, load, os.cpu_count()), flush=True)


if __name__ == "__main__":
    sys.exit(main())
