#!/usr/bin/python3
"""Compares two folders of screenshots pixel by pixel: tools/compare_shots.py BEFORE AFTER.
Prints, for every picture in both, whether it is the same and else the box the differences lie in."""
import sys
from pathlib import Path

from PIL import Image, ImageChops

before, after = Path(sys.argv[1]), Path(sys.argv[2])
differing = 0
for a in sorted(before.glob("*.png")):
    b = after / a.name
    if not b.exists():
        print(f"{a.name}: missing in {after}")
        differing += 1
        continue
    ia, ib = Image.open(a).convert("RGB"), Image.open(b).convert("RGB")
    box = ImageChops.difference(ia, ib).getbbox() if ia.size == ib.size else "size"
    print(f"{a.name}: {'same' if box is None else f'differs in {box}'}")
    differing += box is not None
sys.exit(1 if differing else 0)
