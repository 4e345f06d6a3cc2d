#!/usr/bin/env python3
"""Prints one run's coverage (tools/coverage): per directory of the product's sources the lines
and functions that ran, and for pathutil/, strutil/ and plugin/ the public functions reached.

  coverage-summary.py ROOT NAME EXPORT.json KNOWN
EXPORT is llvm-cov export -format=text of the run. KNOWN is a file of the public functions
seen in any run so far, one a line, read and written: a function that no program of a run
executed can be missing from that run's export, and every run counts against the same whole.
"""
import json
import os
import subprocess
import sys

root, name, export, known = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
with open(export) as stream:
    data = json.load(stream)["data"][0]

# Per directory: lines and functions, each as (covered, count).
directories = {}
for entry in data["files"]:
    relative = os.path.relpath(entry["filename"], root)
    if relative.startswith(".."):
        continue
    directory = os.path.dirname(relative)
    summary = entry["summary"]
    lines, functions = directories.setdefault(directory, [[0, 0], [0, 0]])
    lines[0] += summary["lines"]["covered"]
    lines[1] += summary["lines"]["count"]
    functions[0] += summary["functions"]["covered"]
    functions[1] += summary["functions"]["count"]


def percent(pair):
    return 100.0 * pair[0] / pair[1] if pair[1] else 0.0


print(f"  {'directory':<18} {'lines':>22} {'functions':>20}")
for directory in sorted(directories):
    lines, functions = directories[directory]
    print(f"  {directory:<18} {lines[0]:>6} of {lines[1]:>5} {percent(lines):5.1f} %"
          f" {functions[0]:>5} of {functions[1]:>4} {percent(functions):5.1f} %")

# Public functions: external linkage (llvm-cov names a function of internal linkage
# "FILE:NAME"), defined in the directory's own sources (not its platform/ layer), not in an
# unnamed namespace, not a lambda. One function built into several programs counts once,
# reached when any of them ran it.
mangled = []
places = []
counts = []
for function in data["functions"]:
    files = [os.path.relpath(f, root) for f in function["filenames"]]
    own = [f for f in files if f.count("/") == 1 and f.split("/")[0] in
           ("pathutil", "strutil", "plugin") and f.endswith(".cpp") and
           not f.endswith("_test.cpp")]
    if not own or ":" in function["name"]:
        continue
    mangled.append(function["name"])
    places.append(own[0].split("/")[0])
    counts.append(function["count"])
names = subprocess.run(["llvm-cxxfilt"], input="\n".join(mangled), capture_output=True,
                       text=True, check=True).stdout.splitlines() if mangled else []
public = {}
if os.path.exists(known):
    with open(known) as stream:
        for line in stream.read().splitlines():
            place, _, demangled = line.partition("\t")
            public.setdefault(place, {})[demangled] = False
for demangled, place, count in zip(names, places, counts):
    if "(anonymous namespace)" in demangled or "{lambda" in demangled or "$_" in demangled:
        continue
    reached = public.setdefault(place, {})
    reached[demangled] = reached.get(demangled, False) or count > 0
with open(known, "w") as stream:
    for place in sorted(public):
        for demangled in sorted(public[place]):
            stream.write(f"{place}\t{demangled}\n")
def short(names):
    return ", ".join(sorted({n.split("(")[0].replace("[abi:cxx11]", "") for n in names}))


for place in sorted(public):
    functions = public[place]
    hit = [n for n, r in functions.items() if r]
    missed = [n for n, r in functions.items() if not r]
    print(f"  public functions of {place}/ reached: {len(hit)} of {len(functions)}")
    # The shorter list of the two, by name (overloads once).
    if hit and missed:
        print("    " + (short(hit) if len(hit) <= len(missed) else "all but " + short(missed)))
