#!/usr/bin/env python3
"""Holds the marks on the REST client's operations to what the plug-in calls: an operation of
api-client/api_*.h that no plug-in code calls must be marked as such in its declaration, and a
marked one must be called by none. Fails naming each operation whose mark is wrong.

    uncalled_operations.py [--root DIR]
"""
import argparse
import glob
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The plug-in's own code: everything that can reach the client but the client itself.
CALLER_DIRS = ["quorvel", "plugin", "gotext"]
CALLER_FILES = ["main.cpp"]
ONE = "// The provider never calls this operation."
ALL = "// The provider calls none of these operations"
DECLARATION = re.compile(r"^\s+\S.*?\b(\w+)\(ContextArg\b")
SERVICE = re.compile(r"^class (\w+) : public service \{$")


def _read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def operations(root):
    """(service, operation, header, marked) for every operation the client declares."""
    out = []
    for header in sorted(glob.glob(os.path.join(root, "api-client", "api_*.h"))):
        service, whole, previous = None, False, ""
        for line in _read(header).splitlines():
            stripped = line.strip()
            if service is None:
                m = SERVICE.match(line)
                if m:
                    service, whole = m.group(1), False
            elif stripped == "};":
                service = None
            elif stripped.startswith(ALL):
                whole = True
            else:
                m = DECLARATION.match(line)
                if m:
                    out.append((service, m.group(1), os.path.relpath(header, root), whole or previous == ONE))
            if stripped:
                previous = stripped
    return out


def callerSources(root):
    paths = [os.path.join(root, f) for f in CALLER_FILES]
    for d in CALLER_DIRS:
        for base, _, files in os.walk(os.path.join(root, d)):
            paths += [os.path.join(base, f) for f in files
                      if f.endswith((".cpp", ".h")) and not f.endswith("_test.cpp")]
    # Comments name operations too; only code calls them.
    return {os.path.relpath(p, root): re.sub(r"//[^\n]*", "", _read(p)) for p in paths if os.path.isfile(p)}


def problems(root):
    ops = operations(root)
    if not ops:
        return ["no operations found in api-client/api_*.h: the declarations changed form"]
    client = _read(os.path.join(root, "api-client", "client.h"))
    sources = callerSources(root)
    out = []
    for service, name, header, marked in ops:
        field = service[: -len("Service")] if service.endswith("Service") else service
        if not re.search(r"\b%s\s+%s;" % (service, field), client):
            out.append("%s: no member %s %s in api-client/client.h" % (header, service, field))
            continue
        call = re.compile(r"\b%s\s*\.\s*%s\s*\(" % (field, name))
        callers = sorted(path for path, text in sources.items() if call.search(text))
        if marked and callers:
            out.append("%s: %s.%s is marked as never called, but %s calls it: drop its mark"
                       % (header, field, name, ", ".join(callers)))
        elif not marked and not callers:
            out.append("%s: no code of the plug-in calls %s.%s: mark its declaration with '%s'"
                       % (header, field, name, ONE))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=ROOT)
    args = parser.parse_args()
    found = problems(args.root)
    for p in found:
        print(p)
    ops = operations(args.root)
    print("%d operations, %d marked as never called by the provider" % (len(ops), sum(1 for o in ops if o[3])))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
