#!/usr/bin/env python3
"""Writes the PLG files of the demo house and its furniture into parts/:
the walls of a house of three rooms beside the plaza (each wall piece lies
inside one room, so that every piece is filed into the room it bounds), the
robot figure's parts, a windmill with its rotor, a colour-cycling beacon, a
spinning top and a lift platform.

Coordinates are world units: X right, Y up, Z forward; the ground is y = 0.
Every face is written so that the normal the program computes,
-((p2 - p1) x (p3 - p2)), points out of the solid. Run it from anywhere; it
writes next to itself."""
import math
import os
import sys

# The solid-building helpers are shared with the plaza's generator (no
# bytecode cache is left beside it).
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "demo"))
from generate import COSINE, METAL, Shape, box, colour, convex_faces, sub  # noqa: E402

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "parts")

# The house: x from -7000 to -3000, z from -800 to 7200; rooms split at
# z = 2400 (hall | gallery) and z = 5000 (gallery | ramp room).
HOUSE_X0, HOUSE_X1 = -7000, -3000
HOUSE_Z0, HOUSE_Z1 = -800, 7200
ROOM_Z = (2400, 5000)
WALL = 100
WALL_HEIGHT = 1200


def solid(name, col, faces):
    """A convex solid from its faces; col may be a function of the face number."""
    s = Shape(name)
    convex_faces(s, col, faces)
    return s


def prism(name, col, sides, radius, y0, y1, cx=0, cz=0):
    """An upright prism of the given number of sides around (cx, cz)."""
    ring = [(cx + radius * math.cos(2 * math.pi * i / sides), cz + radius * math.sin(2 * math.pi * i / sides))
            for i in range(sides)]
    faces = [[(ring[i][0], y0, ring[i][1]), (ring[(i + 1) % sides][0], y0, ring[(i + 1) % sides][1]),
              (ring[(i + 1) % sides][0], y1, ring[(i + 1) % sides][1]), (ring[i][0], y1, ring[i][1])]
             for i in range(sides)]
    faces.append([(x, y1, z) for x, z in ring])
    faces.append([(x, y0, z) for x, z in reversed(ring)])
    return solid(name, col, faces)


def pyramid(name, col, half, y0, height):
    b = [(-half, y0, -half), (half, y0, -half), (half, y0, half), (-half, y0, half)]
    top = (0, y0 + height, 0)
    return solid(name, col, [b] + [[b[i], b[(i + 1) % 4], top] for i in range(4)])


def wall_runs(a0, a1, doors):
    """Pieces of a wall from a0 to a1 with the doorways (start, end) left out."""
    runs, at = [], a0
    for d0, d1 in doors:
        if d0 > at:
            runs.append((at, d0))
        at = d1
    if a1 > at:
        runs.append((at, a1))
    return runs


def house():
    stone, plaster, door_frame = colour(COSINE, 1, 0xC0), colour(COSINE, 7, 0xE0), colour(COSINE, 8)
    walls = []
    h = WALL_HEIGHT
    # Outer walls: west, south, north.
    for z0, z1 in ((HOUSE_Z0, ROOM_Z[0]), (ROOM_Z[0], ROOM_Z[1]), (ROOM_Z[1], HOUSE_Z1)):
        walls.append(box("west_wall", stone, HOUSE_X0, 0, z0, HOUSE_X0 + WALL, h, z1))
    walls.append(box("south_wall", stone, HOUSE_X0, 0, HOUSE_Z0, HOUSE_X1, h, HOUSE_Z0 + WALL))
    walls.append(box("north_wall", stone, HOUSE_X0, 0, HOUSE_Z1 - WALL, HOUSE_X1, h, HOUSE_Z1))
    # The east wall faces the plaza, with a door into the hall and one into
    # the gallery; each piece stays inside its room.
    rooms = ((HOUSE_Z0 + WALL, ROOM_Z[0]), (ROOM_Z[0], ROOM_Z[1]), (ROOM_Z[1], HOUSE_Z1 - WALL))
    doors = ((600, 1000), (4000, 4400))
    for z0, z1 in rooms:
        inside = [(max(d0, z0), min(d1, z1)) for d0, d1 in doors if d0 < z1 and d1 > z0]
        for a, b in wall_runs(z0, z1, inside):
            walls.append(box("east_wall", stone, HOUSE_X1 - WALL, 0, a, HOUSE_X1, h, b))
    # Inner walls between the rooms, each with a door in the middle; they lie
    # just on the far side of their splitting plane.
    for z in ROOM_Z:
        for a, b in wall_runs(HOUSE_X0 + WALL, HOUSE_X1 - WALL, ((-5200, -4800),)):
            walls.append(box("inner_wall", plaster, a, 0, z, b, h, z + WALL))
        walls.append(box("lintel", door_frame, -5200, 900, z, -4800, h, z + WALL))
    return walls


def robot():
    """Parts of the robot figure; each part's origin is its joint."""
    return {
        "robot_base.plg": [prism("base", colour(METAL, 9, 0xC0), 8, 250, 0, 200)],
        "robot_arm.plg": [box("arm", colour(COSINE, 3), -60, 0, -60, 60, 400, 60)],
        "robot_hand.plg": [box("palm", colour(COSINE, 5), -100, 0, -40, 100, 60, 40)],
        "robot_finger.plg": [box("finger", colour(COSINE, 5), -25, 0, -25, 25, 140, 25)],
    }


def windmill():
    tower = prism("tower", colour(COSINE, 6, 0xD0), 6, 220, 0, 1600)
    blade = colour(COSINE, 2, 0xF0)
    rotor = Shape("rotor")
    # Four flat blades in the rotor's XY plane around its hub at the origin,
    # each a thin box so that it shows from both sides.
    for k in range(4):
        a = math.pi / 2 * k
        ux, uy = math.cos(a), math.sin(a)
        vx, vy = -uy, ux
        p = lambda s, t, z: (s * ux + t * vx, s * uy + t * vy, z)
        faces = [
            [p(60, -70, -15), p(900, -70, -15), p(900, 70, -15), p(60, 70, -15)],
            [p(60, -70, 15), p(900, -70, 15), p(900, 70, 15), p(60, 70, 15)],
            [p(60, -70, -15), p(900, -70, -15), p(900, -70, 15), p(60, -70, 15)],
            [p(60, 70, -15), p(900, 70, -15), p(900, 70, 15), p(60, 70, 15)],
            [p(900, -70, -15), p(900, 70, -15), p(900, 70, 15), p(900, -70, 15)],
        ]
        centre = p(480, 0, 0)
        for f in faces:
            fc = tuple(sum(q[i] for q in f) / 4 for i in range(3))
            rotor.face(blade, f, sub(fc, centre))
    hub = box("hub", colour(METAL, 9, 0xA0), -80, -80, -60, 80, 80, 60)
    for c, idx in hub.polys:
        rotor.polys.append((c, [rotor.vertex(hub.verts[i]) for i in idx]))
    return tower, rotor


def main():
    os.makedirs(HERE, exist_ok=True)

    def write(name, solids, header):
        with open(os.path.join(HERE, name), "w") as f:
            f.write(header)
            for s in solids:
                f.write(s.text())

    write("house.plg", house(), "# The walls of the demo house, one object per wall piece.\n")
    for name, solids in robot().items():
        write(name, solids, "# A part of the robot figure; its origin is the joint.\n")
    tower, rotor = windmill()
    write("mill_tower.plg", [tower], "# The windmill's tower, standing on its origin.\n")
    write("mill_rotor.plg", [rotor], "# The windmill's rotor: four blades round the hub at the origin.\n")
    beacon_colours = [colour(COSINE, 1 + (i % 15)) for i in range(8)]
    write("beacon.plg", [prism("beacon", lambda i: beacon_colours[i % 8], 8, 150, 0, 900)],
          "# An eight-sided column; the spinner task cycles its face colours.\n")
    write("top.plg", [pyramid("top", lambda i: colour(COSINE, 10 + i % 3), 150, 0, 400)],
          "# A spinning top turned by the sculspin task.\n")
    write("lift.plg", [box("lift", colour(METAL, 4, 0xC0), -300, 0, -300, 300, 60, 300)],
          "# The lift platform that the demo script moves up and down.\n")


if __name__ == "__main__":
    main()
