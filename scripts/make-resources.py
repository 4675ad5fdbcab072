#!/usr/bin/env python3
"""Draws the program's images and synthesises its sound into resources/.

Standard library only, so that the files can be remade anywhere: shapes are point tests,
rasterised with 4x4 supersampling for smooth edges, and written as RGBA PNGs through zlib.
Run from anywhere: python3 scripts/make-resources.py
"""

import math
import os
import struct
import sys
import wave
import zlib

RESOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
SUBSAMPLES = 4


# --- shapes: each answers whether a point (in pixels, y down) lies inside ---------------------

def rect(x0, y0, x1, y1, r=0.0):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        if r <= 0:
            return True
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_outer, r_inner):
    return lambda x, y: r_inner * r_inner <= (x - cx) ** 2 + (y - cy) ** 2 <= r_outer * r_outer


def segment(ax, ay, bx, by, width):
    """A stroke from a to b with round ends."""
    half = width / 2.0
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= half * half
    return inside


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def ellipse(cx, cy, rx, ry, angle=0.0):
    """An ellipse with radii rx and ry, turned by angle (radians) about its centre."""
    c, s = math.cos(angle), math.sin(angle)

    def inside(x, y):
        dx, dy = x - cx, y - cy
        u, v = dx * c + dy * s, -dx * s + dy * c
        return (u / rx) ** 2 + (v / ry) ** 2 <= 1.0
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)


def intersect(a, b):
    return lambda x, y: a(x, y) and b(x, y)


# --- canvas -------------------------------------------------------------------------------------

def colour(hex_rgb, alpha=1.0):
    value = int(hex_rgb.lstrip("#"), 16)
    return ((value >> 16) / 255.0, ((value >> 8) & 255) / 255.0, (value & 255) / 255.0, alpha)


class Canvas:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = [[(0.0, 0.0, 0.0, 0.0)] * width for _ in range(height)]

    def paint(self, shape, rgba, bounds=None):
        """Composites rgba over the canvas where shape covers it, weighted by its coverage."""
        r, g, b, a = rgba
        step = 1.0 / SUBSAMPLES
        x_from, y_from, x_to, y_to = bounds or (0, 0, self.width, self.height)
        for py in range(max(0, y_from), min(self.height, y_to)):
            row = self.pixels[py]
            for px in range(max(0, x_from), min(self.width, x_to)):
                hits = 0
                for sy in range(SUBSAMPLES):
                    for sx in range(SUBSAMPLES):
                        if shape(px + (sx + 0.5) * step, py + (sy + 0.5) * step):
                            hits += 1
                if not hits:
                    continue
                sa = a * hits / (SUBSAMPLES * SUBSAMPLES)
                dr, dg, db, da = row[px]
                out_a = sa + da * (1 - sa)
                if out_a <= 0:
                    continue
                mix = lambda s, d: (s * sa + d * da * (1 - sa)) / out_a
                row[px] = (mix(r, dr), mix(g, dg), mix(b, db), out_a)

    def png(self):
        raw = bytearray()
        for row in self.pixels:
            raw.append(0)  # filter: none
            for r, g, b, a in row:
                raw += bytes(int(round(max(0.0, min(1.0, c)) * 255)) for c in (r, g, b, a))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
                + chunk(b"IEND", b""))


def outlined(canvas, shape_of, line, fill, width=1.0):
    """shape_of(grow) answers the shape enlarged by grow pixels; paints an outline then the inside."""
    canvas.paint(shape_of(0.0), line)
    canvas.paint(shape_of(-width), fill)


# --- small building blocks ----------------------------------------------------------------------

INK = colour("#3c3c3c")
FOLDER_LINE = colour("#a0771a")
FOLDER_FILL = colour("#f6cf5b")
FOLDER_BACK = colour("#e2b441")
PAGE_LINE = colour("#6e6e6e")
PAGE_FILL = colour("#ffffff")
TEXT_LINE = colour("#a3a3a3")
GREEN = colour("#2f9e44")
RED = colour("#d64545")
GOLD_LINE = colour("#8c6a12")
GOLD_FILL = colour("#f0c23a")
STEEL = colour("#8a8f98")
BLUE_LINE = colour("#1f4e8c")
BLUE_FILL = colour("#4a86d4")
WHITE = colour("#ffffff")


def draw_folder(c, x, y, w, h, line_width):
    """A folder with a tab, in the box (x, y, w, h)."""
    tab_w, tab_h = w * 0.42, h * 0.18
    r = max(1.0, w * 0.08)

    def back(grow):
        return union(rect(x - grow, y - grow, x + tab_w + grow, y + tab_h * 2 + grow, r),
                     rect(x - grow, y + tab_h - grow, x + w + grow, y + h + grow, r))

    def front(grow):
        return rect(x - grow, y + tab_h * 1.9 - grow, x + w + grow, y + h + grow, r)

    c.paint(back(0), FOLDER_LINE)
    c.paint(back(-line_width), FOLDER_BACK)
    c.paint(front(0), FOLDER_LINE)
    c.paint(front(-line_width), FOLDER_FILL)


def draw_page(c, x, y, w, h, line_width, lines):
    """A sheet with a folded corner and lines of text."""
    fold = w * 0.32

    def sheet(grow):
        return polygon([(x - grow, y - grow), (x + w - fold + grow * 0.4, y - grow), (x + w + grow, y + fold - grow * 0.4),
                        (x + w + grow, y + h + grow), (x - grow, y + h + grow)])

    c.paint(sheet(0), PAGE_LINE)
    c.paint(sheet(-line_width), PAGE_FILL)
    c.paint(polygon([(x + w - fold, y), (x + w - fold, y + fold), (x + w, y + fold)]), PAGE_LINE)
    c.paint(polygon([(x + w - fold + line_width, y + line_width * 2), (x + w - fold + line_width, y + fold - line_width),
                     (x + w - line_width * 2, y + fold - line_width)]), colour("#e6e6e6"))
    gap = (h - fold - line_width * 2) / (lines + 1)
    for i in range(lines):
        ly = y + fold + gap * (i + 0.6)
        right = x + w - line_width * 2.5 - (w * 0.25 if i == lines - 1 else 0)
        c.paint(segment(x + line_width * 2.5, ly, right, ly, max(1.0, line_width)), TEXT_LINE)


def draw_plus_badge(c, cx, cy, r):
    c.paint(circle(cx, cy, r + 1), WHITE)
    c.paint(circle(cx, cy, r), GREEN)
    arm = r * 0.55
    c.paint(union(segment(cx - arm, cy, cx + arm, cy, r * 0.38), segment(cx, cy - arm, cx, cy + arm, r * 0.38)), WHITE)


def draw_padlock(c, locked):
    body = (6.0, 14.0, 26.0, 29.0)
    shackle_cx = 16.0 if locked else 23.5
    shackle_top = 4.0 if locked else 1.5
    shackle_bottom = 15.0 if locked else 10.5
    outer, inner = 7.0, 4.0
    arch = intersect(ring(shackle_cx, shackle_top + outer, outer, inner),
                     lambda x, y: y <= shackle_top + outer)
    legs = union(rect(shackle_cx - outer, shackle_top + outer, shackle_cx - inner, shackle_bottom),
                 rect(shackle_cx + inner, shackle_top + outer, shackle_cx + outer, shackle_bottom if locked else 15.0))
    c.paint(union(arch, legs), STEEL)
    c.paint(rect(*body, 2.5), GOLD_LINE)
    c.paint(rect(body[0] + 1.2, body[1] + 1.2, body[2] - 1.2, body[3] - 1.2, 1.6), GOLD_FILL)
    c.paint(union(circle(16.0, 20.0, 2.2), polygon([(15.0, 20.5), (17.0, 20.5), (17.6, 25.0), (14.4, 25.0)])), GOLD_LINE)


# --- the images ---------------------------------------------------------------------------------

def image_folder():
    c = Canvas(16, 16)
    draw_folder(c, 1.0, 2.5, 14.0, 11.5, 1.0)
    return c


def image_entry():
    c = Canvas(16, 16)
    draw_page(c, 2.5, 1.0, 11.0, 14.0, 1.0, 3)
    return c


def image_sort(up):
    c = Canvas(9, 8)
    tip, base = (1.0, 7.0) if up else (7.0, 1.0)
    c.paint(polygon([(0.5, base), (4.5, tip), (8.5, base)]), INK)
    return c


def image_new_entry():
    c = Canvas(32, 32)
    draw_page(c, 5.0, 2.0, 19.0, 26.0, 1.5, 4)
    draw_plus_badge(c, 24.0, 24.0, 6.5)
    return c


def image_new_folder():
    c = Canvas(32, 32)
    draw_folder(c, 1.5, 4.0, 27.0, 22.0, 1.5)
    draw_plus_badge(c, 24.0, 24.0, 6.5)
    return c


def image_delete():
    """A bin with a lid."""
    c = Canvas(32, 32)
    line, fill = colour("#5b6068"), colour("#c9cdd3")

    def can(grow):
        return polygon([(7.0 - grow, 9.0 - grow), (25.0 + grow, 9.0 - grow), (23.0 + grow, 30.0 + grow),
                        (9.0 - grow, 30.0 + grow)])

    c.paint(can(0), line)
    c.paint(can(-1.5), fill)
    for x in (12.5, 16.0, 19.5):
        c.paint(segment(x, 13.0, x - (x - 16.0) * 0.12, 26.5, 1.6), line)
    c.paint(rect(4.0, 5.0, 28.0, 9.0, 1.5), line)
    c.paint(rect(12.0, 2.0, 20.0, 6.0, 1.5), line)
    c.paint(rect(13.5, 3.3, 18.5, 6.0, 0.5), WHITE)
    return c


def image_change_password():
    """A key."""
    c = Canvas(32, 32)
    bow = ring(10.0, 11.0, 7.5, 3.0)
    shaft = segment(15.0, 15.5, 28.0, 28.0, 4.0)
    teeth = union(segment(22.0, 22.5, 19.5, 25.5, 3.0), segment(25.5, 25.5, 23.0, 28.5, 3.0))
    c.paint(union(bow, shaft, teeth), GOLD_LINE)
    c.paint(ring(10.0, 11.0, 6.2, 4.3), GOLD_FILL)
    c.paint(segment(15.5, 16.0, 27.0, 27.0, 1.4), GOLD_FILL)
    return c


def image_save():
    """A disk with its label and shutter."""
    c = Canvas(32, 32)

    def disk(grow):
        return polygon([(3.0 - grow, 3.0 - grow), (25.0 + grow * 0.4, 3.0 - grow), (29.0 + grow, 7.0 - grow * 0.4),
                        (29.0 + grow, 29.0 + grow), (3.0 - grow, 29.0 + grow)])

    c.paint(disk(0), BLUE_LINE)
    c.paint(disk(-1.5), BLUE_FILL)
    c.paint(rect(8.0, 3.0, 22.0, 12.0, 1.0), colour("#d7dde5"))
    c.paint(rect(17.0, 4.5, 20.0, 10.5), BLUE_LINE)
    c.paint(rect(7.0, 16.5, 25.0, 29.0, 1.5), WHITE)
    for y in (20.5, 24.5):
        c.paint(segment(10.0, y, 22.0, y, 1.3), TEXT_LINE)
    return c


def image_lock(locked):
    c = Canvas(32, 32)
    draw_padlock(c, locked)
    return c


def image_link_cursor():
    """A pointing hand whose fingertip is the hot spot (7, 1)."""
    c = Canvas(16, 16)

    def hand(grow):
        finger = segment(7.5, 2.6, 7.5, 9.0, 3.0 + grow * 2)
        knuckles = union(segment(10.0, 7.8, 10.0, 9.5, 2.6 + grow * 2), segment(12.3, 8.4, 12.3, 10.0, 2.4 + grow * 2))
        thumb = segment(4.2, 9.2, 6.3, 11.8, 2.4 + grow * 2)
        palm = rect(6.0 - grow, 8.0 - grow, 13.5 + grow, 14.5 + grow, 2.0 + max(grow, 0))
        return union(finger, knuckles, thumb, palm)

    c.paint(hand(1.0), colour("#000000"))
    c.paint(hand(0.0), WHITE)
    return c


SEARCH_HEIGHT = 21
SEARCH_RADIUS = 10.0
SEARCH_LINE = colour("#8e8e93")


def search_field_piece(width, centre_x):
    """One piece of the rounded search field: centre_x places the end's half circle, None is the middle."""
    c = Canvas(width, SEARCH_HEIGHT)
    mid_y = SEARCH_HEIGHT / 2.0
    top, bottom = mid_y - SEARCH_RADIUS, mid_y + SEARCH_RADIUS

    def body(grow):
        if centre_x is None:
            return rect(-1.0, top - grow, width + 1.0, bottom + grow)
        if centre_x <= 0:
            straight = rect(-1.0, top - grow, centre_x, bottom + grow)
        else:
            straight = rect(centre_x, top - grow, width + 1.0, bottom + grow)
        return union(circle(centre_x, mid_y, SEARCH_RADIUS + grow), straight)

    c.paint(body(0), SEARCH_LINE)
    c.paint(body(-1.0), WHITE)
    return c


def image_stop_search():
    c = Canvas(14, 14)
    c.paint(circle(7.0, 7.0, 6.5), colour("#9a9aa0"))
    arm = 2.6
    c.paint(union(segment(7 - arm, 7 - arm, 7 + arm, 7 + arm, 1.6), segment(7 - arm, 7 + arm, 7 + arm, 7 - arm, 1.6)), WHITE)
    return c


def image_application_icon(size):
    """The program's face: a cream page of notes, a quill across it and a marigold in the corner.
    Drawn on a 256-unit grid; below 32 pixels the page keeps only the flower, which stays legible."""
    c = Canvas(size, size)
    k = size / 256.0
    detailed = size >= 32

    def box(cx, cy, r):
        return (int((cx - r) * k) - 1, int((cy - r) * k) - 1, int((cx + r) * k) + 2, int((cy + r) * k) + 2)

    def page(grow):
        return rect((40 - grow) * k, (16 - grow) * k, (204 + grow) * k, (236 + grow) * k, (18 + grow) * k)

    c.paint(page(0), colour("#7a6a4f"))
    c.paint(page(-max(6.0, 1.0 / k)), colour("#fffaf0"))
    if detailed:
        for i, y in enumerate((62, 92, 122, 152)):
            right = 180 if i < 3 else 120
            c.paint(segment(70 * k, y * k, right * k, y * k, 9 * k), colour("#d3c8b4"), box(125, y, 60))

        # The quill: a vane about its shaft, from the nib at the bottom left to the tip at the top.
        bx, by, tx, ty = 58.0, 214.0, 156.0, 30.0
        dx, dy = tx - bx, ty - by
        length = math.hypot(dx, dy)
        nx, ny = -dy / length, dx / length
        profile = [(0.2, 0.0), (0.3, 14.0), (0.5, 24.0), (0.7, 24.0), (0.86, 16.0), (1.0, 0.0)]
        left = [((bx + dx * t + nx * w) * k, (by + dy * t + ny * w) * k) for t, w in profile]
        right = [((bx + dx * t - nx * w * 0.75) * k, (by + dy * t - ny * w * 0.75) * k) for t, w in reversed(profile)]
        c.paint(polygon(left + right), colour("#2b4f86"))
        inner = [(t, max(0.0, w - 5.0)) for t, w in profile]
        left = [((bx + dx * t + nx * w) * k, (by + dy * t + ny * w) * k) for t, w in inner]
        right = [((bx + dx * t - nx * w * 0.75) * k, (by + dy * t - ny * w * 0.75) * k) for t, w in reversed(inner)]
        c.paint(polygon(left + right), colour("#4a86d4"))
        c.paint(segment(bx * k, by * k, (bx + dx * 0.25) * k, (by + dy * 0.25) * k, 6 * k), colour("#5d5140"))
        c.paint(segment((bx + dx * 0.25) * k, (by + dy * 0.25) * k, (bx + dx * 0.97) * k, (by + dy * 0.97) * k, 4 * k),
                colour("#eef2f8"))
        c.paint(polygon([((bx - nx * 5) * k, (by - ny * 5) * k), ((bx + nx * 5) * k, (by + ny * 5) * k),
                         ((bx - dx * 0.09) * k, (by - dy * 0.09) * k)]), INK)

    # The marigold: two rings of petals round a dark heart.
    fx, fy = (166.0, 180.0) if detailed else (128.0, 128.0)
    scale = 1.0 if detailed else 1.9
    for i in range(12):
        a = i * math.pi / 6
        px, py = fx + math.cos(a) * 29 * scale, fy + math.sin(a) * 29 * scale
        c.paint(ellipse(px * k, py * k, 21 * scale * k, 11.5 * scale * k, a), colour("#b85a06"), box(px, py, 22 * scale))
        c.paint(ellipse(px * k, py * k, (21 * scale - 3) * k, (11.5 * scale - 3) * k, a), colour("#ef8a17"),
                box(px, py, 22 * scale))
    for i in range(12):
        a = i * math.pi / 6 + math.pi / 12
        px, py = fx + math.cos(a) * 15 * scale, fy + math.sin(a) * 15 * scale
        c.paint(ellipse(px * k, py * k, 14 * scale * k, 8 * scale * k, a), colour("#fbb829"), box(px, py, 15 * scale))
    c.paint(circle(fx * k, fy * k, 11 * scale * k), colour("#8d4a12"), box(fx, fy, 12 * scale))
    return c


# The sizes of the hicolor theme the desktop looks the program's icon up in.
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
PACKAGING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "packaging")


IMAGES = {
    "Folder": image_folder,
    "Entry": image_entry,
    "sort-up": lambda: image_sort(True),
    "sort-down": lambda: image_sort(False),
    "NewEntryToolbarItem": image_new_entry,
    "NewFolderToolbarItem": image_new_folder,
    "DeleteToolbarItem": image_delete,
    "ChangePasswordToolbarItem": image_change_password,
    "SaveToolbarItem": image_save,
    "LockToolbarItem": lambda: image_lock(False),
    "LockedToolbarItem": lambda: image_lock(True),
    "LinkCursor": image_link_cursor,
    # The search view draws the left cap at x 0, the middle stretched from x 9 and the right cap at
    # w - 10, so the caps' half circles meet the middle's straight edges there.
    "LeftSearchCap": lambda: search_field_piece(9, SEARCH_RADIUS + 0.5),
    "MiddleSearch": lambda: search_field_piece(32, None),
    "RightSearchCap": lambda: search_field_piece(10, -0.5),
    "StopSearch": image_stop_search,
    # The icon inside the program: its windows' icon and the about box.
    "QuillMarigold": lambda: image_application_icon(256),
}


# --- the sound ----------------------------------------------------------------------------------

def write_nah(path):
    """A low two-tone "uh-uh": a falling pair of soft, slightly buzzy notes, about 0.3 s."""
    rate = 22050
    notes = [(196.0, 0.12), (0.0, 0.04), (147.0, 0.15)]
    samples = []
    for frequency, seconds in notes:
        count = int(rate * seconds)
        for i in range(count):
            if frequency == 0.0:
                samples.append(0.0)
                continue
            t = i / rate
            # Short attack and release so that the notes start and stop without clicks.
            envelope = min(1.0, t / 0.01, (seconds - t) / 0.03)
            tone = (math.sin(2 * math.pi * frequency * t) + 0.45 * math.sin(4 * math.pi * frequency * t)
                    + 0.2 * math.sin(6 * math.pi * frequency * t))
            samples.append(0.42 * envelope * tone / 1.65)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(b"".join(struct.pack("<h", int(round(s * 32767))) for s in samples))


def main():
    os.makedirs(RESOURCES, exist_ok=True)
    for name, draw in IMAGES.items():
        with open(os.path.join(RESOURCES, name + ".png"), "wb") as out:
            out.write(draw().png())
    for size in ICON_SIZES:
        folder = os.path.join(PACKAGING, "icons", "hicolor", "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "quillmarigold.png"), "wb") as out:
            out.write(image_application_icon(size).png())
    write_nah(os.path.join(RESOURCES, "nah.wav"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
