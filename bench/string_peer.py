#!/usr/bin/env python3
"""Python's own string methods on the data of the string benchmarks, timed with timeit.

Prints one JSON object: for each case the median time of one call in nanoseconds over the
repetitions, and the repetitions. Exits with status 1 when a result is not what the C++ side
computes (the lengths are checked), so the comparison is of the same work.

  string_peer.py [--repetitions N]
"""

import argparse
import json
import statistics
import sys
import timeit

OCCURRENCES = 1_000_000
PIECES = 1_000_000


def median_ns(statement, repetitions, number):
    times = timeit.repeat(statement, repeat=repetitions, number=number)
    return statistics.median(times) / number * 1e9


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repetitions", type=int, default=15)
    args = parser.parse_args()

    # The same data as StringBench.cpp: 10 MB holding "ab" a million times, and a million
    # pieces of 5 to 9 characters.
    text = "abcdefghij" * OCCURRENCES
    pieces = ["item%d" % (i % 100000) for i in range(PIECES)]
    joined = ",".join(pieces)
    any_of = str.maketrans({"a": "xyz", "b": "xyz"})

    checks = [
        (len(text.replace("ab", "xyz")), 11_000_000, "str.replace"),
        (len(text.translate(any_of)), 14_000_000, "str.translate"),
        (len(joined.split(",")), PIECES, "str.split"),
        (",".join(pieces) == joined, True, "str.join"),
    ]
    for got, expected, what in checks:
        if got != expected:
            print("FAILED: %s gives %r, expected %r" % (what, got, expected), file=sys.stderr)
            return 1

    cases = {
        "python/ReplaceSubstring": (lambda: text.replace("ab", "xyz"), 5),
        "python/ReplaceAnyOf": (lambda: text.translate(any_of), 1),
        "python/SplitString": (lambda: joined.split(","), 3),
        "python/JoinStrings": (lambda: ",".join(pieces), 5),
    }
    result = {"python_version": sys.version.split()[0]}
    for name, (statement, number) in cases.items():
        result[name] = {
            "median_ns": median_ns(statement, args.repetitions, number),
            "repetitions": args.repetitions,
        }
    json.dump(result, sys.stdout, indent=2)
    print()
    return 0


if __name__ == "__main__":
    sys.exit(main())
