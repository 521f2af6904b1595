#!/usr/bin/env python3
"""Tries the window as a user would, on a virtual X server (Xvfb).

Starts Talumen on the demo world in its window, leaves it idle with its
tasks running, measures the processor time it takes, then takes screenshots
of the window and reads the overlay texts back from each one with the
program's own font: the position text and the frame rate text must be
present in every screenshot. Screenshots are kept as PNG files.

    python3 tools/window_check.py [--build DIR] [--out DIR] [--idle SECONDS] [--shots N]

Needs Xvfb, xdotool, xwd (x11-apps) and netpbm (tools/setup.sh installs them).
Exit status 0 when every screenshot shows both texts and the idle load is
at most a tenth of one core.
"""
import argparse
import os
import re
import signal
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
WIDTH, HEIGHT = 320, 200


def load_font():
    """The glyphs of drivers/raster/font8x8.cpp: char -> 8 rows of 5 bits."""
    text = open(os.path.join(ROOT, "drivers/raster/font8x8.cpp")).read()
    rows = re.findall(r'^\s*"([.# ]{47})",', text, re.M)
    glyphs = {}
    for i, row in enumerate(rows[:95]):
        glyphs[chr(32 + i)] = [r == "#" for r in row.replace(" ", "")]
    return glyphs


def read_xwd(path):
    """A window dump of xwd (ZPixmap, 24 or 32 bits a pixel) as width,
    height and RGB bytes."""
    data = open(path, "rb").read()
    h = struct.unpack(">25I", data[:100])
    header_size, pixmap_format, width, height = h[0], h[2], h[4], h[5]
    byte_order, bits_per_pixel, bytes_per_line = h[7], h[11], h[12]
    masks = h[14:17]
    ncolors = h[19]
    if pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise ValueError(path + ": not a 24- or 32-bit ZPixmap dump")
    pos = header_size + 12 * ncolors
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"
    shifts = [(m & -m).bit_length() - 1 for m in masks]
    rgb = bytearray(3 * width * height)
    for y in range(height):
        row = data[pos + y * bytes_per_line: pos + y * bytes_per_line + width * step]
        for x in range(width):
            v = int.from_bytes(row[x * step:(x + 1) * step], order)
            i = 3 * (y * width + x)
            for c in range(3):
                rgb[i + c] = ((v & masks[c]) >> shifts[c]) & 0xFF
    return width, height, bytes(rgb)


def write_ppm(path, w, h, rgb):
    with open(path, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (w, h))
        f.write(rgb)


def picture_sampler(w, h, rgb):
    """Maps a point of the 320 x 200 picture to the window pixel at its
    centre (the picture is scaled to the window with the 4:3 shape)."""
    if h * 4 // 3 <= w:
        pw, ph = h * 4 // 3, h
    else:
        pw, ph = w, w * 3 // 4
    x0, y0 = (w - pw) // 2, (h - ph) // 2

    def at(x, y):
        wx = x0 + int((x + 0.5) * pw / WIDTH)
        wy = y0 + int((y + 0.5) * ph / HEIGHT)
        i = 3 * (wy * w + wx)
        return rgb[i], rgb[i + 1], rgb[i + 2]

    return at


def read_text(at, font, x, y, cells):
    """Reads the text drawn in white from (x, y): each cell is the glyph
    that matches its pixels exactly, '?' when none does."""
    out = ""
    for c in range(cells):
        lit = []
        for r in range(8):
            for col in range(1, 6):
                p = at(x + 8 * c + col, y + r)
                lit.append(min(p) > 200)
        match = [ch for ch, g in font.items() if g == lit]
        out += match[0] if match else "?"
    return out


def free_display():
    for n in range(90, 200):
        if not os.path.exists("/tmp/.X11-unix/X%d" % n) and not os.path.exists("/tmp/.X%d-lock" % n):
            return n
    raise RuntimeError("no free X display number")


def cpu_seconds(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--out", default="/tmp/talumen-window-check")
    ap.add_argument("--idle", type=float, default=10.0)
    ap.add_argument("--shots", type=int, default=20)
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    font = load_font()

    display = free_display()
    xvfb = subprocess.Popen(["Xvfb", ":%d" % display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, DISPLAY=":%d" % display)
    env.pop("WAYLAND_DISPLAY", None)
    program = None
    try:
        for _ in range(100):
            if os.path.exists("/tmp/.X11-unix/X%d" % display):
                break
            time.sleep(0.05)
        program = subprocess.Popen([os.path.join(args.build, "bin", "talumen"), "demo.wld"],
                                   cwd=os.path.join(ROOT, "worlds"), env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=open(os.path.join(args.out, "stderr.txt"), "w"))
        window = subprocess.run(["xdotool", "search", "--sync", "--name", "Talumen"], env=env, timeout=20,
                                capture_output=True, text=True).stdout.split()[0]
        time.sleep(2.0)  # start-up done, tasks running

        start_cpu, start = cpu_seconds(program.pid), time.monotonic()
        time.sleep(args.idle)
        load = (cpu_seconds(program.pid) - start_cpu) / (time.monotonic() - start)
        print("idle load of the demo world: %.1f%% of one core over %.0f s" % (100 * load, args.idle))

        failures = 0
        rates = []
        for n in range(1, args.shots + 1):
            base = os.path.join(args.out, "shot%02d" % n)
            with open(base + ".xwd", "wb") as f:
                subprocess.run(["xwd", "-silent", "-id", window], env=env, stdout=f, check=True)
            w, h, rgb = read_xwd(base + ".xwd")
            write_ppm(base + ".ppm", w, h, rgb)
            with open(base + ".png", "wb") as f:
                subprocess.run(["pnmtopng", base + ".ppm"], stdout=f, stderr=subprocess.DEVNULL, check=True)
            at = picture_sampler(w, h, rgb)
            pos = read_text(at, font, 3, 4, 10)
            fps = read_text(at, font, 5, 170, 15)
            ok = pos.startswith("Pos(x,z):") and fps.startswith("Frames/sec: ")
            digits = re.match(r"Frames/sec: (\d+)", fps)
            if digits:
                rates.append(int(digits.group(1)))
            print("%s  %-10s %-16s %s" % (os.path.basename(base) + ".png", pos, fps.rstrip(), "ok" if ok else "MISSING"))
            failures += not ok
            os.remove(base + ".xwd")
            os.remove(base + ".ppm")
            time.sleep(0.137)
        print("%d of %d screenshots show both overlay texts; frame rates read: %s" %
              (args.shots - failures, args.shots, " ".join(map(str, rates))))
        print("screenshots in " + args.out)
        return 0 if failures == 0 and load <= 0.10 else 1
    finally:
        if program is not None:
            program.send_signal(signal.SIGINT)
            try:
                program.wait(5)
            except subprocess.TimeoutExpired:
                program.kill()
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    sys.exit(main())
