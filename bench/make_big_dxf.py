#!/usr/bin/python3
"""Writes a large DXF drawing for the canvas benchmark: LINE, LWPOLYLINE (some bulged) and
POLYLINE entities, arcs, circles, ellipses, splines, and block references (nested, rotated,
mirrored, in arrays) on several layers - about 70 MB."""
import math
import random
import sys

import ezdxf


def blocks(doc):
    chair = doc.blocks.new("chair")
    for i in range(4):
        chair.add_line((i * 10, 0), (i * 10, 40))
    chair.add_lwpolyline([(0, 0), (40, 0), (40, 40), (0, 40)], close=True)
    chair.add_arc((20, 40), 20, 0, 180)
    table = doc.blocks.new("table")
    table.add_lwpolyline([(0, 0, 0.4), (120, 0, 0), (120, 80, 0.4), (0, 80, 0)], format="xyb",
                         close=True)
    for x, y in ((10, 10), (110, 10), (110, 70), (10, 70)):
        table.add_circle((x, y), 4)
    door = doc.blocks.new("door")
    door.add_line((0, 0), (90, 0))
    door.add_arc((0, 0), 90, 0, 90)
    desk = doc.blocks.new("desk")
    desk.add_blockref("table", (0, 0))
    desk.add_blockref("chair", (40, -50))
    desk.add_blockref("chair", (80, 130), dxfattribs={"rotation": 180})


def main(path, lines=240000, lwpolylines=40000, polylines=5000):
    rng = random.Random(42)
    doc = ezdxf.new("R2010")
    doc.header["$INSUNITS"] = 4
    for name in ("walls", "furniture", "doors", "curves"):
        doc.layers.add(name)
    blocks(doc)
    msp = doc.modelspace()
    size = 20000.0
    for _ in range(lines):
        x, y = rng.uniform(0, size), rng.uniform(0, size)
        msp.add_line((x, y), (x + rng.uniform(-60, 60), y + rng.uniform(-60, 60)),
                     dxfattribs={"layer": "walls"})
    for i in range(lwpolylines):
        x, y = rng.uniform(0, size), rng.uniform(0, size)
        bulge = 0.3 if i % 8 == 0 else 0.0
        msp.add_lwpolyline([(x + rng.uniform(-80, 80), y + rng.uniform(-80, 80), bulge)
                            for _ in range(6)], format="xyb")
    for _ in range(polylines):
        x, y = rng.uniform(0, size), rng.uniform(0, size)
        msp.add_polyline2d([(x + rng.uniform(-80, 80), y + rng.uniform(-80, 80)) for _ in range(8)])
    for _ in range(15000):
        x, y = rng.uniform(0, size), rng.uniform(0, size)
        msp.add_arc((x, y), rng.uniform(5, 60), rng.uniform(0, 360), rng.uniform(0, 360),
                    dxfattribs={"layer": "curves"})
    for _ in range(5000):
        msp.add_circle((rng.uniform(0, size), rng.uniform(0, size)), rng.uniform(2, 40),
                       dxfattribs={"layer": "curves"})
    for _ in range(2000):
        msp.add_ellipse((rng.uniform(0, size), rng.uniform(0, size)), major_axis=(30, 10),
                        ratio=0.5, dxfattribs={"layer": "curves"})
    for _ in range(1000):
        x, y = rng.uniform(0, size), rng.uniform(0, size)
        msp.add_open_spline([(x + 20 * k, y + rng.uniform(-30, 30)) for k in range(6)],
                            dxfattribs={"layer": "curves"})
    for i in range(12000):
        x, y = rng.uniform(0, size), rng.uniform(0, size)
        name = ("chair", "table", "door", "desk")[i % 4]
        sx = -1 if i % 5 == 0 else 1
        msp.add_blockref(name, (x, y), dxfattribs={"layer": "furniture" if name != "door" else
                                                   "doors", "rotation": rng.uniform(0, 360),
                                                   "xscale": sx})
    for _ in range(300):
        msp.add_blockref("chair", (rng.uniform(0, size), rng.uniform(0, size)),
                         dxfattribs={"layer": "furniture", "column_count": 4, "row_count": 3,
                                     "column_spacing": 60, "row_spacing": 70})
    doc.saveas(path)


if __name__ == "__main__":
    main(sys.argv[1])
