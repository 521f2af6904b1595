#!/usr/bin/env python3
"""Brings the marked blocks of the manual (docs/*.md) up to date:

  <!-- file: PATH -->          the block becomes the file PATH
  <!-- output: PATH ARGS -->   what the program prints running PATH
  <!-- errors: PATH ARGS -->   what talumen-kex prints on its error stream

A .kex PATH runs through talumen-kex with ARGS as its arguments; a world
file runs through talumen headless (docs/examples/world/headless.cfg) with
ARGS as its key script ("q" when there are none). Each runs in a copy of the
folder that holds its directory, as the test suite runs it. Excerpt blocks
are left as they are; the test suite checks them.

    python3 tools/update_manual.py [BUILD_DIRECTORY]      (default: build)

After a change to the program's pictures, run tools/manual_pictures.sh too.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MARKER = re.compile(r"^<!-- (file|output|errors): (.*) -->$")


def run_example(bin_dir, args, kind):
    path = args[0]
    example_dir = os.path.dirname(path)
    with tempfile.TemporaryDirectory() as tmp:
        copy = os.path.join(tmp, "copy")
        shutil.copytree(os.path.join(ROOT, os.path.dirname(example_dir)), copy)
        cwd = os.path.join(copy, os.path.basename(example_dir))
        env = dict(os.environ)
        for name in ("DISPLAY", "TALUMEN", "TALUMEN_KEYS", "TALUMEN_LOG"):
            env.pop(name, None)
        if path.endswith(".kex"):
            command = [os.path.join(bin_dir, "talumen-kex"), os.path.basename(path)] + args[1:]
        else:
            keys = os.path.join(tmp, "keys")
            with open(keys, "w") as f:
                f.write((" ".join(args[1:]) if args[1:] else "q") + "\n")
            env["TALUMEN_KEYS"] = keys
            command = [os.path.join(bin_dir, "talumen"), "/C",
                       os.path.join(ROOT, "docs/examples/world/headless.cfg"), os.path.basename(path)]
        done = subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60)
        text = done.stdout if kind == "output" else done.stderr
        return text.decode("latin-1")


def update_page(page, bin_dir):
    with open(page, encoding="utf-8") as f:
        lines = f.read().split("\n")
    out = []
    i = 0
    changed = False
    while i < len(lines):
        out.append(lines[i])
        m = MARKER.match(lines[i])
        if not m:
            i += 1
            continue
        kind, args = m.group(1), m.group(2).split()
        j = i + 1
        while j < len(lines) and lines[j] == "":
            out.append(lines[j])
            j += 1
        if j >= len(lines) or not lines[j].startswith("```"):
            sys.exit(f"{page}:{i + 1}: a marker not followed by a code block")
        fence = lines[j]
        k = j + 1
        while k < len(lines) and not lines[k].startswith("```"):
            k += 1
        old = "\n".join(lines[j + 1:k]) + "\n" if k > j + 1 else ""
        if kind == "file":
            with open(os.path.join(ROOT, args[0]), encoding="utf-8") as f:
                new = f.read()
        else:
            new = run_example(bin_dir, args, kind)
        if new and not new.endswith("\n"):
            sys.exit(f"{page}:{i + 1}: the text does not end with a line end")
        if new != old:
            changed = True
        out.append(fence)
        out.extend(new.split("\n")[:-1] if new else [])
        out.append("```")
        i = k + 1
    if changed:
        with open(page + ".tmp", "w", encoding="utf-8") as f:
            f.write("\n".join(out))
        os.replace(page + ".tmp", page)
        print(f"updated {os.path.relpath(page, ROOT)}")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    bin_dir = os.path.join(os.path.abspath(build), "bin")
    docs = os.path.join(ROOT, "docs")
    for name in sorted(os.listdir(docs)):
        if name.endswith(".md"):
            update_page(os.path.join(docs, name), bin_dir)


if __name__ == "__main__":
    main()
