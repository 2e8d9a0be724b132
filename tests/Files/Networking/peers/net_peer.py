#!/usr/bin/python3
"""Loopback peers for the socket tests, written against the wire formats alone.

Usage: net_peer.py MODE PORTFILE [ARG...]. A peer that listens writes its port into PORTFILE; a
peer that connects reads the port to use from ARG. Every peer ends by itself within LIFETIME
seconds. What a peer observes goes to standard output, one line per fact.
"""
import asyncio
import base64
import hashlib
import os
import re
import select
import socket
import ssl
import struct
import sys
import time

LIFETIME = 30.0
GREETING = b"ZV:Vantal-Connect\x00"
REPLY = struct.pack("<IIII", 0xCAFEBABE, 0xDEADB00B, 16, 0)
FINAL = struct.pack("<III", 0xDEAFBEAD, 0xF00DBEEB, 12)


def say(*parts):
    print(*parts, flush=True)


def write_port(path, port):
    with open(path + ".tmp", "w") as f:
        f.write(str(port))
    os.rename(path + ".tmp", path)


def framed(payload):
    return struct.pack("<III", 0xDEADC0DE, 12, len(payload)) + payload


def recv_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError("closed after %d of %d bytes" % (len(data), n))
        data += chunk
    return data


def listener(portfile):
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(5)
    server.settimeout(LIFETIME)
    write_port(portfile, server.getsockname()[1])
    return server


def framed_client(portfile, port, mode="good"):
    """Logs in to a framed server, then sends packets cut across writes, two packets in one
    write, and an unframed block; reads one framed packet back and closes."""
    conn = socket.create_connection(("127.0.0.1", int(port)), timeout=10)
    say("greeting", recv_exact(conn, 18) == GREETING)
    if mode == "badreply":
        conn.sendall(struct.pack("<IIII", 1, 2, 16, 0))
        time.sleep(0.5)
        say("closed", conn.recv(16) == b"")
        return
    conn.sendall(REPLY)
    say("final", recv_exact(conn, 12) == FINAL)
    packet = framed(b"split across three reads")
    for part in (packet[:5], packet[5:14], packet[14:]):
        conn.sendall(part)
        time.sleep(0.1)
    conn.sendall(framed(b"one") + framed(b"two"))
    time.sleep(0.1)
    conn.sendall(b"R" * 30)
    header = recv_exact(conn, 12)
    magic, size_word, size = struct.unpack("<III", header)
    say("reply", hex(magic), size_word, recv_exact(conn, size).decode())
    conn.close()


def refused_client(portfile, port, hold=""):
    """Connects. With hold, it stays connected until a file "leave" appears beside PORTFILE (the
    test says when); else it says what the server sent first (a refusal comes once a busy machine
    lets the server poll) and leaves a second later."""
    conn = socket.create_connection(("127.0.0.1", int(port)), timeout=LIFETIME)
    if hold:
        leave = os.path.join(os.path.dirname(portfile), "leave")
        end = time.time() + LIFETIME
        while time.time() < end and not os.path.exists(leave):
            time.sleep(0.05)
        return
    try:
        say("got", conn.recv(64).rstrip(b"\x00").decode(errors="replace"))
    except socket.timeout:
        say("got nothing")
    time.sleep(1)


def silent_server(portfile):
    """Accepts and never says a word."""
    server = listener(portfile)
    conns = []
    end = time.time() + LIFETIME
    while time.time() < end:
        try:
            conn, _ = server.accept()
            conns.append(conn)
        except socket.timeout:
            break


def upgrade_holder(portfile):
    """Accepts one WebSocket client and reads its upgrade request without ever answering it; reports
    whether the client ended the connection before this peer's lifetime ran out."""
    server = listener(portfile)
    conn, _ = server.accept()
    conn.settimeout(LIFETIME)
    if b"\r\n\r\n" not in read_answer(conn):
        say("no upgrade request")
        return
    say("upgrade asked")
    try:
        while conn.recv(4096):
            pass
        say("ended by the client")
    except socket.timeout:
        say("still open at the end")
    except OSError:
        say("ended by the client")


def greeting_server(portfile, mode):
    """Sends a greeting (right or wrong), checks the reply and answers with the final message."""
    server = listener(portfile)
    conn, _ = server.accept()
    conn.settimeout(10)
    if mode == "wrong":
        conn.sendall(b"ZV:Vantal-Xonnect\x00")
        time.sleep(2)
        return
    conn.sendall(GREETING)
    say("reply", recv_exact(conn, 16) == REPLY)
    conn.sendall(FINAL)
    header = recv_exact(conn, 12)
    size = struct.unpack("<III", header)[2]
    body = recv_exact(conn, size)
    say("packet", body.decode())
    conn.sendall(framed(b"back to you"))
    time.sleep(1)


def udp_sink(portfile):
    """Reports each datagram's size and first bytes."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    sock.settimeout(LIFETIME)
    write_port(portfile, sock.getsockname()[1])
    while True:
        try:
            data, _ = sock.recvfrom(65536)
        except socket.timeout:
            return
        say("datagram", len(data), data[:12].hex())


def udp_relay(portfile, port_a, port_b):
    """Forwards datagrams between two ports, dropping every third one in each direction."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    sock.settimeout(LIFETIME)
    write_port(portfile, sock.getsockname()[1])
    ends = {int(port_a): int(port_b), int(port_b): int(port_a)}
    counts = {}
    dropped = 0
    while True:
        try:
            data, (host, port) = sock.recvfrom(65536)
        except socket.timeout:
            return
        if port not in ends:
            continue
        counts[port] = counts.get(port, 0) + 1
        if counts[port] % 3 == 0:
            dropped += 1
            say("dropped", dropped)
            continue
        sock.sendto(data, ("127.0.0.1", ends[port]))


# A WebSocket client waits this long for the server to end the connection after answering its
# close: longer than LIFETIME, so a server that leaves it open costs the client its last line.
CLIENT_CLOSE_TIMEOUT = 600


async def ws_client(portfile, port):
    """A WebSocket client of a raw WebSocket server: text, binary, a fragmented message, a ping
    and a closing handshake that the server must answer."""
    import websockets

    async with websockets.connect("ws://127.0.0.1:%s/" % port, close_timeout=CLIENT_CLOSE_TIMEOUT) as ws:
        await ws.send("hello text")
        await ws.send(b"\x01\x02\x03binary")
        await ws.send(iter([b"frag-", b"ment", b"ed"]))
        pong = await ws.ping(b"abc")
        await asyncio.wait_for(pong, 5)
        say("pong", True)
        reply = await asyncio.wait_for(ws.recv(), 10)
        say("reply", reply if isinstance(reply, str) else reply.decode())
        await ws.close(code=1000)
        say("closed", ws.close_code)


async def ws_framed_client(portfile, port):
    """Logs in to a framed WebSocket server inside WebSocket messages, then sends two framed
    packets in one message and reads a framed packet back."""
    import websockets

    async with websockets.connect("ws://127.0.0.1:%s/" % port, close_timeout=CLIENT_CLOSE_TIMEOUT) as ws:
        greeting = await asyncio.wait_for(ws.recv(), 10)
        say("greeting", greeting == GREETING)
        await ws.send(REPLY)
        final = await asyncio.wait_for(ws.recv(), 10)
        say("final", final == FINAL)
        await ws.send(framed(b"first packet") + framed(b"second packet"))
        reply = await asyncio.wait_for(ws.recv(), 10)
        magic, size_word, size = struct.unpack("<III", reply[:12])
        say("reply", hex(magic), size_word, reply[12:12 + size].decode())
        await ws.close(code=1000)
        say("closed", ws.close_code)


async def ws_server(portfile, certfile=None, keyfile=None):
    """A WebSocket server for the client: a 10 kB text message first, then echoes of what the
    client sends; "fragments" gets a message in three frames, "ping" a ping, "close" a close."""
    import websockets

    context = None
    if certfile:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certfile, keyfile)

    async def serve(ws, path=None):
        say("path", path if path is not None else ws.path)
        await ws.send("x" * 10000)
        async for message in ws:
            if message == "fragments":
                await ws.send(iter(["part1-", "part2-", "part3"]))
            elif message == "ping":
                pong = await ws.ping(b"hi")
                await asyncio.wait_for(pong, 5)
                await ws.send("pong received")
            elif message == "close":
                await ws.close(code=1000, reason="bye")
                return
            else:
                say("echo", type(message).__name__, len(message))
                await ws.send(message)

    async with websockets.serve(serve, "127.0.0.1", 0, ssl=context, max_size=2**25) as server:
        write_port(portfile, server.sockets[0].getsockname()[1])
        await asyncio.sleep(LIFETIME)


def bad_accept_server(portfile):
    """Answers the upgrade with a wrong Sec-WebSocket-Accept value."""
    server = listener(portfile)
    conn, _ = server.accept()
    conn.settimeout(10)
    request = b""
    while b"\r\n\r\n" not in request:
        request += conn.recv(4096)
    conn.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 b"Sec-WebSocket-Accept: AAAAAAAAAAAAAAAAAAAAAAAAAAA=\r\n\r\n")
    time.sleep(2)


def upgrade_request(key=b"dGhlIHNhbXBsZSBub25jZQ=="):
    return (b"GET /chat HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            b"Sec-WebSocket-Key: " + key + b"\r\nSec-WebSocket-Version: 13\r\n\r\n")


def frame(payload, opcode=2, fin=True, masked=False):
    """One frame, written by hand so the tests choose its cut (RFC 6455: clients mask, servers
    do not)."""
    mask_bit = 0x80 if masked else 0
    head = bytes([(0x80 if fin else 0) | opcode])
    n = len(payload)
    if n <= 125:
        head += bytes([mask_bit | n])
    elif n <= 65535:
        head += bytes([mask_bit | 126]) + struct.pack(">H", n)
    else:
        head += bytes([mask_bit | 127]) + struct.pack(">Q", n)
    if not masked:
        return head + payload
    key = os.urandom(4)
    return head + key + bytes(b ^ key[i & 3] for i, b in enumerate(payload))


def flood_frames(count, masked, broken=False):
    """COUNT framed packets numbered from 0: the first half in one message, the rest one message
    each, with a ping every 100. BROKEN puts a message after the first half whose one packet
    announces more than the message holds."""
    packets = [framed(struct.pack("<I", i)) for i in range(count)]
    half = count // 2
    data = frame(b"".join(packets[:half]), masked=masked)
    if broken:
        data += frame(framed(struct.pack("<I", count) * 4)[:-4], masked=masked)
    for i in range(half, count):
        if i % 100 == 0:
            data += frame(b"ping", opcode=9, masked=masked)
        data += frame(packets[i], masked=masked)
    return data


def read_answer(conn):
    answer = b""
    while b"\r\n\r\n" not in answer:
        chunk = conn.recv(4096)
        if not chunk:
            return answer
        answer += chunk
    return answer


def upgrade_split(portfile, port):
    """Sends a correct upgrade request in two writes with a pause between, then a binary message;
    then the request and a first message in one write, on a second connection."""
    conn = socket.create_connection(("127.0.0.1", int(port)), timeout=10)
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    request = upgrade_request()
    conn.sendall(request[:30])
    time.sleep(0.5)
    conn.sendall(request[30:])
    answer = read_answer(conn)
    say("answer", answer.split(b"\r\n")[0].decode(), b"s3pPLMBiTxaQ9kYGzzhZRbK+xOo=" in answer)
    conn.sendall(frame(b"after a split request", masked=True))
    second = socket.create_connection(("127.0.0.1", int(port)), timeout=10)
    second.sendall(upgrade_request() + frame(b"right behind the request", masked=True))
    say("answer", read_answer(second).split(b"\r\n")[0].decode())
    time.sleep(1)
    conn.close()
    second.close()


def packet_flood(portfile, port, count, kind="tcp"):
    """Logs in (framed tcp) or upgrades (ws), sends COUNT framed packets numbered from 0 as fast as
    the server takes them (ws: the first half in one message, the rest one message each, with a
    ping every 100), then closes."""
    count = int(count)
    conn = socket.create_connection(("127.0.0.1", int(port)), timeout=30)
    if kind == "ws":
        conn.sendall(upgrade_request())
        read_answer(conn)
        data = flood_frames(count, masked=True)
    else:
        say("greeting", recv_exact(conn, 18) == GREETING)
        conn.sendall(REPLY)
        say("final", recv_exact(conn, 12) == FINAL)
        data = b"".join(framed(struct.pack("<I", i)) for i in range(count))
    conn.sendall(data)
    say("sent", count)
    # Half-closed, so the server sees the end only after all the packets; what it sends back
    # (pongs) is read so that the close stays an orderly one.
    conn.shutdown(socket.SHUT_WR)
    while conn.recv(65536):
        pass
    conn.close()


def accept_ws(portfile):
    """Listens, accepts one WebSocket client and answers its upgrade; the connection."""
    server = listener(portfile)
    conn, _ = server.accept()
    conn.settimeout(LIFETIME)
    key = re.search(rb"Sec-WebSocket-Key:\s*(\S+)", read_answer(conn), re.IGNORECASE).group(1)
    accept = base64.b64encode(hashlib.sha1(key + b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11").digest())
    conn.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 b"Sec-WebSocket-Accept: " + accept + b"\r\n\r\n")
    return conn


def flood_ws_server(portfile, count, broken=""):
    """Answers one WebSocket client's upgrade, sends it COUNT framed packets as packet_flood does
    for ws (with a broken message among them when BROKEN is "broken"), then closes its side; reads
    the pongs until the client goes."""
    conn = accept_ws(portfile)
    conn.sendall(flood_frames(int(count), masked=False, broken=broken == "broken"))
    say("sent", count)
    conn.shutdown(socket.SHUT_WR)
    try:
        while conn.recv(65536):
            pass
    except OSError:
        pass
    conn.close()


def read_client_frame(conn):
    """One whole frame from a client (masked, as clients send): (opcode, payload), or None when the
    client ended the connection first."""
    try:
        head = recv_exact(conn, 2)
        n = head[1] & 0x7F
        if n == 126:
            n = struct.unpack(">H", recv_exact(conn, 2))[0]
        elif n == 127:
            n = struct.unpack(">Q", recv_exact(conn, 8))[0]
        key = recv_exact(conn, 4) if head[1] & 0x80 else b"\0\0\0\0"
        payload = recv_exact(conn, n)
    except (EOFError, ConnectionResetError):
        return None
    return head[0] & 0x0F, bytes(b ^ key[i & 3] for i, b in enumerate(payload))


def spoke_before(conn, go):
    """Waits for the file GO; True when the client sent or ended something first."""
    end = time.monotonic() + LIFETIME
    while not os.path.exists(go) and time.monotonic() < end:
        if select.select([conn], [], [], 0.05)[0]:
            return True
    return False


def closing_ws_server(portfile, mode):
    """Answers one WebSocket client's upgrade and reports its messages and its close. MODE "answer":
    pings the closing client and reports its pong, then waits for the file PORTFILE.go and answers
    the close unless the client sent or ended anything first. MODE "silent": never answers the
    close. Either way it reports how the client ended the connection."""
    conn = accept_ws(portfile)
    while True:
        got = read_client_frame(conn)
        if got is None:
            say("ended before its close")
            return
        opcode, payload = got
        if opcode == 8:
            say("close", struct.unpack(">H", payload[:2])[0] if len(payload) >= 2 else "without a code")
            break
        say("message", opcode, payload.decode(errors="replace"))
    answered = False
    if mode == "answer":
        conn.sendall(frame(b"still there?", opcode=9))
        got = read_client_frame(conn)
        if got is None:
            say("ended before our close")
            return
        say("after its close", got[0], got[1].decode(errors="replace"))
        if not spoke_before(conn, portfile + ".go"):
            conn.sendall(frame(struct.pack(">H", 1000), opcode=8))
            answered = True
    got = read_client_frame(conn)
    if got is not None:
        say("after its close", got[0], got[1].decode(errors="replace"))
        return
    say("ended after our close" if answered else "ended without our close")


def silent_clients(portfile, port, count):
    """Opens COUNT connections that never send; reports once all are connected and, for each, when
    the server closed it."""
    conns = [socket.create_connection(("127.0.0.1", int(port)), timeout=30) for _ in range(int(count))]
    say("connected", len(conns))
    for i, conn in enumerate(conns):
        try:
            while conn.recv(4096):
                pass
            say("closed", i)
        except OSError as error:
            say("error", i, error)


def partial_holders(portfile, port, count, size):
    """COUNT clients log in to a framed tcp server, each sends a packet that announces SIZE bytes
    and holds back its last byte, then waits to be closed. Client N (from 1) logs in once the file
    PORTFILE.goN exists, so the test decides when the server has taken in all the one before sent."""
    size = int(size)
    conns = []
    for i in range(int(count)):
        end = time.monotonic() + LIFETIME
        while i > 0 and not os.path.exists("%s.go%d" % (portfile, i)) and time.monotonic() < end:
            time.sleep(0.01)
        conn = socket.create_connection(("127.0.0.1", int(port)), timeout=30)
        recv_exact(conn, 18)
        conn.sendall(REPLY)
        recv_exact(conn, 12)
        try:
            conn.sendall(struct.pack("<III", 0xDEADC0DE, 12, size) + b"x" * (size - 1))
            say("holding", i)
        except OSError:
            say("cut off", i)
        conns.append(conn)
    for i, conn in enumerate(conns):
        try:
            while conn.recv(4096):
                pass
            say("closed", i)
        except OSError:
            say("closed", i)


def main():
    mode, portfile, args = sys.argv[1], sys.argv[2], sys.argv[3:]
    if mode.startswith("ws_"):
        asyncio.run(asyncio.wait_for(globals()[mode](portfile, *args), LIFETIME))
    else:
        globals()[mode](portfile, *args)


if __name__ == "__main__":
    main()
