#!/usr/bin/python3
"""Opens a workbook with openpyxl, or a CSV file with the csv module, and prints what a
spreadsheet program would read from it.

Usage: dump_spreadsheet.py BOOK.xlsx | TABLE.csv
Prints one JSON object: {"sheets": [{"name", "freeze", "filter", "rows"}]}, every workbook cell
as [type, value] with type "n" (number), "s" (text) or "" (empty); a CSV file gives one sheet
whose cells are its fields, as texts.
Exit status: 0, 1 when the file does not open, 77 without openpyxl.
"""
import csv
import json
import sys

try:
    import openpyxl
except ImportError:
    print("openpyxl is not installed", file=sys.stderr)
    sys.exit(77)


def cell(value):
    if value is None:
        return ["", None]
    if isinstance(value, bool):
        return ["b", value]
    if isinstance(value, (int, float)):
        return ["n", value]
    return ["s", str(value)]


def dump_csv(path):
    # newline="" lets the reader see quoted line breaks; utf-8-sig drops the byte-order mark.
    with open(path, encoding="utf-8-sig", newline="") as f:
        rows = list(csv.reader(f, delimiter=";"))
    json.dump({"sheets": [{"name": "csv", "freeze": None, "filter": None, "rows": rows}]},
              sys.stdout, ensure_ascii=False)
    return 0


def main():
    if sys.argv[1].endswith(".csv"):
        return dump_csv(sys.argv[1])
    try:
        book = openpyxl.load_workbook(sys.argv[1])
    except Exception as e:  # any failure to open is the finding
        print(f"cannot open {sys.argv[1]}: {e}", file=sys.stderr)
        return 1
    sheets = []
    for ws in book.worksheets:
        rows = [[cell(v) for v in row] for row in ws.iter_rows(values_only=True)]
        sheets.append({
            "name": ws.title,
            "freeze": ws.freeze_panes,
            "filter": ws.auto_filter.ref,
            "rows": rows,
        })
    json.dump({"sheets": sheets}, sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
