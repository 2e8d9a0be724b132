#!/usr/bin/env python3
"""A relay for rollback sessions, written from the relay protocol's byte layout: it answers pings,
groups the first ROOM players that ask to join into one room, forwards the peer datagrams between
them (the sender field rewritten to the sender's player number), acknowledges reliable messages,
forwards chat, and records the checksums the players report.

usage: relay.py PORT_FILE LOG_FILE ROOM_SIZE SECONDS
The bound port is written to PORT_FILE; one line per reported checksum ("checksum P F C") and per
chat ("chat P TEXT") goes to LOG_FILE. Ends after SECONDS, or on a datagram b"quit".
"""
import socket
import struct
import sys
import time

MAGIC = b"tqxrelay"
HEADER = struct.Struct("<8s3sBI")  # magic, version bytes, type, message id
REQUEST_INFO, CONNECTION_REJECTED, RESPONSE_INFO, PING, PONG, MSG_ACK = 1, 2, 3, 4, 5, 6
START_GAME_REQUEST, START_GAME, END_GAME, REPORT_CHECKSUM, CHAT, PLAYER_PREFS = 7, 8, 9, 10, 11, 12


def message(kind, message_id, body=b""):
    return HEADER.pack(MAGIC, b"\x01\x07\x00", kind, message_id) + body


def main():
    port_file, log_file, room_size, seconds = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    sock.settimeout(0.05)
    with open(port_file, "w") as f:
        f.write(str(sock.getsockname()[1]))
    log = open(log_file, "w", buffering=1)
    players = {}  # address -> player number
    next_id = 0
    chat_sequence = {}
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            data, source = sock.recvfrom(2048)
        except socket.timeout:
            continue
        if data == b"quit":
            break
        if not data.startswith(MAGIC):
            sender = players.get(source)
            if sender is None or len(data) < 4:
                continue
            forwarded = struct.pack("<I", sender) + data[4:]
            for address, number in players.items():
                if number != sender:
                    sock.sendto(forwarded, address)
            continue
        if len(data) < HEADER.size:
            continue
        _, _, kind, message_id = HEADER.unpack_from(data)
        if kind == PING and len(data) >= 24:
            sock.sendto(message(PONG, 0, data[16:24]), source)
            continue
        if kind == MSG_ACK:
            continue
        sock.sendto(message(MSG_ACK, 0, struct.pack("<I", message_id)), source)
        if kind == REQUEST_INFO and source not in players:
            if len(players) >= room_size:
                sock.sendto(message(CONNECTION_REJECTED, next_id, b"\x00" + bytes(256)), source)
            else:
                players[source] = len(players)
                sock.sendto(message(RESPONSE_INFO, next_id, struct.pack("<BB", room_size, players[source])), source)
            next_id += 1
        elif kind == REPORT_CHECKSUM and len(data) >= 24 and source in players:
            frame, checksum = struct.unpack_from("<II", data, 16)
            log.write("checksum %d %d %d\n" % (players[source], frame, checksum))
        elif kind == CHAT and len(data) >= 156 and source in players:
            to = struct.unpack_from("<i", data, 20)[0]
            text = data[28:156].split(b"\x00")[0]
            log.write("chat %d %s\n" % (players[source], text.decode("utf-8", "replace")))
            for address, number in players.items():
                if number == players[source] or (to != -1 and to != number):
                    continue
                sequence = chat_sequence.get(address, 0)
                chat_sequence[address] = sequence + 1
                body = struct.pack("<iiI", players[source], to, sequence) + text[:127].ljust(128, b"\x00")
                sock.sendto(message(CHAT, next_id, body), address)
                next_id += 1


if __name__ == "__main__":
    main()
