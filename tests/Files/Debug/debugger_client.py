#!/usr/bin/env python3
"""Editor-side test client of the debugger link.

Logs in, reads the game data, sets a conditional breakpoint, inspects the stopped game (call
stack, locals, an instance, a struct, an array), evaluates watches, steps, resumes, then sends
split, joined and malformed packets and checks that the game keeps answering; the header's
third word is never taken for a size.
Usage: debugger_client.py PORT. Exit status 0 when every check held.
"""
import socket
import struct
import sys
import time

MAGIC = 0xBE11C0DE
GREETING = b"ZV:Vantal-Connect\0"
REPLY = struct.pack("<IIII", 0xCAFEBABE, 0xDEADB00B, 16, 0)
FINAL = struct.pack("<III", 0xDEAFBEAD, 0xF00DBEEB, 12)
POLL_LIMIT = 2000


class Fail(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Fail(what)


class Reader:
    def __init__(self, data, at=0):
        self.data, self.at = data, at

    def take(self, fmt):
        size = struct.calcsize(fmt)
        check(self.at + size <= len(self.data), "reply too short for " + fmt)
        values = struct.unpack_from(fmt, self.data, self.at)
        self.at += size
        return values[0] if len(values) == 1 else values

    def u16(self):
        return self.take("<H")

    def u32(self):
        return self.take("<I")

    def s32(self):
        return self.take("<i")

    def u64(self):
        return self.take("<Q")

    def f32(self):
        return self.take("<f")

    def f64(self):
        return self.take("<d")

    def string(self):
        n = self.u32()
        raw = self.data[self.at:self.at + n]
        check(len(raw) == n and n >= 1 and raw[-1] == 0, "bad debugger string")
        self.at += n
        return raw[:-1].decode()

    def value(self):
        kind = self.u32()
        k = kind & 0x0FFFFFFF
        if k in (0, 13):
            return ("number", self.f64())
        if k == 1:
            return ("string", self.string())
        if k in (2, 3, 10, 15):
            return ({2: "array", 3: "ptr", 10: "int64", 15: "ref"}[k], self.u64())
        if k == 6:
            return ("object", self.u64(), self.s32())
        if k == 7:
            return ("int32", self.s32())
        return ("none", kind)

    def instance_ref(self):
        first = self.u32()
        if first != 0xFFFFFFFF:
            return ("instance", first)
        return self.value()

    def variable_list(self, named):
        out = {}
        for _ in range(self.u32()):
            key = self.s32()
            if named and key == -1:
                key = self.string()
            out[key] = self.value()
        return out

    def struct_list(self):
        out = {}
        for _ in range(self.u32()):
            name = self.string()
            out[name] = self.value()
        return out


def dstring(text):
    raw = text.encode() + b"\0"
    return struct.pack("<I", len(raw)) + raw


def expression(code, variables=(), functions=(), strings=(), pushes=()):
    out = dstring("expr") + struct.pack("<I", len(code)) + code
    out += struct.pack("<I", len(variables))
    for name, pairs in variables:
        out += dstring(name) + struct.pack("<I", len(pairs))
        for scope, offset in pairs:
            out += struct.pack("<II", scope, offset)
    out += struct.pack("<I", len(functions))
    for name, offsets in functions:
        out += dstring(name) + struct.pack("<I", len(offsets)) + b"".join(struct.pack("<I", o) for o in offsets)
    out += struct.pack("<I", len(strings)) + b"".join(dstring(s) for s in strings)
    out += struct.pack("<I", len(pushes)) + b"".join(struct.pack("<I", p) for p in pushes)
    return out


def word(opcode, t1=0, t2=0, imm=0):
    return struct.pack("<I", (opcode << 24) | ((t2 & 0xF) << 20) | ((t1 & 0xF) << 16) | (imm & 0xFFFF))


PUSH_SELF_VAR = word(0xC0, 5, 0, 0xFFFF) + struct.pack("<I", 0xA0000000)  # id patched by the runner


class Link:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.pending = b""
        check(self.recv_exact(18) == GREETING, "greeting")
        self.sock.sendall(REPLY)
        check(self.recv_exact(12) == FINAL, "final handshake message")

    def recv_exact(self, n):
        while len(self.pending) < n:
            chunk = self.sock.recv(65536)
            check(chunk, "connection closed by the game")
            self.pending += chunk
        out, self.pending = self.pending[:n], self.pending[n:]
        return out

    @staticmethod
    def packet(command, payload=b""):
        return struct.pack("<IIII", MAGIC, 44, 16 + len(payload), command) + payload

    def send(self, command, payload=b""):
        self.sock.sendall(self.packet(command, payload))

    def reply(self, command=None):
        magic, size = struct.unpack("<II", self.recv_exact(8))
        check(magic == MAGIC and size >= 12, "reply header")
        body = self.recv_exact(size - 8)
        if command is not None:
            check(struct.unpack_from("<I", body)[0] == command, "reply command %d" % command)
            return Reader(body, 4)
        return Reader(body, 0)

    def request(self, command, payload=b""):
        self.send(command, payload)
        return self.reply(command)

    def status(self):
        r = self.request(1, struct.pack("<Ii", 77, 1))
        paused = r.u32()
        check(r.u32() == 77, "status echo")
        for _ in range(r.u32()):
            r.f32()
        r.s32()
        r.u32()
        r.u64()
        for _ in range(r.u16()):
            r.u16()
            r.string()
        r.string()
        frames = r.s32()
        if frames:
            r.f32(), r.f32(), r.f32()
            nodes = r.s32()
            if nodes >= 2:
                for _ in range(nodes):
                    r.take("<IIIii")
            if r.u32():
                raise Fail("unexpected raw samples")
        check(r.at == len(r.data), "status reply length")
        return paused

    def wait_paused(self):
        for _ in range(POLL_LIMIT):
            if self.status():
                return
            time.sleep(0.005)
        raise Fail("the game never stopped")

    def watches(self, items):
        payload = struct.pack("<I", len(items))
        for wid, expr in items:
            payload += struct.pack("<I", wid) + expr
        r = self.request(10, payload)
        out = {}
        for _ in range(r.u32()):
            wid = r.u32()
            out[wid] = r.value()
        return out

    def frame(self, flags):
        r = self.request(11, struct.pack("<i", flags))
        out = {"paused": r.u32()}
        if not out["paused"]:
            return out
        r.u32(), r.u64()
        out["code"] = r.u64()
        if out["code"] == 0xFFFFFFFFFFFFFFFF:
            return out
        out["pc"] = r.u32()
        out["self"] = r.instance_ref()
        out["other"] = r.instance_ref()
        out["locals"] = r.variable_list(False)
        if r.u32():
            fields = [r.u32() for _ in range(2)] + [r.f32() for _ in range(2)]
            out["instance_head"] = fields
            r.at += (80 - 4) * 4
            r.value()
            out["instance_vars"] = r.variable_list(True)
        argc = r.u32()
        if argc != 0xFFFFFFFF:
            for _ in range(argc):
                r.value()
            stack = []
            for _ in range(r.u32()):
                entry = {"code": r.u64(), "pc": r.u32(), "self": r.instance_ref(), "other": r.instance_ref()}
                for _ in range(r.u32()):
                    r.value()
                entry["locals"] = r.variable_list(False)
                stack.append(entry)
            out["stack"] = stack
        out["globals"] = r.variable_list(False)
        r.string()
        out["ds"] = [r.u32() for _ in range(6)]
        r.variable_list(False)
        check(r.u32() == 0 and r.u32() == 0 and r.u32() == 0, "render state and textures")
        out["error"] = r.string()
        check(r.at == len(r.data), "frame reply length")
        return out


def game_data(link):
    r = link.request(2)
    check(r.u32() == 0x5645525F and r.u32() == 17, "version section")
    r.u32()
    check(r.u32() == 0x434F4445, "code section")
    codes = {}
    for _ in range(r.u32()):
        index = r.u32()
        codes[r.string()] = index
    check(r.u32() == 0x4F424A5F, "objects section")
    check(r.u32() == 0, "no object types")
    check(r.u32() == 0x53435254, "scripts section")
    scripts = {}
    for _ in range(r.u32()):
        index = r.u32()
        address = start = None
        if index != 0xFFFFFFFF:
            address, start = r.u64(), r.u64()
        scripts[r.string()] = address
    check(r.u32() == 0x46554E43, "functions section")
    for _ in range(r.u32()):
        r.string()
    variables = {}
    for _ in range(r.u32()):
        vid = r.s32()
        variables[r.string()] = vid
    check(r.u32() == 0x43434F44 and r.u32() == 0, "room code section")
    check(r.u32() == 0x544D4C4E and r.u32() == 0, "timelines section")
    check(r.at == len(r.data), "game data length")
    return codes, scripts, variables


def frames_watch(link):
    """global.frames, which the game adds one to every frame it runs."""
    push_global = word(0xC0, 5, 0, 0xFFFB) + struct.pack("<I", 0xA0000000)
    value = link.watches([(1, expression(push_global, variables=[("frames", [(0, 0)])]))])[1]
    check(value[0] == "number", "frames watch %r" % (value,))
    return value[1]


def main():
    port = int(sys.argv[1])
    link = Link(port)
    codes, scripts, variables = game_data(link)
    check("scr_inner" in codes and scripts.get("scr_inner"), "scr_inner in the game data")
    check("counter" in variables, "variable names")
    inner = scripts["scr_inner"]

    # Breakpoint on line 2 (offset 24) with the condition (counter mod 100) - 98: it holds only
    # when counter mod 100 is 99.
    condition = expression(PUSH_SELF_VAR + word(0x84, 2, 0, 100) + word(0x0B, 2, 5) + word(0x84, 2, 0, 98) +
                           word(0x0D, 2, 5), variables=[("counter", [(1, 0)])])
    link.send(9, struct.pack("<IQII", 1, inner + 24, 1, len(condition)) + condition)
    link.wait_paused()

    flags = 8 | 16 | 32 | 64
    state = link.frame(flags)
    check(state["code"] == inner and state["pc"] == 24, "stopped at the breakpoint: %r" % state)
    check(state["self"] == ("instance", 7), "self is instance 7")
    check(state["instance_head"][0] == 7, "instance id field")
    ivars = state["instance_vars"]
    counter = ivars["counter"] if "counter" in ivars else ivars[variables["counter"]]
    check(counter[0] == "number" and counter[1] % 100 == 99, "stopped only where the condition holds: %r" % (counter,))
    check(len(state["stack"]) == 1 and state["stack"][0]["code"] == scripts.get("obj_step", state["stack"][0]["code"]),
          "call stack has the caller")
    check(state["stack"][0]["pc"] > 0, "caller pc")
    info = ivars.get("info") or ivars.get(variables.get("info"))
    data = ivars.get("data") or ivars.get(variables.get("data"))
    check(info and info[0] == "object", "struct variable")
    check(data and data[0] == "array", "array variable")

    r = link.request(8, struct.pack("<IQ", 1, info[1]))
    check(r.u64() == info[1] and r.u32() == 1, "struct found")
    fields = r.struct_list()
    check(fields.get("a") == ("number", 1.0) and fields.get("b") == ("string", "bee"), "struct fields %r" % fields)
    r = link.request(8, struct.pack("<IQ", 1, 0x12345678))
    check(r.u64() == 0x12345678 and r.u32() == 0, "a forged struct address is refused")

    r = link.request(12, struct.pack("<IQi", 1, data[1], 0))
    check(r.u64() == data[1], "array address")
    length = r.u32()
    check(r.u32() == 0 and r.u32() == length == 3, "array length")
    check([r.value() for _ in range(3)] == [("number", 10.0), ("number", 20.0), ("number", 30.0)], "array items")

    got = link.watches([
        (1, expression(PUSH_SELF_VAR, variables=[("counter", [(1, 0)])])),
        (2, expression(PUSH_SELF_VAR, variables=[("no_such_variable", [(1, 0)])])),
        (3, expression(word(0xC0, 7) + struct.pack("<I", 0) + word(0x07, 6, 5), strings=["hello"], pushes=[4])),
    ])
    check(got[1] == counter, "watch counter %r" % (got[1],))
    check(got[2] == ("string", "Unable to evaluate"), "unknown variable watch %r" % (got[2],))
    check(got[3] == ("string", "hello"), "string watch %r" % (got[3],))

    link.send(6, struct.pack("<i", 1))
    link.wait_paused()
    state = link.frame(0)
    check(state["code"] == inner and state["pc"] == 48, "step over reached line 3: %r" % state)

    link.send(9, struct.pack("<IQII", 1, inner + 24, 0, 0))
    link.send(4)
    check(link.status() == 0, "running after resume")
    before = frames_watch(link)

    # A request split over three sends, two joined in one, and malformed ones.
    packet = Link.packet(1, struct.pack("<Ii", 5, 0))
    for piece in (packet[:3], packet[3:14], packet[14:]):
        link.sock.sendall(piece)
        time.sleep(0.02)
    r = link.reply(1)
    check(r.u32() == 0 and r.u32() == 5, "split request answered")
    link.sock.sendall(Link.packet(15) + Link.packet(15))
    check(link.reply(15).s32() == -1 and link.reply(15).s32() == -1, "joined requests answered")
    link.sock.sendall(b"garbage that is no packet at all")
    link.send(99)
    link.send(19, struct.pack("<i", 0x7FFFFFFF) + struct.pack("<i", 15))
    r = link.reply(19)
    check(r.u32() == 1 and r.u32() == 15 and r.s32() == -1, "truncated batch answers what it holds")
    link.send(7, struct.pack("<I", 0xFFFFFFFF))
    link.reply(7)
    bad = expression(PUSH_SELF_VAR, variables=[("counter", [(1, 0x7FFFFFF0)])], pushes=[0])
    check(link.watches([(9, bad)])[9] == ("string", "Unable to evaluate"), "fix-ups outside the code refused")
    link.send(9, struct.pack("<IQII", 1, 0x1000, 1, 0) + struct.pack("<IQII", 1, inner + 2, 1, 0))
    link.send(9, struct.pack("<I", 1000000))
    link.send(17, struct.pack("<IIIII", 5, 999, 0, 0, 0) + struct.pack("<d", 1.0))
    check(link.reply(17).u32() == 0, "store into a missing grid refused")
    check(link.status() == 0, "still running after malformed packets")
    after = frames_watch(link)
    check(after > before, "the game kept running (%r -> %r)" % (before, after))

    # The header's third word is the editor's own: 0 or any other value there is not a size.
    for third in (0, 4, 0xFFFFFFFF):
        link.sock.sendall(struct.pack("<IIII", MAGIC, 44, third, 1) + struct.pack("<Ii", 6, 0))
        r = link.reply(1)
        check(r.u32() == 0 and r.u32() == 6, "status request with %#x in the third word answered" % third)
    link.sock.close()
    time.sleep(0.1)
    link = Link(port)
    check(link.status() == 0, "a new login works")
    check(frames_watch(link) > after, "the game still runs")
    link.send(20)
    link.sock.close()
    print("debugger client: all checks passed")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Fail as failure:
        print("debugger client: FAILED:", failure)
        sys.exit(1)
