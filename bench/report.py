#!/usr/bin/env python3
"""Makes the table of one benchmark run: for each case our median, the floor's and the peers'
medians from the same run, the ratios, and whether each target is met.

  report.py RESULTS_DIR [--doc docs/performance.md] [--plot docs/listing.png]

RESULTS_DIR holds what bench/run left there: Google Benchmark's JSON output of each program
(log.json, path.json, listing.json, string.json, move.json), the facts each program recorded
(*.facts.json), Python's timings (python.json) and the description of the machine and the run
(machine.txt, command.txt, seconds.txt). With --doc the generated part of the document,
between its two marker lines, is replaced (the rest is kept); with --plot the listing times are
drawn with gnuplot.
"""

import argparse
import json
import os
import subprocess
import sys

BEGIN = "<!-- bench:generated:begin -->"
END = "<!-- bench:generated:end -->"

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}

METHOD_LABELS = {
    "log": {
        "ours": "ours: CHexmor::SendMsg to the loaded Logging module",
        "floor": "floor: write(2) to an O_APPEND file",
        "floor_design": "floor, the road's own work: bare gate evaluation + write(2)",
        "ofstream": "peer: std::ofstream, flush per message",
        "spdlog": "peer: spdlog basic file sink, \"%v\", flush per message",
        "ours_scripted": "ours, the gate a script's proc {return 1}: CHexmor::SendMsg",
        "floor_scripted": "floor: write(2), paired with the line above",
        "floor_design_scripted": "floor, the road's own work: bare evaluation of the proc + "
                                 "write(2)",
    },
    "path": {
        "ours": "ours: CFilePath",
        "floor": "floor: the Tcl command once, bare C API",
        "floor_design": "floor, layer's command count (+ \"file native\")",
        "std": "reference: std::filesystem",
    },
    "listing": {
        "ours": "ours: ListFiles(names, \"*\", root, true)",
        "floor": "floor: bare C++ walk, the same Tcl globs",
        "floor_design": "floor, layer's command count",
        "find": "peer: find ROOT -type f (process)",
        "std": "peer: std::filesystem::recursive_directory_iterator",
    },
    "move": {
        "ours": "ours: MoveLogs DIR through the host, the log in another directory",
        "floor": "floor: cp LOG COPY (process)",
    },
    "string": {
        "ours": "ours",
        "floor": "floor: hand-written single pass",
        "python": "peer: Python",
    },
}

STRING_FLOORS = {"CompareText": "floor: strcasecmp(3)"}
PYTHON_METHODS = {
    "ReplaceSubstring": "str.replace",
    "ReplaceAnyOf": "str.translate",
    "SplitString": "str.split",
    "JoinStrings": "str.join",
}

PATH_OPS = [
    ("GetDirectory", "GetDirectory()", "\"file dirname\""),
    ("GetTail", "GetTail()", "\"file tail\""),
    ("Append", "Append(name)", "\"file join\""),
    ("Exists", "Exists()", "\"file exists\""),
    ("GetNativePath", "GetNativePath(text)", "\"file native\""),
    ("Construct", "CFilePath(std::string)", "\"file native\""),
]

STRING_OPS = [
    ("ReplaceSubstring", "ReplaceSubstring \"ab\" => \"xyz\", all, 10 MB, 1M occurrences", 1.2),
    ("ReplaceAnyOf", "ReplaceAnyOf \"ab\" => \"xyz\", 10 MB", 1.2),
    ("SplitString", "SplitString at \",\", 1M pieces", 1.2),
    ("JoinStrings", "JoinStrings with \",\", 1M pieces", 1.2),
    ("CompareText", "CompareText ignoreCase, 1 KB equal but for case", 1.5),
]

PROGRAMS = ("log", "path", "listing", "string", "move")

RSS_FLAT_KB = 256  # growth over a million messages that still counts as flat
# The road against its design floor (the bare gate evaluation and the write), with the host's
# gate and with the gate a script's proc: the ratio to write(2) alone moves with the speed of
# the machine's system call, the road's own work over its design floor does not.
LOG_TARGET = 1.05
PATH_TARGET = 1.2
LISTING_TARGET = 1.3
MOVE_TARGET = 1.2
MOVE_MEMORY_KB = 1024  # what a later move may take above the road's peak
LINEAR_TARGET = 11.0


def load_json(path, default=None):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return default


def read_text(path):
    try:
        with open(path) as f:
            return f.read().strip()
    except OSError:
        return ""


def base_name(run_name):
    """The benchmark's own name, without the suffixes Google Benchmark adds."""
    parts = [p for p in run_name.split("/") if ":" not in p and p != "real_time"]
    return "/".join(parts)


def medians(results_dir, spreads, paired):
    """name => (median real time in ns, repetitions) over every program's JSON output.

    A paired benchmark (one whose counters are METHOD_ns, METHOD_x, METHOD_xd) gives one entry
    per method, NAME/METHOD, timed by the median of METHOD_ns; the medians of its ratios
    METHOD_x (to the floor) and METHOD_xd (to the design floor), measured within each
    repetition, go into `paired`, and the coefficients of variation into `spreads`.
    """
    out = {}
    for program in PROGRAMS:
        data = load_json(os.path.join(results_dir, program + ".json"), {})
        single = {}
        for b in data.get("benchmarks", []):
            name = base_name(b.get("run_name", b.get("name", "")))
            scale = UNIT_NS.get(b.get("time_unit", "ns"), 1.0)
            methods = [k[:-3] for k in b if k.endswith("_ns")]
            kind = b.get("aggregate_name") if b.get("run_type") == "aggregate" else None
            if methods:
                for m in methods:
                    key = "%s/%s" % (name, m)
                    if kind == "median":
                        out[key] = (b[m + "_ns"], b.get("repetitions", 0))
                        paired[(key, "x")] = b.get(m + "_x")
                        if m + "_xd" in b:
                            paired[(key, "xd")] = b[m + "_xd"]
                    elif kind == "cv":
                        spreads[key] = b[m + "_ns"]
                        spreads[(key, "x")] = b.get(m + "_x")
                        if m + "_xd" in b:
                            spreads[(key, "xd")] = b[m + "_xd"]
                    elif kind is None and not b.get("error_occurred"):
                        single.setdefault(key, []).append(b[m + "_ns"])
                        paired.setdefault((key, "x"), b.get(m + "_x"))
                        if m + "_xd" in b:
                            paired.setdefault((key, "xd"), b[m + "_xd"])
            elif kind == "median":
                out[name] = (b["real_time"] * scale, b.get("repetitions", 0))
            elif kind == "cv":
                spreads[name] = b["real_time"]
            elif kind is None and not b.get("error_occurred"):
                single.setdefault(name, []).append(b["real_time"] * scale)
        for name, times in single.items():
            if name not in out:
                times.sort()
                out[name] = (times[len(times) // 2], len(times))
    python = load_json(os.path.join(results_dir, "python.json"), {})
    for key, value in python.items():
        if isinstance(value, dict) and "median_ns" in value:
            op = key.split("/", 1)[1]
            out["string/%s/python" % op] = (value["median_ns"], value.get("repetitions", 0))
    return out


def fmt_time(ns):
    if ns is None:
        return "-"
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if ns >= scale:
            return "%.3g %s" % (ns / scale, unit)
    return "%.3g ns" % ns


def fmt_ratio(r):
    return "-" if r is None else "%.2f" % r


class Report:
    def __init__(self, results_dir):
        self.dir = results_dir
        self.spread = {}
        self.paired = {}
        self.m = medians(results_dir, self.spread, self.paired)
        self.facts = {}
        for program in PROGRAMS:
            self.facts[program] = load_json(
                os.path.join(results_dir, program + ".facts.json"), {})
        self.python = load_json(os.path.join(results_dir, "python.json"), {})
        self.sections = []  # (title, header, rows, notes)
        self.targets = []   # (text, figure, met)
        self.failures = []
        for program, facts in self.facts.items():
            for failure in facts.get("failures", []):
                self.failures.append("%s: %s" % (program, failure))
        for program in PROGRAMS:
            if not os.path.exists(os.path.join(results_dir, program + ".json")):
                self.failures.append("%s: no results (the program did not run)" % program)

    def timed(self, name):
        """The median with its spread over the repetitions: "1.2 µs ±3%"."""
        text = fmt_time(self.get(name))
        cv = self.spread.get(name)
        return text if cv is None else "%s ±%.0f%%" % (text, cv * 100)

    def get(self, name):
        value = self.m.get(name)
        return value[0] if value else None

    def ratio(self, a, b):
        """a's time over b's: the ratio measured within each repetition when both belong to
        the same paired benchmark and b is its floor or design floor, else the ratio of the
        medians."""
        group_a, group_b = a.rsplit("/", 1)[0], b.rsplit("/", 1)[0]
        if group_a == group_b:
            kind = {"floor": "x", "floor_design": "xd"}.get(b.rsplit("/", 1)[1])
            if kind and self.paired.get((a, kind)) is not None:
                return self.paired[(a, kind)]
        x, y = self.get(a), self.get(b)
        if x is None or y is None or y == 0:
            return None
        return x / y

    def ratio_text(self, a, b):
        """The ratio with the spread of the paired ratio over the repetitions: "1.48 ±0.2%"."""
        r = self.ratio(a, b)
        text = fmt_ratio(r)
        kind = {"floor": "x", "floor_design": "xd"}.get(b.rsplit("/", 1)[1])
        cv = self.spread.get((a, kind)) if kind else None
        if r is not None and cv is not None and a != b and cv > 0:
            text += " ±%.1f%%" % (cv * 100)
        return text

    def target(self, text, figure, met):
        self.targets.append((text, figure, met))

    # --- the four cases ---

    def log_case(self):
        rows = []
        floor = "log/message/floor"
        for method in ("ours", "floor", "floor_design", "ofstream", "spdlog"):
            name = "log/message/" + method
            rows.append([METHOD_LABELS["log"][method], self.timed(name),
                         self.ratio_text(name, floor),
                         self.ratio_text(name, "log/message/floor_design")])
        scripted = "log/scripted_gate/"
        for method, label in (("ours_scripted", "ours_scripted"), ("floor", "floor_scripted"),
                              ("floor_design", "floor_design_scripted")):
            name = scripted + method
            rows.append([METHOD_LABELS["log"][label], self.timed(name),
                         self.ratio_text(name, scripted + "floor"),
                         self.ratio_text(name, scripted + "floor_design")])
        notes = []
        for road, floors, text in (
                ("log/message/ours", "log/message/", "1. message to the main log"),
                (scripted + "ours_scripted", scripted, "1. the same, the gate a script's proc")):
            r = self.ratio(road, floors + "floor_design")
            self.target("%s ≤ %.2f × its design floor" % (text, LOG_TARGET),
                        "%s (%s × write(2))" % (fmt_ratio(r), fmt_ratio(
                            self.ratio(road, floors + "floor"))),
                        r is not None and r <= LOG_TARGET)
        f = self.facts["log"]
        if "rss.before_kb" in f:
            growth = f["rss.after_kb"] - f["rss.before_kb"]
            notes.append("Resident memory over {:,} messages through the host: {:,} kB before, "
                         "{:,} kB after ({:+,} kB); {:.0f} ns per message in that run.".format(
                             int(f["rss.messages"]), int(f["rss.before_kb"]),
                             int(f["rss.after_kb"]), int(growth),
                             f.get("rss.million_ns_per_message", 0)))
            self.target("1. resident memory flat over a million messages (growth ≤ %d kB)"
                        % RSS_FLAT_KB, "%+d kB" % growth, growth <= RSS_FLAT_KB)
        if "heap.allocations" in f:
            allocations = int(f["heap.allocations"])
            notes.append("Blocks taken from the heap over those messages (a counting allocator in "
                         "place of malloc): {:,}.".format(allocations))
            self.target("1. no allocation per message on the road", "{:,} in {:,} messages".format(
                allocations, int(f.get("rss.messages", 0))), allocations == 0)
        checked = []
        for road in ("ours", "floor", "floor_design", "ofstream", "spdlog"):
            if road + ".file_bytes" in f:
                checked.append("{} {:,} bytes = {:,} messages × 80".format(
                    road, int(f[road + ".file_bytes"]), int(f[road + ".messages_sent"])))
        if checked:
            ok = not any(x.startswith("log:") for x in self.failures)
            notes.append("Files read back after the run, every message compared: "
                         + "; ".join(checked) + (" — all exact." if ok else " — MISMATCH."))
            self.target("1. the main log holds exactly the bytes sent", "verified" if ok
                        else "mismatch", ok)
        self.sections.append(("1. A message through the host to the main log "
                              "(80 bytes, type 1, flushed every time)",
                              ["method", "median ±cv", "× floor", "× design floor"], rows, notes))

    def path_case(self):
        rows = []
        for op, label, command in PATH_OPS:
            prefix = "path/%s/" % op
            has_design = self.get(prefix + "floor_design") is not None
            for method in ("ours", "floor", "floor_design", "std"):
                name = prefix + method
                if self.get(name) is None:
                    continue
                text = METHOD_LABELS["path"][method]
                if method == "ours":
                    text = "%s: %s" % (text, label)
                elif method == "floor":
                    text = "floor: %s, bare C API" % command
                rows.append([text, self.timed(name),
                             self.ratio_text(name, prefix + "floor"),
                             self.ratio_text(name, prefix + "floor_design")
                             if has_design else self.ratio_text(name, prefix + "floor")])
            # The target's floor is the bare calls the operation is made of: for the three
            # that return a path, the subcommand and "file native" on its answer.
            r = self.ratio(prefix + "ours",
                           prefix + ("floor_design" if has_design else "floor"))
            figure = fmt_ratio(r)
            if has_design:
                figure += " (%s × the subcommand alone)" % fmt_ratio(
                    self.ratio(prefix + "ours", prefix + "floor"))
            self.target("2. %s ≤ %.1f × its bare calls" % (label, PATH_TARGET), figure,
                        r is not None and r <= PATH_TARGET)
        notes = ["\"× design floor\": against the same bare C API calls in the number the "
                 "operation is made of (the command, then \"file native\" on its answer); "
                 "where the operation is one command this equals the floor."]
        self.sections.append(("2. Path operations on an existing file's path",
                              ["method", "median ±cv", "× floor", "× design floor"], rows, notes))

    def listing_case(self):
        sizes = sorted({int(k.split("/")[1]) for k in self.m if k.startswith("listing/")})
        rows = []
        plot = []
        for size in sizes:
            prefix = "listing/%d/" % size
            line = [size]
            for method in ("ours", "floor", "floor_design", "find", "std"):
                name = prefix + method
                line.append(self.get(name))
                if self.get(name) is None:
                    continue
                rows.append(["%s files: %s" % ("{:,}".format(size), METHOD_LABELS["listing"][method]),
                             self.timed(name),
                             self.ratio_text(name, prefix + "floor"),
                             self.ratio_text(name, prefix + "floor_design")])
            plot.append(line)
            r = self.ratio(prefix + "ours", prefix + "floor")
            self.target("3. ListFiles of %s files ≤ %.1f × floor" % ("{:,}".format(size),
                                                                     LISTING_TARGET),
                        "%s (layer alone %s)" % (fmt_ratio(r), fmt_ratio(
                            self.ratio(prefix + "ours", prefix + "floor_design"))),
                        r is not None and r <= LISTING_TARGET)
        notes = []
        for small, big in zip(sizes, sizes[1:]):
            factor = big / small
            growth = {}
            for method in ("ours", "floor", "floor_design", "find", "std"):
                growth[method] = self.ratio("listing/%d/%s" % (big, method),
                                            "listing/%d/%s" % (small, method))
            notes.append("Growth from %s to %s files (%.0f×): " % ("{:,}".format(small),
                                                                   "{:,}".format(big), factor)
                         + ", ".join("%s %s×" % (k, fmt_ratio(v)) for k, v in growth.items()))
            if abs(factor - 10) < 1e-9:
                g = growth["ours"]
                self.target("3. ListFiles linear: %s → %s files ≤ %.0f× time"
                            % ("{:,}".format(small), "{:,}".format(big), LINEAR_TARGET),
                            "%s×" % fmt_ratio(g), g is not None and g <= LINEAR_TARGET)
        self.plot_rows = plot
        self.sections.append(("3. Recursive listing of generated trees (10 files per directory)",
                              ["method", "median ±cv", "× floor", "× design floor"], rows, notes))

    def move_case(self):
        prefix = "move/later/"
        rows = []
        for method in ("ours", "floor"):
            name = prefix + method
            rows.append([METHOD_LABELS["move"][method], self.timed(name),
                         self.ratio_text(name, prefix + "floor")])
        r = self.ratio(prefix + "ours", prefix + "floor")
        self.target("5. a later move of the log ≤ %.1f × cp" % MOVE_TARGET, fmt_ratio(r),
                    r is not None and r <= MOVE_TARGET)
        notes = []
        f = self.facts["move"]
        if "move_peak_kb" in f:
            above = f["move_peak_kb"] - f["road_peak_kb"]
            notes.append("Log of {:,} bytes. Peak resident memory: {:,} kB over 100,000 messages "
                         "of the road, {:,} kB during one later move ({:+,} kB).".format(
                             int(f["log_bytes"]), int(f["road_peak_kb"]),
                             int(f["move_peak_kb"]), int(above)))
            self.target("5. peak memory of a later move ≤ the road's + %d kB" % MOVE_MEMORY_KB,
                        "%+d kB" % above, above <= MOVE_MEMORY_KB)
        self.sections.append(("5. A later move of a 256 MB main log (MoveLogs into a second "
                              "directory)", ["method", "median ±cv", "× floor"], rows, notes))

    def string_case(self):
        rows = []
        for op, label, limit in STRING_OPS:
            prefix = "string/%s/" % op
            for method in ("ours", "floor", "python"):
                name = prefix + method
                if self.get(name) is None:
                    continue
                text = METHOD_LABELS["string"][method]
                if method == "ours":
                    text = "ours: " + label
                elif method == "floor" and op in STRING_FLOORS:
                    text = STRING_FLOORS[op]
                elif method == "python":
                    text = "peer: Python %s %s" % (self.python.get("python_version", ""),
                                                   PYTHON_METHODS.get(op, ""))
                rows.append([text, self.timed(name), self.ratio_text(name, prefix + "floor")])
            r = self.ratio(prefix + "ours", prefix + "floor")
            self.target("4. %s ≤ %.1f × %s" % (op, limit,
                                               "strcasecmp" if op == "CompareText" else "floor"),
                        fmt_ratio(r), r is not None and r <= limit)
        self.sections.append(("4. String edits, splitting, joining, comparison",
                              ["method", "median ±cv", "× floor"], rows, []))

    def build(self):
        self.log_case()
        self.path_case()
        self.listing_case()
        self.string_case()
        self.move_case()

    # --- output ---

    def text(self):
        out = []
        for title, header, rows, notes in self.sections:
            out.append(title)
            widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
            line = "  " + "  ".join(h.ljust(widths[0]) if i == 0 else h.rjust(widths[i])
                                    for i, h in enumerate(header))
            out.append(line)
            for r in rows:
                out.append("  " + "  ".join(str(c).ljust(widths[0]) if i == 0
                                            else str(c).rjust(widths[i])
                                            for i, c in enumerate(r)))
            for n in notes:
                out.append("  " + n)
            out.append("")
        out.append("Targets")
        width = max(len(t[0]) for t in self.targets)
        figure_width = max(len(t[1]) for t in self.targets)
        for text, figure, met in self.targets:
            out.append("  %s  %s  %s" % (text.ljust(width), figure.ljust(figure_width),
                                         "met" if met else "MISSED"))
        if self.failures:
            out.append("")
            out.append("FAILED CHECKS")
            for f in self.failures:
                out.append("  " + f)
        return "\n".join(out)

    def markdown(self):
        out = []
        for title, header, rows, notes in self.sections:
            out.append("### " + title)
            out.append("")
            out.append("| " + " | ".join(header) + " |")
            out.append("|" + "|".join(["---"] + ["---:"] * (len(header) - 1)) + "|")
            for r in rows:
                out.append("| " + " | ".join(str(c).replace("|", "\\|") for c in r) + " |")
            out.append("")
            for n in notes:
                out.append(n)
                out.append("")
        out.append("### Targets")
        out.append("")
        out.append("| target | figure | |")
        out.append("|---|---|---|")
        for text, figure, met in self.targets:
            out.append("| %s | %s | %s |" % (text, figure, "met" if met else "**missed**"))
        out.append("")
        if self.failures:
            out.append("**Failed checks:** " + "; ".join(self.failures))
            out.append("")
        return "\n".join(out)

    def write_plot(self, png):
        data = os.path.join(self.dir, "listing.dat")
        with open(data, "w") as f:
            f.write("# files ours floor floor_design find std (median ms)\n")
            for line in self.plot_rows:
                f.write(" ".join(["%d" % line[0]] + ["%.6g" % (v / 1e6) if v is not None
                                                     else "NaN" for v in line[1:]]) + "\n")
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "listing.gp")
        # A line of slope one through ours at the smallest tree: what linear growth looks like.
        first = next((line for line in self.plot_rows if line[1] is not None), None)
        x0, y0 = (first[0], first[1] / 1e6) if first else (1, 0)
        subprocess.run(["gnuplot", "-e", "datafile='%s'; outfile='%s'; x0=%g; y0=%g"
                        % (data, png, x0, y0), script], check=True)

    def write_doc(self, path, png_name):
        machine = read_text(os.path.join(self.dir, "machine.txt"))
        command = read_text(os.path.join(self.dir, "command.txt"))
        seconds = read_text(os.path.join(self.dir, "seconds.txt"))
        when = read_text(os.path.join(self.dir, "date.txt"))
        parts = [BEGIN, "", "## One run", ""]
        parts.append("Run of %s, made with:" % when if when else "Made with:")
        parts += ["", "```", command or "bench/run --doc", "```", ""]
        if seconds:
            parts.append("The whole run, build included, took %s s." % seconds)
            parts.append("")
        parts += ["Machine and tools:", "", "```", machine, "```", ""]
        parts.append(self.markdown())
        if png_name:
            parts += ["### Listing time against tree size", "",
                      "![Listing time against tree size](%s)" % png_name, ""]
        parts.append(END)
        generated = "\n".join(parts)
        try:
            with open(path) as f:
                old = f.read()
        except OSError:
            old = ""
        if BEGIN in old and END in old:
            head, rest = old.split(BEGIN, 1)
            tail = rest.split(END, 1)[1]
            text = head + generated + tail
        else:
            text = "# Performance\n\n" + generated + "\n" + old
        with open(path, "w") as f:
            f.write(text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("results")
    parser.add_argument("--doc")
    parser.add_argument("--plot")
    args = parser.parse_args()
    report = Report(args.results)
    report.build()
    print(report.text())
    if args.plot:
        report.write_plot(args.plot)
    if args.doc:
        png = os.path.relpath(args.plot, os.path.dirname(os.path.abspath(args.doc))) \
            if args.plot else None
        report.write_doc(args.doc, png)
    return 1 if report.failures else 0


if __name__ == "__main__":
    sys.exit(main())
