#!/usr/bin/env python3
"""Writes the demo world's PLG files: shapes placed on a plaza to show
shading (cosine-lit faces turned to the light by different amounts), depth
sorting (a row of pillars and shapes seen behind one another), the horizon
(the plaza ends well inside the sky and ground) and levels of detail (a
globe in three resolutions, for the M command).

Coordinates are world units: X right, Y up, Z forward; the ground is y = 0.
Every face is written counter-clockwise as seen from outside the shape.
Run it from anywhere; it writes next to itself."""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))

COSINE, METAL, GLASS, ABSOLUTE = 0x1000, 0x2000, 0x3000, 0x0000


def colour(surface, hue, brightness=0xFF):
    return surface | (hue << 8) | brightness


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


class Shape:
    def __init__(self, name):
        self.name = name
        self.verts = []
        self.polys = []  # (colour, [indices])

    def vertex(self, p):
        p = tuple(int(round(c)) for c in p)
        if p in self.verts:
            return self.verts.index(p)
        self.verts.append(p)
        return len(self.verts) - 1

    def face(self, col, points, outward):
        """Adds a face, turning its corner order so that the normal the
        program computes, -((p2 - p1) x (p3 - p2)), points along outward."""
        idx = [self.vertex(p) for p in points]
        pts = [self.verts[i] for i in idx]
        n = cross(sub(pts[1], pts[0]), sub(pts[2], pts[1]))
        if dot(n, outward) > 0:
            idx.reverse()
        self.polys.append((col, idx))

    def text(self):
        lines = ["%s %d %d" % (self.name, len(self.verts), len(self.polys))]
        lines += ["%d %d %d" % v for v in self.verts]
        lines += ["0x%04X %d %s" % (c, len(i), " ".join(str(k) for k in i)) for c, i in self.polys]
        return "\n".join(lines) + "\n"


def convex_faces(shape, col, faces):
    """faces: lists of points of a convex solid; outward = face centre minus
    the solid's centre."""
    allp = [p for f in faces for p in f]
    c = tuple(sum(p[k] for p in allp) / len(allp) for k in range(3))
    for f in faces:
        fc = tuple(sum(p[k] for p in f) / len(f) for k in range(3))
        cols = col(len(shape.polys)) if callable(col) else col
        shape.face(cols, f, sub(fc, c))


def box(name, col, x0, y0, z0, x1, y1, z1):
    s = Shape(name)
    v = lambda i, j, k: (x1 if i else x0, y1 if j else y0, z1 if k else z0)
    faces = [
        [v(0, 0, 0), v(1, 0, 0), v(1, 1, 0), v(0, 1, 0)],
        [v(0, 0, 1), v(1, 0, 1), v(1, 1, 1), v(0, 1, 1)],
        [v(0, 0, 0), v(0, 1, 0), v(0, 1, 1), v(0, 0, 1)],
        [v(1, 0, 0), v(1, 1, 0), v(1, 1, 1), v(1, 0, 1)],
        [v(0, 0, 0), v(1, 0, 0), v(1, 0, 1), v(0, 0, 1)],
        [v(0, 1, 0), v(1, 1, 0), v(1, 1, 1), v(0, 1, 1)],
    ]
    convex_faces(s, col, faces)
    return s


def pyramid(name, col, cx, cz, half, height):
    s = Shape(name)
    b = [(cx - half, 0, cz - half), (cx + half, 0, cz - half), (cx + half, 0, cz + half), (cx - half, 0, cz + half)]
    top = (cx, height, cz)
    faces = [b] + [[b[i], b[(i + 1) % 4], top] for i in range(4)]
    convex_faces(s, col, faces)
    return s


def octahedron(name, col, cx, cy, cz, r):
    s = Shape(name)
    pts = [(cx + r, cy, cz), (cx - r, cy, cz), (cx, cy + r, cz), (cx, cy - r, cz), (cx, cy, cz + r), (cx, cy, cz - r)]
    faces = []
    for xi in (0, 1):
        for yi in (2, 3):
            for zi in (4, 5):
                faces.append([pts[xi], pts[yi], pts[zi]])
    convex_faces(s, col, faces)
    return s


def globe(name, col, cx, cy, cz, r, slices, stacks):
    s = Shape(name)
    rings = []
    for j in range(1, stacks):
        a = math.pi * j / stacks
        rings.append([(cx + r * math.sin(a) * math.cos(2 * math.pi * i / slices),
                       cy + r * math.cos(a),
                       cz + r * math.sin(a) * math.sin(2 * math.pi * i / slices)) for i in range(slices)])
    top, bottom = (cx, cy + r, cz), (cx, cy - r, cz)
    faces = []
    for i in range(slices):
        k = (i + 1) % slices
        faces.append([top, rings[0][i], rings[0][k]])
        for j in range(len(rings) - 1):
            faces.append([rings[j][i], rings[j + 1][i], rings[j + 1][k], rings[j][k]])
        faces.append([bottom, rings[-1][k], rings[-1][i]])
    convex_faces(s, lambda n: col, faces)
    return s


def plaza():
    """Square tiles of 800 in two greys; every shape stands inside one tile."""
    tiles = []
    for i in range(7):
        for j in range(10):
            x0, z0 = -2800 + 800 * i, -800 + 800 * j
            s = Shape("tile%d_%d" % (i, j))
            grey = 7 if (i + j) % 2 else 10
            s.face(colour(ABSOLUTE, 0, grey), [(x0, 0, z0), (x0 + 800, 0, z0), (x0 + 800, 0, z0 + 800), (x0, 0, z0 + 800)],
                   (0, 1, 0))
            tiles.append(s)
    return tiles


def write(name, shapes, header):
    with open(os.path.join(HERE, name), "w") as f:
        f.write(header)
        for sh in shapes:
            f.write(sh.text())


def main():
    write("plaza.plg", plaza(),
          "# The demo plaza: tiles in two greys on the ground under the shapes.\n")
    write("shapes.plg", [
        box("cube", colour(COSINE, 4), -250, 0, 1650, 250, 500, 2150),
        pyramid("pyramid", colour(COSINE, 3), -1600, 3600, 350, 800),
        box("tower", colour(COSINE, 6), 1450, 0, 3300, 1750, 900, 3600),
        octahedron("metal", colour(METAL, 9, 0xC0), -700, 450, 1200, 300),
        box("glass", colour(GLASS, 12, 0xC0), 500, 0, 1100, 900, 300, 1500),
    ], "# Demo shapes on the plaza: cosine-lit, metal and glass surfaces.\n")
    pillars = [box("pillar%d" % i, colour(COSINE, 2 + 3 * i), -700 + 450 * i, 0, 4800 + 400 * i,
                   -500 + 450 * i, 900, 5000 + 400 * i) for i in range(4)]
    write("pillars.plg", pillars,
          "# A row of pillars, each partly behind the one before it.\n")
    write("lod.plg", [
        globe("globe_60", colour(COSINE, 10), 1600, 350, 2000, 300, 16, 10),
        globe("globe_20", colour(COSINE, 11), 1600, 350, 2000, 300, 8, 5),
        octahedron("globe_0", colour(COSINE, 13), 1600, 350, 2000, 300),
    ], "#MULTI\n# A globe in three resolutions: load it with the M command.\n")


if __name__ == "__main__":
    main()
