#!/usr/bin/python3
"""Runs the conformance corpus against one verifier.

    run.py [--allow-unsupported] OUT VERIFIER [ARG...]

Generates the corpus into OUT (see generate.py), then runs, for each case,

    VERIFIER [ARG...] --set CASE/set/ --keys CASE/keys/ [--min-version N]
             [--floor-root CASE/root/]

with absolute paths, and compares the one JSON line it prints with the
answer the table expects: {"verdict": "authentic" or "not_authentic",
"reason": null or a reason's name, "file_index": null or an entry's index}.
A verifier that cannot take a case answers {"verdict": "unsupported"}; that
fails the run unless --allow-unsupported is given, and is counted. Exit
status 0 when every case gave its answer, 1 otherwise, naming each case
that did not with what it gave and the verifier's standard error.
"""

import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate  # noqa: E402


def absolute(case_dir, args):
    return [os.path.join(case_dir, a) if a.endswith("/") else a for a in args]


def answer_of(command):
    try:
        done = subprocess.run(command, capture_output=True, timeout=120)
    except subprocess.TimeoutExpired:
        return None, "timed out"
    lines = done.stdout.decode(errors="replace").splitlines()
    stderr = done.stderr.decode(errors="replace")
    if done.returncode != 0 or len(lines) != 1:
        return None, "exit %d, stdout %r, stderr:\n%s" % (done.returncode, lines, stderr)
    try:
        answer = json.loads(lines[0])
    except ValueError:
        return None, "not JSON: %r" % lines[0]
    return answer, stderr


def main(argv):
    allow_unsupported = argv[:1] == ["--allow-unsupported"]
    if allow_unsupported:
        argv = argv[1:]
    if len(argv) < 2:
        raise SystemExit("usage: run.py [--allow-unsupported] OUT VERIFIER [ARG...]")
    out, verifier = os.path.abspath(argv[0]), argv[1:]
    failed, unsupported = [], []
    index = generate.generate(out)
    for case in index:
        case_dir = os.path.join(out, case["name"])
        answer, why = answer_of(verifier + absolute(case_dir, case["args"]))
        if answer is not None and answer.get("verdict") == "unsupported":
            unsupported.append(case["name"])
            continue
        if answer is not None:
            answer = {k: answer.get(k) for k in ("verdict", "reason", "file_index")}
        if answer != case["expect"]:
            failed.append(case["name"])
            print("FAIL %s: expected %s, got %s\n%s" %
                  (case["name"], json.dumps(case["expect"]), json.dumps(answer), why.rstrip()))
    print("%d cases: %d as expected, %d not, %d unsupported%s" %
          (len(index), len(index) - len(failed) - len(unsupported), len(failed), len(unsupported),
           (": " + " ".join(unsupported)) if unsupported else ""))
    return 1 if failed or (unsupported and not allow_unsupported) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
