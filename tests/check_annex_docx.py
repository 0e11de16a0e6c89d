#!/usr/bin/python3
"""Opens a Word annex with python-docx and compares it with the expectations in a JSON file.

Usage: check_annex_docx.py ANNEX.docx EXPECTED.json
Exit status: 0 when it matches, 1 with the differences on stderr, 77 without python-docx.
"""
import json
import sys

try:
    import docx
    from docx.shared import Cm
except ImportError:
    print("python-docx is not installed", file=sys.stderr)
    sys.exit(77)

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"


def main():
    document = docx.Document(sys.argv[1])
    with open(sys.argv[2], encoding="utf-8") as f:
        expected = json.load(f)
    problems = []

    def check(what, actual, wanted):
        if actual != wanted:
            problems.append(f"{what}: {actual!r} != {wanted!r}")

    headings = [(p.style.name, p.text) for p in document.paragraphs
                if p.style.name in ("Title", "Heading 1", "Heading 2")]
    check("headings", headings, [tuple(h) for h in expected["headings"]])

    shapes = document.inline_shapes
    check("picture count", len(shapes), expected["pictures"])
    for i, shape in enumerate(shapes):
        check(f"picture {i} width", shape.width, Cm(17))
        h = expected["picture_heights_emu"][i]
        check(f"picture {i} height", shape.height, h)

    check("table count", len(document.tables), 1)
    table = document.tables[0]
    rows = [[c.text for c in r.cells] for r in table.rows]
    check("header", rows[0], expected["header"])
    check("rows", rows[1:], expected["rows"])

    widths = [round(w / 360000, 2) for w in (c.width for c in table.rows[0].cells)]
    check("column widths (cm)", widths, [3.2, 3.5, 1.2, 1.5, 1.5, 1.8, 1.8, 2.2, 2.2])
    check("table alignment", table.alignment, 1)  # centred

    def borders(cell):
        b = cell._tc.tcPr.find(W + "tcBorders")
        if b is None:
            return {}
        return {e.tag[len(W):]: (e.get(W + "val"), e.get(W + "sz"), e.get(W + "color"))
                for e in b}

    for cell in table.rows[0].cells:
        check("header borders", borders(cell),
              {"top": ("single", "4", "176332"), "bottom": ("single", "4", "176332")})
        shd = cell._tc.tcPr.find(W + "shd")
        check("header fill", None if shd is None else shd.get(W + "fill"), "176332")
        run = cell.paragraphs[0].runs[0]
        check("header bold", run.bold, True)
        check("header colour", str(run.font.color.rgb), "FFFFFF")
    for r, row in zip(rows[1:], table.rows[1:]):
        child = r[0].startswith(("├ ", "└ "))
        want = ("dashed", "4", "B7B7B7") if child else ("single", "6", "176332")
        for cell in row.cells:
            check(f"row {r[0]!r} borders", borders(cell), {"top": want})
    for row in table.rows:
        for cell in row.cells:
            pf = cell.paragraphs[0].paragraph_format
            check("cell spacing", (pf.space_before, pf.space_after, pf.line_spacing), (0, 0, 1.0))

    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
