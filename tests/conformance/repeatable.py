#!/usr/bin/python3
"""Whether the corpus is the same, byte for byte, on every run: generates it
twice, by two runs of generate.py, into OUT/first and OUT/second, and compares every path, its kind,
its bytes or its link's target.

    repeatable.py OUT
"""

import os
import subprocess
import sys

GENERATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "generate.py")


def tree(top):
    found = {}
    for dir_path, dir_names, file_names in os.walk(top):
        for name in dir_names + file_names:
            path = os.path.join(dir_path, name)
            relative = os.path.relpath(path, top)
            if os.path.islink(path):
                found[relative] = ("link", os.readlink(path))
            elif os.path.isdir(path):
                found[relative] = ("dir", None)
            else:
                with open(path, "rb") as f:
                    found[relative] = ("file", f.read())
    return found


def main(out):
    os.makedirs(out, exist_ok=True)
    first, second = os.path.join(out, "first"), os.path.join(out, "second")
    for into in (first, second):
        subprocess.run([sys.executable, GENERATE, into], check=True, stdout=subprocess.DEVNULL)
    a, b = tree(first), tree(second)
    differ = sorted(p for p in set(a) | set(b) if a.get(p) != b.get(p))
    for path in differ:
        print("differs: " + path)
    print("%d paths, %d differ" % (len(a), len(differ)))
    return 1 if differ or not a else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        raise SystemExit("usage: repeatable.py OUT")
    sys.exit(main(sys.argv[1]))
