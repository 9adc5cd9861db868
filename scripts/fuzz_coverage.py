#!/usr/bin/env python3
"""Line and branch coverage of the named source files, from `llvm-cov export -summary-only` on stdin.

    fuzz_coverage.py ROOT FILE...

The fuzz builds name sources through their own directory ("build/fuzz-coverage/../../src/...");
names are normalised and taken relative to ROOT before they are matched.
"""
import json
import os
import sys


def main():
    root, wanted = sys.argv[1], sys.argv[2:]
    files = {}
    for entry in json.load(sys.stdin)["data"][0]["files"]:
        files[os.path.relpath(os.path.normpath(entry["filename"]), root)] = entry["summary"]
    print(f"{'file':42} {'lines':>19} {'branches':>19}")
    for name in wanted:
        summary = files.get(name)
        if summary is None:
            print(f"{name:42} {'not in this target':>19}")
            continue
        cells = []
        for kind in ("lines", "branches"):
            s = summary[kind]
            cells.append(f"{s['covered']:>5}/{s['count']:<5} {s['percent']:6.1f}%")
        print(f"{name:42} {cells[0]:>19} {cells[1]:>19}")


if __name__ == "__main__":
    main()
