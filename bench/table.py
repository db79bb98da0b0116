#!/usr/bin/env python3
"""Prints the one table of `make bench` from the rows the benchmarks wrote.

Each line of the rows file is a JSON object: group, figure, value, unit,
reference, ref (the reference's value, measured in the same run) and an
optional note. The ratio is figure / reference. A row whose value is null
prints its note in place of the figures (a benchmark that could not run).
"""
import json
import sys


def number(value, unit):
    if value is None:
        return ""
    if abs(value) >= 100:
        text = f"{value:,.0f}"
    elif abs(value) >= 10:
        text = f"{value:.1f}"
    else:
        text = f"{value:.2f}"
    return f"{text} {unit}".strip()


def main(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line:
                rows.append(json.loads(line))
    table = [("figure", "value", "reference", "ref value", "ratio")]
    groups = []
    for row in rows:
        if row["group"] not in groups:
            groups.append(row["group"])
    out = []
    for group in groups:
        out.append((group,))
        for row in (r for r in rows if r["group"] == group):
            value, ref = row.get("value"), row.get("ref")
            unit = row.get("unit", "")
            if value is None:
                out.append(("  " + row["figure"], row.get("note", "n/a"), row.get("reference", ""), "", ""))
                continue
            ratio = f"{value / ref:.3f}" if isinstance(ref, (int, float)) and ref else "-"
            out.append(("  " + row["figure"], number(value, unit), row.get("reference", "-"),
                        number(ref, row.get("ref_unit", unit)), ratio))
    widths = [max(len(r[i]) for r in table + [r for r in out if len(r) > 1]) for i in range(5)]
    def fmt(r):
        return "  ".join([r[0].ljust(widths[0]), r[1].rjust(widths[1]), r[2].ljust(widths[2]),
                          r[3].rjust(widths[3]), r[4].rjust(widths[4])]).rstrip()
    print(fmt(table[0]))
    print("-" * len(fmt(table[0])))
    for r in out:
        print(r[0] if len(r) == 1 else fmt(r))
    print("ratio = value / reference; both measured in this run.")


if __name__ == "__main__":
    main(sys.argv[1])
