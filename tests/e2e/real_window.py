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

import shutil

try:
    from Xlib import X, display, protocol
except ImportError:
    print("python3-xlib missing: skipped")
    sys.exit(77)


def start_xvfb():
    """An X server on a display number it picks itself, so parallel runs never collide."""
    proc = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24",
                             "-nolisten", "tcp"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    line = proc.stdout.readline().decode().strip()
    if not line.isdigit():
        proc.kill()
        raise RuntimeError("Xvfb did not start")
    return proc, f":{line}"


def find_window(d, prefix, timeout=60.0):
    # Patient: a sanitizer build started beside a full parallel test run can take long to map.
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


def screenshot(disp):
    """The whole screen as (width, height, rgb bytes), through xwd and ImageMagick."""
    xwd = subprocess.run(["xwd", "-root", "-silent", "-display", disp], check=True,
                         capture_output=True).stdout
    width, height = struct.unpack(">II", xwd[16:24])
    rgb = subprocess.run(["convert", "xwd:-", "-depth", "8", "rgb:-"], input=xwd, check=True,
                         capture_output=True).stdout
    assert len(rgb) == width * height * 3, "unexpected screenshot size"
    return width, height, rgb


def pixel(shot, x, y):
    width, _, data = shot
    i = (y * width + x) * 3
    return tuple(data[i:i + 3])


def screenshot_stats(shot, rect):
    """Distinct colours, mean brightness and the most frequent colour inside rect (x, y, w, h)."""
    width, height, _ = shot
    colours = {}
    total = 0
    count = 0
    rx, ry, rw, rh = rect
    for y in range(max(ry, 0), min(ry + rh, height), 7):
        for x in range(max(rx, 0), min(rx + rw, width), 7):
            c = pixel(shot, x, y)
            colours[c] = colours.get(c, 0) + 1
            total += sum(c) / 3
            count += 1
    dominant = max(colours, key=colours.get) if colours else (0, 0, 0)
    return len(colours), total / max(count, 1), dominant


def main():
    exe, case = sys.argv[1], sys.argv[2]
    for tool in ("Xvfb", "xwd", "convert"):
        if not shutil.which(tool):
            print(f"{tool} missing: skipped")
            sys.exit(77)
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
        shot = screenshot(disp)
        wx, wy = -pos.x, -pos.y
        colours, brightness, dominant = screenshot_stats(shot, (wx, wy, geo.width, geo.height))
        chrome = pixel(shot, wx + geo.width - 4, wy + 4)  # toolbar background, right end
        assert colours > 20, f"screenshot looks blank ({colours} colours)"
        if case == "fresh":
            assert stored.get("theme") == "solar", stored
            assert stored.get("language") == "fr", stored
            assert dominant == (255, 255, 255), f"white home screen expected, got {dominant}"
            assert chrome == (0, 43, 54), f"solar window colour expected, got {chrome}"
        else:
            assert stored.get("theme") == "darkly", stored
            assert stored.get("language") == "fr", stored
            assert stored.get("keep_me") == 7, stored
            assert dominant == (0, 0, 0), f"black home screen expected, got {dominant}"
            assert chrome == (34, 34, 34), f"dark grey window colour expected, got {chrome}"
        request_close(d, w)
        rc = prog.wait(timeout=20)
        assert rc == 0, f"exit status {rc}"
        print(f"ok: {title!r}, {colours} colours, dominant {dominant}, chrome {chrome}")
    finally:
        if prog.poll() is None:
            prog.kill()
        xvfb.kill()


if __name__ == "__main__":
    main()
