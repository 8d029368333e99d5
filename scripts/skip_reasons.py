#!/usr/bin/env python3
"""Prints why each test of a CTest run skipped: one line per skipped test,
its name and the reason its output gave (a GoogleTest skip's message, or a
script's "SKIP: " line), from the JUnit file that ctest --output-junit
wrote.  Nothing when none skipped.

    skip_reasons.py JUNIT_FILE
"""
import pathlib
import re
import sys
import xml.etree.ElementTree as ElementTree


def reason(output):
    """Why a skipped test's output says it skipped."""
    lines = output.splitlines()
    why = []
    for i, line in enumerate(lines):
        if line.startswith("SKIP: "):
            why.append(line[len("SKIP: "):].strip())
        elif re.search(r": Skipped$", line):
            # GoogleTest: the message follows, up to the skip's own line.
            for text in lines[i + 1:]:
                if text.startswith("[  SKIPPED ]"):
                    break
                if text.strip():
                    why.append(text.strip())
    return "; ".join(why) or "no reason given"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    path = pathlib.Path(sys.argv[1])
    if not path.exists():
        return
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        if case.find("skipped") is None:
            continue
        out = case.find("system-out")
        print(f"skipped {case.get('name')}: {reason(out.text if out is not None and out.text else '')}")


if __name__ == "__main__":
    main()
