#!/usr/bin/env python3
"""Measures the game's peak resident memory while it reads one large input of each kind.

The game (bench/memory/game, built with mkgame) reads what its parameters name the way a script
would; this script makes each input in a scratch folder beside the game, runs the real zorvane on
it under /usr/bin/time -v, prints the peak and what the game said, and removes the input.

  video8k    a short Theora video of 8192 x 8192 frames (one colour, so the file stays small)
  video16k   the same at 16000 x 16000
  http       http_get of a body larger than the HTTP body cap, from a python3 server on loopback
  text       file_text_read_string of a file that is one 1 GiB line
  ini        ini_read_string of a value that is one 300 MB line
  skeleton   sprite_add of a skeleton JSON holding one million animation keys

The network rows (clients holding 16 MiB packets, fragment floods) come from
bench/net-flood/flood.py --runs hold_tcp:80,hold_ws:80,frag_ws:60, which prints their peaks too.

Usage: bench/memory/memory.py [--build DIR] [--rows video8k,text,...]
"""
import argparse
import base64
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ROWS = ["video8k", "video16k", "http", "text", "ini", "skeleton"]
MIB = 1024 * 1024

# A 16 x 8 page and the atlas that names two regions of it, as a skeleton's files stand beside it.
PAGE_PNG = base64.b64decode("iVBORw0KGgoAAAANSUhEUgAAABAAAAAICAYAAADwdn+XAAAAGElEQVR4nGP4z8DwHx8mAg5/A/BLDwcDAK2G/wEf5mrHAAAAAElFTkSuQmCC")
ATLAS = ("big.png\nsize: 16, 8\nformat: RGBA8888\nfilter: Nearest, Nearest\nrepeat: none\n"
         "body\n  rotate: false\n  xy: 0, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n")


def write_repeated(path, head, byte, count, tail=b""):
    """head, then count copies of byte written a mebibyte at a time, then tail."""
    block = byte * MIB
    with open(path, "wb") as f:
        f.write(head)
        left = count
        while left > 0:
            n = min(left, MIB)
            f.write(block[:n])
            left -= n
        f.write(tail)


def make_video(path, side):
    subprocess.run(["gst-launch-1.0", "-q", "videotestsrc", "num-buffers=2", "pattern=solid-color", "!",
                    "video/x-raw,format=I420,width=%d,height=%d,framerate=10/1" % (side, side), "!", "theoraenc",
                    "!", "oggmux", "!", "filesink", "location=" + path], check=True)


def make_skeleton(folder, keys):
    with open(os.path.join(folder, "big.png"), "wb") as f:
        f.write(PAGE_PNG)
    with open(os.path.join(folder, "big.atlas"), "w") as f:
        f.write(ATLAS)
    path = os.path.join(folder, "big.json")
    with open(path, "w") as f:
        f.write('{"bones": [{"name": "root"}], "slots": [{"name": "body", "bone": "root", "attachment": "body"}],'
                ' "skins": [{"name": "default", "attachments": {"body": {"body": {"width": 8, "height": 8}}}}],'
                ' "animations": {"spin": {"bones": {"root": {"rotate": [')
        step = 1.0 / keys
        f.write(",".join('{"time": %.7f, "angle": %d}' % (i * step, i % 360) for i in range(keys)))
        f.write("]}}}}}\n")
    return path


class Endless(http.server.BaseHTTPRequestHandler):
    """Answers every GET with a body of Endless.size bytes, made as it is sent."""
    size = 0

    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Length", str(Endless.size))
        self.end_headers()
        block = b"z" * MIB
        left = Endless.size
        try:
            while left > 0:
                n = min(left, MIB)
                self.wfile.write(block[:n])
                left -= n
        except OSError:
            pass

    def log_message(self, *args):
        pass


def run_game(build, game, mode, target, folder):
    args = ["/usr/bin/time", "-v", os.path.join(build, "src", "zorvane"), mode, target, "-verbose", "-game", game]
    env = dict(os.environ, XDG_DATA_HOME=folder, HOME=folder)
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env, cwd=folder,
                          timeout=600)
    peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", done.stderr)
    noise = ("###", "zorvane: not a runner option", "No display", "Could not initialize audio")
    # The game's own lines and the engine's about the input, not its start-up and shutdown.
    about = re.compile(r"text|\bini\b|skeleton|http|video|refus|limit|larg|too|byte|the game goes on", re.I)
    said = [line for line in done.stdout.splitlines() if about.search(line) and not line.startswith(noise)]
    errors = [line for line in done.stderr.splitlines() if line and not line.startswith(("\t",) + noise)]
    return int(peak.group(1)) // 1024 if peak else -1, said[-4:] + errors[-2:]


def measure(build, game, folder, row):
    server = None
    if row in ("video8k", "video16k"):
        target = os.path.join(folder, "big.ogv")
        make_video(target, 8192 if row == "video8k" else 16000)
        what = "%.2f MB video" % (os.path.getsize(target) / 1e6)
        mode = "video"
    elif row == "http":
        Endless.size = 300 * MIB
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Endless)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        target = "http://127.0.0.1:%d/big" % server.server_address[1]
        what = "300 MiB body"
        mode = "http"
    elif row == "text":
        target = os.path.join(folder, "big.txt")
        write_repeated(target, b"", b"t", 1024 * MIB, b"\n")
        what = "1 GiB line"
        mode = "text"
    elif row == "ini":
        target = os.path.join(folder, "big.ini")
        write_repeated(target, b"[s]\nk=", b"i", 300 * 1000 * 1000, b"\n")
        what = "300 MB ini line"
        mode = "ini"
    else:
        target = make_skeleton(folder, 1000000)
        what = "%.1f MB skeleton, 1e6 keys" % (os.path.getsize(target) / 1e6)
        mode = "skeleton"
    try:
        peak, said = run_game(build, game, mode, os.path.basename(target) if mode != "http" else target, folder)
    finally:
        if server is not None:
            server.shutdown()
        for name in os.listdir(folder):
            if name.startswith("big"):
                os.remove(os.path.join(folder, name))
    return "%-9s %-26s peak RSS %5d MiB; the game said: %s" % (row, what, peak, " | ".join(said))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--rows", default=",".join(ROWS), help="which inputs, of: " + ", ".join(ROWS))
    options = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="zv_memory_")
    try:
        game = os.path.join(folder, "data.win")
        subprocess.run([os.path.join(options.build, "tools", "mkgame"), os.path.join(ROOT, "bench", "memory", "game"),
                        "-o", game], check=True, stdout=subprocess.DEVNULL)
        for row in options.rows.split(","):
            print(measure(options.build, game, folder, row), flush=True)
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    sys.exit(main())
