#!/usr/bin/python3
"""Writes the DXF drawings of the reader tests (python3-ezdxf): run it in this folder.

entities.dxf: one layer per case, in millimetres -
  bulge      LWPOLYLINE (0,0) -bulge 1-> (100,0) -> (100,50), open
  arc        ARC centre (200,0), radius 30, 0..90 degrees
  arc_below  the same ARC seen from below (extrusion 0,0,-1) at OCS centre (200,100)
  circle     CIRCLE centre (300,0), radius 20
  ellipse    ELLIPSE centre (400,0), major axis (40,0), ratio 0.5
  spline     cubic SPLINE, control points (500,0) (520,40) (540,-40) (560,0), clamped
  closed     LWPOLYLINE square (0,200) (50,200) (50,250) (0,250), closed
  blocks     INSERT of "frame" at (1000,0), x scale -1, rotation 30; "frame" holds a LINE
             (0,0)-(0,5) and an INSERT of "door" at (5,0) rotated 90; "door" holds a LINE
             (0,0)-(10,0) and an ARC centre (0,0) radius 10, 0..90 degrees, both on layer 0
  array      MINSERT of "post" (LINE (0,0)-(2,0) on layer 0) at (0,1000), 3 columns 50
             apart, 2 rows 30 apart
  dims       a linear DIMENSION from (0,-50) to (100,-50), its line at y = -100
  frozen     a LINE on a frozen layer; off: a LINE on a layer that is off
  texts      TEXT "Nord" height 10 centred (middle) on (0,700); TEXT "%%d 20" height 10 at
             (100,700) rotated 90; MTEXT "{\fArial|b1;Salle}\Pde bain" height 5 at (200,700),
             attached by its middle centre
  texts_block  INSERT of "label" at (0,800), scale 2, rotation 90; "label" holds TEXT "A"
             height 2 at (1,0) on layer 0
self_insert.dxf: block "loop" holds an INSERT of itself; model space inserts it.
"""
import ezdxf


def entities(path):
    doc = ezdxf.new("R2010", setup=True)
    doc.header["$INSUNITS"] = 4
    msp = doc.modelspace()
    for name in ("bulge", "arc", "arc_below", "circle", "ellipse", "spline", "closed", "blocks",
                 "array", "dims", "frozen", "off", "texts", "texts_block"):
        doc.layers.add(name)
    doc.layers.get("frozen").freeze()
    doc.layers.get("off").off()
    msp.add_lwpolyline([(0, 0, 1), (100, 0, 0), (100, 50, 0)], format="xyb",
                       dxfattribs={"layer": "bulge"})
    msp.add_arc((200, 0), 30, 0, 90, dxfattribs={"layer": "arc"})
    msp.add_arc((200, 100), 30, 0, 90, dxfattribs={"layer": "arc_below", "extrusion": (0, 0, -1)})
    msp.add_circle((300, 0), 20, dxfattribs={"layer": "circle"})
    msp.add_ellipse((400, 0), major_axis=(40, 0), ratio=0.5, dxfattribs={"layer": "ellipse"})
    msp.add_open_spline([(500, 0), (520, 40), (540, -40), (560, 0)], degree=3,
                        dxfattribs={"layer": "spline"})
    msp.add_lwpolyline([(0, 200), (50, 200), (50, 250), (0, 250)], close=True,
                       dxfattribs={"layer": "closed"})
    door = doc.blocks.new("door")
    door.add_line((0, 0), (10, 0))
    door.add_arc((0, 0), 10, 0, 90)
    frame = doc.blocks.new("frame")
    frame.add_line((0, 0), (0, 5))
    frame.add_blockref("door", (5, 0), dxfattribs={"rotation": 90})
    msp.add_blockref("frame", (1000, 0), dxfattribs={"layer": "blocks", "xscale": -1,
                                                     "rotation": 30})
    post = doc.blocks.new("post")
    post.add_line((0, 0), (2, 0))
    msp.add_blockref("post", (0, 1000), dxfattribs={"layer": "array", "column_count": 3,
                                                    "column_spacing": 50, "row_count": 2,
                                                    "row_spacing": 30})
    msp.add_linear_dim(base=(0, -100), p1=(0, -50), p2=(100, -50),
                       dxfattribs={"layer": "dims"}).render()
    msp.add_line((0, 500), (10, 500), dxfattribs={"layer": "frozen"})
    msp.add_line((0, 600), (10, 600), dxfattribs={"layer": "off"})
    msp.add_text("Nord", dxfattribs={"layer": "texts", "height": 10}).set_pos(
        (0, 700), align="MIDDLE_CENTER")
    msp.add_text("%%d 20", dxfattribs={"layer": "texts", "height": 10, "rotation": 90,
                                       "insert": (100, 700)})
    msp.add_mtext("{\\fArial|b1;Salle}\\Pde bain",
                  dxfattribs={"layer": "texts", "char_height": 5, "insert": (200, 700),
                              "attachment_point": 5})
    label = doc.blocks.new("label")
    label.add_text("A", dxfattribs={"height": 2, "insert": (1, 0)})
    msp.add_blockref("label", (0, 800), dxfattribs={"layer": "texts_block", "xscale": 2,
                                                    "yscale": 2, "rotation": 90})
    doc.saveas(path)


def self_insert(path):
    doc = ezdxf.new("R2010")
    loop = doc.blocks.new("loop")
    loop.add_line((0, 0), (1, 1))
    loop.add_blockref("loop", (2, 0))
    doc.modelspace().add_blockref("loop", (0, 0))
    doc.saveas(path)


if __name__ == "__main__":
    entities("entities.dxf")
    self_insert("self_insert.dxf")
