#!/usr/bin/python3
"""Starts the real program in an X server of its own and checks it from outside.

Usage: real_window.py PATH_TO_VELTRAC CASE
Cases: fresh (title, settings written, close with status 0, screenshot not blank),
       darkly (settings holding only the dark theme start dark in French and keep the key).
"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import time

from Xlib import X, display, protocol


def start_xvfb():
    for num in range(90, 140):
        lock = f"/tmp/.X{num}-lock"
        if os.path.exists(lock):
            continue
        proc = subprocess.Popen(["Xvfb", f":{num}", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{num}"):
                return proc, f":{num}"
            time.sleep(0.05)
        proc.kill()
    raise RuntimeError("no free X display")


def find_window(d, prefix, timeout=20.0):
    end = time.time() + timeout
    while time.time() < end:
        found = []

        def walk(w):
            try:
                name = w.get_wm_name()
                if isinstance(name, bytes):
                    name = name.decode("utf-8", "replace")
                if not name:
                    prop = w.get_full_property(d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING"))
                    name = prop.value.decode("utf-8") if prop else None
                attrs = w.get_attributes()
                if name and name.startswith(prefix) and attrs.map_state == X.IsViewable:
                    found.append((w, name))
                for c in w.query_tree().children:
                    walk(c)
            except Exception:
                pass

        walk(d.screen().root)
        if found:
            return found[0]
        time.sleep(0.2)
    raise AssertionError(f"no window titled {prefix!r}")


def window_title(d, w):
    prop = w.get_full_property(d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING"))
    if prop:
        return prop.value.decode("utf-8")
    name = w.get_wm_name()
    return name.decode("utf-8") if isinstance(name, bytes) else name


def request_close(d, w):
    wm_protocols = d.intern_atom("WM_PROTOCOLS")
    wm_delete = d.intern_atom("WM_DELETE_WINDOW")
    ev = protocol.event.ClientMessage(window=w, client_type=wm_protocols,
                                      data=(32, [wm_delete, X.CurrentTime, 0, 0, 0]))
    w.send_event(ev)
    d.flush()


def screenshot_stats(disp, rect):
    """Distinct colours and mean brightness inside rect (x, y, w, h) of the screen, via xwd."""
    raw = subprocess.run(["xwd", "-root", "-silent", "-display", disp], check=True,
                         capture_output=True).stdout
    header_size = struct.unpack(">I", raw[0:4])[0]
    ncolors = struct.unpack(">I", raw[76:80])[0]
    width, height = struct.unpack(">II", raw[16:24])
    bpl = struct.unpack(">I", raw[48:52])[0]
    data = raw[header_size + ncolors * 12:]
    colours = {}
    total = 0
    count = 0
    rx, ry, rw, rh = rect
    for y in range(max(ry, 0), min(ry + rh, height), 7):
        row = data[y * bpl:(y + 1) * bpl]
        for x in range(max(rx, 0), min(rx + rw, width), 7):
            px = row[x * 4:x * 4 + 4]
            if len(px) < 4:
                continue
            b, g, r = px[0], px[1], px[2]
            colours[(r, g, b)] = colours.get((r, g, b), 0) + 1
            total += (r + g + b) / 3
            count += 1
    dominant = max(colours, key=colours.get) if colours else (0, 0, 0)
    return len(colours), total / max(count, 1), dominant


def main():
    exe, case = sys.argv[1], sys.argv[2]
    xvfb, disp = start_xvfb()
    appdata = tempfile.mkdtemp(prefix="veltrac_e2e_")
    settings = os.path.join(appdata, "Veltrac", "config.json")
    if case == "darkly":
        os.makedirs(os.path.dirname(settings))
        with open(settings, "w", encoding="utf-8") as f:
            json.dump({"theme": "darkly", "keep_me": 7}, f)
    env = dict(os.environ, DISPLAY=disp, APPDATA=appdata, QT_QPA_PLATFORM="xcb")
    prog = subprocess.Popen([exe], env=env)
    try:
        d = display.Display(disp)
        w, title = find_window(d, "Veltrac")
        time.sleep(1.0)
        title = window_title(d, w)
        assert title.startswith("Veltrac v"), title
        assert title.endswith(" — Nouveau projet"), title
        with open(settings, encoding="utf-8") as f:
            stored = json.load(f)
        geo = w.get_geometry()
        pos = w.translate_coords(d.screen().root, 0, 0)
        colours, brightness, dominant = screenshot_stats(disp, (-pos.x, -pos.y, geo.width, geo.height))
        assert colours > 20, f"screenshot looks blank ({colours} colours)"
        if case == "fresh":
            assert stored.get("theme") == "solar", stored
            assert stored.get("language") == "fr", stored
            # the default theme is dark blue-green
            assert max(dominant) - min(dominant) > 20, f"solar colours expected, dominant {dominant}"
        else:
            assert stored.get("theme") == "darkly", stored
            assert stored.get("language") == "fr", stored
            assert stored.get("keep_me") == 7, stored
            assert brightness < 110, f"dark theme expected, mean brightness {brightness:.0f}"
            r, g, b = dominant
            assert max(r, g, b) < 80 and abs(r - b) < 12, f"dark grey expected, dominant {dominant}"
        request_close(d, w)
        rc = prog.wait(timeout=20)
        assert rc == 0, f"exit status {rc}"
        print(f"ok: {title!r}, {colours} colours, brightness {brightness:.0f}, dominant {dominant}")
    finally:
        if prog.poll() is None:
            prog.kill()
        xvfb.kill()


if __name__ == "__main__":
    main()
