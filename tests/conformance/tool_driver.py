#!/usr/bin/python3
"""The conformance corpus's driver of wifi-fw-config: one case checked by
`wifi-fw-config verify --keys --json`, its answer mapped to the corpus's
JSON line.

    tool_driver.py TOOL --set DIR --keys DIR [--min-version N] [--floor-root ROOT]

With --floor-root the tool checks a device image: a temporary root holding
the set as its OTA copy, ROOT's vendor/firmware/ (the default copy) and
ROOT's data/vendor/firmware/ (the floor record beside the OTA copy), so
that the tool reads the floor from them as a device does. A --keys that is no
directory is a usage error of the tool, not a verdict: such a case is
answered {"verdict": "unsupported"}.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

OTA_DIR = "data/vendor/firmware/wifi"
VENDOR_DIR = "vendor/firmware"
RECORD_DIR = "data/vendor/firmware"


def answer(document):
    if document.get("verdict") == "authentic":
        return {"verdict": "authentic", "reason": None, "file_index": None}
    failing = document.get("file")
    return {"verdict": "not_authentic", "reason": document.get("reason"),
            "file_index": failing.get("index") if failing else None}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tool")
    parser.add_argument("--set", required=True)
    parser.add_argument("--keys", required=True)
    parser.add_argument("--min-version")
    parser.add_argument("--floor-root")
    options = parser.parse_args()
    if not os.path.isdir(options.keys):
        print(json.dumps({"verdict": "unsupported", "reason": None, "file_index": None}))
        return
    command = [options.tool, "verify", "--json", "--keys", options.keys]
    if options.min_version is not None:
        command += ["--min-version", options.min_version]
    image = None
    try:
        if options.floor_root is None:
            command += ["--dir", options.set]
        else:
            image = tempfile.mkdtemp(prefix="corpus-image-")
            records = os.path.join(options.floor_root, RECORD_DIR)
            if os.path.isdir(records):
                shutil.copytree(records, os.path.join(image, RECORD_DIR), symlinks=True)
            shutil.copytree(options.set, os.path.join(image, OTA_DIR), symlinks=True)
            shutil.copytree(os.path.join(options.floor_root, VENDOR_DIR),
                            os.path.join(image, VENDOR_DIR), symlinks=True)
            command += ["--root", image]
        done = subprocess.run(command, stdout=subprocess.PIPE)
    finally:
        if image is not None:
            shutil.rmtree(image)
    if done.returncode not in (0, 1):
        sys.exit("tool_driver.py: %s exited %d" % (command, done.returncode))
    print(json.dumps(answer(json.loads(done.stdout))))


if __name__ == "__main__":
    main()
