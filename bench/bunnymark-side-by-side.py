#!/usr/bin/env python3
"""Runs bench/bunnymark.lua in the client and bench/bunnymark-peer in the peer engine (the
`love` program, 11.4) side by side and prints the client's figures as ratios to the peer's.

Both draw with Mesa's software renderer through an OpenGL ES context. Headless, the client
draws into its EGL pbuffer and the peer into one of its own (SDL's offscreen video driver);
in a window, both open a 640 x 960 window on a private Xvfb display started here. Each round
runs every program once per mode, the client first in odd rounds and the peer first in even
ones, so that a machine whose load changes slows both alike; the ratios are given as the
range and the median over the rounds. Each run prints the mean frame time of --frames frames
(300) after a tenth as many warm-up ones, for an empty scene (0 sprites) and each sprite count.

    bench/bunnymark-side-by-side.py [--build build/release] [--rounds 5]
                                    [--counts 1000,10000,50000] [--modes headless,window]
                                    [--frames 300]

Also prints `sprite:setPosition` as a ratio to a plain `luaL_checkudata` method on the same
Lua (bench_lua_call, one run per round) and both sides' resident memory per sprite at the
largest count, read in the window mode: there every frame ends in a present that waits for
it, where headless the peer's GL queues frames, so that its figure would grow with the
warm-up's length. Both sides print their view size; the script fails when they differ.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

BENCH = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(BENCH)
ROW = re.compile(r"^\s*(\d+)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)\s+(\S+)\s+(\S+)\s*$")
VIEW = re.compile(r"^bunnymark: .* view (\d+)x(\d+)\s*$", re.MULTILINE)
# The mode whose memory figures are compared: both sides wait for each frame there.
MEMORY_MODE = "window"


def parse_rows(text):
    """{count: (frame ms, KiB per sprite or None)} from a bunnymark table."""
    rows = {}
    for line in text.splitlines():
        match = ROW.match(line)
        if match:
            kib = match.group(6)
            rows[int(match.group(1))] = (float(match.group(2)),
                                         None if kib == "n/a" else float(kib))
    return rows


def parse_view(text):
    """The (width, height) a bunnymark table's header names, or None."""
    match = VIEW.search(text)
    return (int(match.group(1)), int(match.group(2))) if match else None


def run(command, environment, timeout):
    """The rows and the view size of one run."""
    result = subprocess.run(command, env=environment, cwd=SOURCE, capture_output=True,
                            text=True, timeout=timeout)
    rows = parse_rows(result.stdout)
    view = parse_view(result.stdout)
    if result.returncode != 0 or not rows or not view:
        sys.exit("failed (%d): %s\n%s%s" % (result.returncode, " ".join(command),
                                            result.stdout[-2000:], result.stderr[-2000:]))
    return rows, view


def check_views(mode, views):
    """Exits unless both sides drew into a view of the same size."""
    if views["client"] != views["peer"]:
        sys.exit("%s: the views differ, client %dx%d, peer %dx%d" % (
            mode, *views["client"], *views["peer"]))


def start_display():
    """A private Xvfb display; answers (process, display name)."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                             "1280x1024x24", "-nolisten", "tcp"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        xvfb.kill()
        sys.exit("Xvfb did not start")
    return xvfb, ":" + number


def lua_call_ratio(build):
    """sprite:setPosition(x, y) over the plain luaL_checkudata method, from bench_lua_call."""
    program = os.path.join(build, "bench", "bench_lua_call")
    result = subprocess.run([program, "--benchmark_filter=^$"], capture_output=True, text=True,
                            cwd=SOURCE, timeout=600)
    match = re.search(r"^sprite:setPosition\(i, 2\.5\)\s+[\d.]+\s+([\d.]+)\s+"
                      r"\(plain plain:setPosition", result.stdout, re.MULTILINE)
    if match:
        return float(match.group(1))
    sys.exit("bench_lua_call printed no sprite:setPosition ratio:\n" + result.stdout)


def spread(values):
    if not values:
        return "n/a"
    return "%.2f-%.2f (median %.2f)" % (min(values), max(values), statistics.median(values))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(SOURCE, "build", "release"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--counts", default="1000,10000,50000")
    parser.add_argument("--modes", default="headless,window")
    parser.add_argument("--frames", type=int, default=300,
                        help="measured frames per count (a tenth more warm up)")
    parser.add_argument("--timeout", type=float, default=1800)
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    client = os.path.join(build, "tavrin")
    peer = shutil.which("love")
    if not os.access(client, os.X_OK):
        sys.exit("no client at %s: build the release configuration first" % client)
    if not peer:
        sys.exit("the peer engine is not installed (Debian package love)")
    counts = "0," + options.counts
    modes = options.modes.split(",")

    writable = tempfile.mkdtemp(prefix="bunnymark-")
    base = dict(os.environ, BUNNYMARK_COUNTS=counts, BUNNYMARK_FRAMES=str(options.frames),
                ALSOFT_DRIVERS="null",
                LOVE_GRAPHICS_USE_OPENGLES="1")
    base.pop("DISPLAY", None)
    base.pop("WAYLAND_DISPLAY", None)
    xvfb, display = start_display() if "window" in modes else (None, None)
    commands = {}
    for mode in modes:
        client_command = [client, "--script", os.path.join(BENCH, "bunnymark.lua"),
                          "--writable", writable]
        peer_environment = dict(base)
        client_environment = dict(base)
        if mode == "headless":
            client_command.insert(1, "--headless")
            peer_environment["SDL_VIDEODRIVER"] = "offscreen"
        else:
            client_environment["DISPLAY"] = display
            peer_environment["DISPLAY"] = display
        commands[mode] = {
            "client": (client_command, client_environment),
            "peer": ([peer, os.path.join(BENCH, "bunnymark-peer")], peer_environment),
        }

    ratios = {}  # (mode, count) -> [client / peer per round]
    memory = []  # the client's KiB per sprite at the largest count in MEMORY_MODE, per round
    peer_memory = []
    views = {}  # mode -> {side: (width, height)}
    call_ratios = []
    try:
        for round_number in range(1, options.rounds + 1):
            order = ["client", "peer"] if round_number % 2 else ["peer", "client"]
            for mode in modes:
                rows = {}
                for side in order:
                    command, environment = commands[mode][side]
                    rows[side], views.setdefault(mode, {})[side] = run(command, environment,
                                                                       options.timeout)
                check_views(mode, views[mode])
                for count in sorted(rows["client"]):
                    if count in rows["peer"]:
                        ratio = rows["client"][count][0] / rows["peer"][count][0]
                        ratios.setdefault((mode, count), []).append(ratio)
                largest = max(rows["client"])
                if mode == MEMORY_MODE and largest > 0:
                    memory.append(rows["client"][largest][1])
                    peer_memory.append(rows["peer"][largest][1])
                print("round %d %-8s %s" % (round_number, mode, "  ".join(
                    "%d: %.2f/%.2f ms" % (count, rows["client"][count][0],
                                          rows["peer"].get(count, (float("nan"),))[0])
                    for count in sorted(rows["client"]))), flush=True)
            if os.access(os.path.join(build, "bench", "bench_lua_call"), os.X_OK):
                call_ratios.append(lua_call_ratio(build))
    finally:
        if xvfb:
            xvfb.kill()
            xvfb.wait()
        shutil.rmtree(writable, ignore_errors=True)

    load = os.getloadavg()
    print("")
    print("client / peer frame time over %d alternate rounds of %d frames; load average %.1f "
          "%.1f %.1f on %d processors" % (options.rounds, options.frames, *load, os.cpu_count()))
    for mode in modes:
        for count in sorted({c for m, c in ratios if m == mode}):
            name = "empty frame" if count == 0 else "bunnymark, %d sprites" % count
            print("  %-8s %-26s %s" % (mode, name, spread(ratios[(mode, count)])))
    for mode in modes:
        print("  %-8s view: client %dx%d, peer %dx%d" % (mode, *views[mode]["client"],
                                                       *views[mode]["peer"]))
    print("  sprite:setPosition / plain luaL_checkudata method: %s" % spread(call_ratios))
    if MEMORY_MODE in modes:
        kib = [value for value in memory if value is not None]
        peer_kib = [value for value in peer_memory if value is not None]
        print("  resident memory per sprite at %s sprites (%s): client %s KiB, peer %s KiB" % (
            options.counts.split(",")[-1], MEMORY_MODE, spread(kib), spread(peer_kib)))
    else:
        print("  resident memory per sprite: not read (only the %s mode compares it)" %
              MEMORY_MODE)


if __name__ == "__main__":
    main()
