#!/usr/bin/python3
"""Writes a large DXF drawing for the canvas benchmark: LINE, LWPOLYLINE and POLYLINE entities."""
import random
import sys

import ezdxf


def main(path, lines=300000, lwpolylines=50000, polylines=5000):
    rng = random.Random(42)
    doc = ezdxf.new("R2010")
    msp = doc.modelspace()
    size = 20000.0
    for _ in range(lines):
        x, y = rng.uniform(0, size), rng.uniform(0, size)
        msp.add_line((x, y), (x + rng.uniform(-60, 60), y + rng.uniform(-60, 60)))
    for _ in range(lwpolylines):
        x, y = rng.uniform(0, size), rng.uniform(0, size)
        msp.add_lwpolyline([(x + rng.uniform(-80, 80), y + rng.uniform(-80, 80)) for _ in range(6)])
    for _ in range(polylines):
        x, y = rng.uniform(0, size), rng.uniform(0, size)
        msp.add_polyline2d([(x + rng.uniform(-80, 80), y + rng.uniform(-80, 80)) for _ in range(8)])
    doc.saveas(path)


if __name__ == "__main__":
    main(sys.argv[1])
