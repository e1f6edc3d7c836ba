# The garage the menu shows the trucks in: assets/models/garage.glb.
#   python3 tools/models/garage.py [OUT_DIR]
# Nodes, each drawn with its own material by the menu scene:
#   Floor      the concrete floor with its painted marks
#   Turntable  the round platform the trucks stand on (top at y = 0.16) and its steel base
#   Shed       the walls (corrugated sheet over a concrete plinth), a roller door, the roof and its
#              beams, and the things of a workshop along the walls
#   Lights     what glows: roof lamps, the windows high in the walls, the heads of two lamp stands
# The menu's camera circles the platform about 9 m out, so nothing stands between 5 m and 10 m of
# the centre; the walls are 13 m out on every side and close the view all round.
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import glb  # noqa: E402
import shapes as S  # noqa: E402

CONCRETE = (0.5, 0.49, 0.47)
SEAM = (0.4, 0.39, 0.37)
STAIN = (0.33, 0.31, 0.29)
YELLOW = (0.95, 0.75, 0.1)
BLACK = (0.08, 0.08, 0.09)
PLATE = (0.62, 0.63, 0.66)
PLATE_DARK = (0.52, 0.53, 0.56)
STEEL = (0.3, 0.32, 0.35)
SHEET = (0.56, 0.61, 0.66)
PLINTH = (0.44, 0.43, 0.41)
ROOF = (0.24, 0.25, 0.27)
DOOR = (0.7, 0.7, 0.68)
WOOD = (0.55, 0.38, 0.2)
RED = (0.75, 0.12, 0.1)
BLUE = (0.15, 0.3, 0.65)
RUBBER = (0.12, 0.12, 0.13)
CARDBOARD = (0.66, 0.5, 0.3)
GLOW = (1.0, 1.0, 1.0)
SKYLIGHT = (0.78, 0.86, 0.95)

HALF = 13.0  # walls from the centre
HEIGHT = 6.5


def flat_ring(r0, r1, y, sides, color):
    quads = []
    for i in range(sides):
        a0, a1 = 2 * math.pi * i / sides, 2 * math.pi * (i + 1) / sides
        quads.append(((r0 * math.cos(a0), y, r0 * math.sin(a0)), (r0 * math.cos(a1), y, r0 * math.sin(a1)),
                      (r1 * math.cos(a1), y, r1 * math.sin(a1)), (r1 * math.cos(a0), y, r1 * math.sin(a0))))
    return S.quads(quads, color)


def floor():
    parts = [S.box((2 * HALF + 1, 0.1, 2 * HALF + 1), (0, -0.05, 0), CONCRETE)]
    # seams between the poured slabs, every 4 m
    for k in range(-3, 4):
        c = k * 4.0
        parts.append(S.box((2 * HALF, 0.004, 0.05), (0, 0.002, c), SEAM))
        parts.append(S.box((0.05, 0.004, 2 * HALF), (c, 0.002, 0), SEAM))
    # a yellow circle round the platform, and a bay marked in front of the door
    parts.append(flat_ring(5.0, 5.2, 0.005, 48, YELLOW))
    for x in (-3.2, 3.2):
        parts.append(S.box((0.15, 0.008, 7.0), (x, 0.004, 9.0), YELLOW))
    # oil stains where trucks stood
    for cx, cz, r in ((-8.5, -6.0, 0.9), (7.5, -8.0, 0.7), (-6.0, 8.5, 0.6), (9.0, 6.5, 1.0)):
        pts = [(cx + r * (1 + 0.25 * math.sin(3 * i)) * math.cos(i * math.pi / 5), cz + r * (1 + 0.25 * math.sin(3 * i)) *
                math.sin(i * math.pi / 5)) for i in range(10)]
        parts.append(S.triangles([((pts[0][0], 0.006, pts[0][1]), (pts[i + 1][0], 0.006, pts[i + 1][1]),
                                   (pts[i][0], 0.006, pts[i][1])) for i in range(1, 9)], STAIN))
    return S.merge(*parts)


def turntable():
    base = S.lathe([(0.0, 0.0), (4.72, 0.0), (4.72, 0.08), (4.6, 0.11), (0.0, 0.11)], 48, STEEL, smooth=False)
    top = S.lathe([(4.45, 0.1), (4.5, 0.13), (4.44, 0.16), (4.3, 0.16)], 48, PLATE, smooth=False)
    # the deck: sectors in two greys, so the platform reads as steel plates
    sectors = []
    for i in range(24):
        a0, a1 = 2 * math.pi * i / 24, 2 * math.pi * (i + 1) / 24
        color = PLATE if i % 2 == 0 else PLATE_DARK
        sectors.append(S.triangles([((0, 0.16, 0), (4.3 * math.cos(a1), 0.16, 4.3 * math.sin(a1)),
                                     (4.3 * math.cos(a0), 0.16, 4.3 * math.sin(a0)))], color))
    stripe = flat_ring(3.85, 3.95, 0.163, 48, YELLOW)
    hub = S.lathe([(0.0, 0.16), (0.45, 0.16), (0.4, 0.19), (0.0, 0.19)], 16, STEEL, smooth=False)
    return S.merge(base, top, stripe, hub, *sectors)


def wall(length, color):
    """A corrugated wall along x at z = -HALF, facing the centre: a plinth, sheet above it."""
    parts = [S.box((length, 1.0, 0.3), (0, 0.5, -HALF - 0.1), PLINTH)]
    quads = []
    ribs = int(length / 0.5)
    pts = []
    for i in range(ribs + 1):
        x = -length / 2 + i * 0.5
        pts += [(x, 0.0), (x + 0.12, 0.07), (x + 0.3, 0.07), (x + 0.42, 0.0)] if i < ribs else [(x, 0.0)]
    for (x0, d0), (x1, d1) in zip(pts, pts[1:]):
        z0, z1 = -HALF + d0, -HALF + d1
        quads.append(((x0, 1.0, z0), (x1, 1.0, z1), (x1, HEIGHT, z1), (x0, HEIGHT, z0)))
    parts.append(S.quads(quads, color))
    # a steel rail along the top of the plinth
    parts.append(S.box((length, 0.1, 0.12), (0, 1.0, -HALF + 0.1), STEEL))
    return S.merge(*parts)


def around(part, quarter_turns):
    return S.transformed(part, yaw_deg=90.0 * quarter_turns)


def tyre_stack(x, z, count):
    tyre = S.lathe([(0.25, -0.14), (0.38, -0.15), (0.42, -0.08), (0.42, 0.08), (0.38, 0.15), (0.25, 0.14)], 14,
                   RUBBER)
    return S.merge(*[S.transformed(tyre, offset=(x, 0.15 + 0.3 * k, z), yaw_deg=20 * k) for k in range(count)])


def barrel(x, z, color):
    body = S.cylinder(0.3, 0.9, 14, color, center=(x, 0.45, z), smooth=True)
    bands = [S.cylinder(0.31, 0.04, 14, STEEL, center=(x, y, z)) for y in (0.3, 0.6)]
    return S.merge(body, *bands)


def workbench(x, z, width):
    parts = [S.box((width, 0.08, 0.8), (x, 0.9, z), WOOD)]
    parts += [S.box((0.08, 0.86, 0.08), (x + sx * (width / 2 - 0.1), 0.43, z + sz * 0.3), STEEL)
              for sx in (-1, 1) for sz in (-1, 1)]
    parts.append(S.box((width - 0.2, 0.05, 0.7), (x, 0.25, z), WOOD))
    parts.append(S.box((width, 1.2, 0.05), (x, 1.6, z - 0.38), (0.35, 0.37, 0.4)))  # tool board
    parts += [S.box((0.05, 0.3, 0.03), (x - width / 2 + 0.3 + 0.25 * i, 1.6 + 0.15 * (i % 2), z - 0.34), STEEL)
              for i in range(int((width - 0.4) / 0.25))]
    parts.append(S.box((0.5, 0.25, 0.3), (x + width / 4, 1.07, z), RED))  # a toolbox on the top
    return S.merge(*parts)


def cabinet(x, z):
    parts = [S.box((1.0, 1.3, 0.6), (x, 0.65, z), RED, 0.02)]
    parts += [S.box((0.9, 0.02, 0.02), (x, 0.2 + 0.22 * i, z + 0.31), (0.85, 0.85, 0.85)) for i in range(5)]
    return S.merge(*parts)


def shelves(x, z, length):
    """Shelves along z against the wall at x (boxes on them)."""
    parts = []
    for y in (0.05, 0.9, 1.75, 2.6):
        parts.append(S.box((0.6, 0.05, length), (x, y, z), STEEL))
    for dz in (-length / 2, 0, length / 2):
        parts.append(S.box((0.6, 2.7, 0.06), (x, 1.35, z + dz), (0.8, 0.45, 0.1)))
    k = 0
    for y in (0.08, 0.93, 1.78):
        for i in range(int(length / 0.7)):
            k += 1
            h = 0.35 + 0.15 * ((k * 7) % 3)
            parts.append(S.box((0.45, h, 0.5), (x, y + h / 2, z - length / 2 + 0.45 + 0.7 * i), CARDBOARD))
    return S.merge(*parts)


# Lamp stands in the corners of the platform's square, outside the camera's circle.
STANDS = [(7.6, -7.6), (-7.6, -7.6), (-7.6, 7.6), (7.6, 7.6)]


def facing_centre(x, z):
    return math.degrees(math.atan2(-x, -z))


def stand(x, z):
    """A lamp stand: tripod and pole, the lamp housing turned to the platform; its lens is in the
    Lights node."""
    yaw = facing_centre(x, z)
    parts = [S.cylinder(0.04, 3.0, 8, BLACK, center=(x, 1.5, z))]
    for k in range(3):
        a = yaw + 120 * k
        leg = S.box((0.04, 0.04, 0.9), (0, 0, 0.45), BLACK)
        parts.append(S.transformed(S.rotated_x(leg, -30), offset=(x, 0.5, z), yaw_deg=a))
    parts.append(S.transformed(S.box((0.5, 0.35, 0.25), (0, 0, 0), BLACK, 0.03), offset=(x, 3.1, z), yaw_deg=yaw))
    return S.merge(*parts)


def stand_head(x, z):
    yaw = facing_centre(x, z)
    lens = S.box((0.42, 0.27, 0.02), (0, 0, 0.13), GLOW)
    return S.transformed(lens, offset=(x, 3.1, z), yaw_deg=yaw)


def roller_door():
    """The big door in the wall at z = +HALF, seen from inside."""
    parts = [S.box((6.0, 5.0, 0.08), (0, 2.5, HALF - 0.12), DOOR)]
    parts += [S.box((6.0, 0.05, 0.04), (0, 0.3 + 0.35 * i, HALF - 0.17), (0.55, 0.55, 0.54)) for i in range(14)]
    for x in (-3.15, 3.15):
        for i in range(10):
            parts.append(S.box((0.3, 0.25, 0.1), (x, 0.125 + 0.5 * i, HALF - 0.15), YELLOW))
            parts.append(S.box((0.3, 0.25, 0.1), (x, 0.375 + 0.5 * i, HALF - 0.15), BLACK))
    parts.append(S.box((6.6, 0.5, 0.5), (0, 5.25, HALF - 0.3), STEEL))
    return S.merge(*parts)


def shed():
    parts = [around(wall(2 * HALF, SHEET), q) for q in range(4)]
    parts.append(roller_door())
    # roof: sheet over beams every 4 m
    parts.append(S.box((2 * HALF + 0.4, 0.1, 2 * HALF + 0.4), (0, HEIGHT + 0.05, 0), ROOF))
    for k in range(-3, 4):
        parts.append(S.box((2 * HALF, 0.35, 0.2), (0, HEIGHT - 0.175, k * 4.0), STEEL))
    parts.append(S.box((0.25, 0.25, 2 * HALF), (0, HEIGHT - 0.45, 0), STEEL))
    # corner posts
    for sx in (-1, 1):
        for sz in (-1, 1):
            parts.append(S.box((0.3, HEIGHT, 0.3), (sx * (HALF - 0.15), HEIGHT / 2, sz * (HALF - 0.15)), STEEL))
    # the workshop along the back walls (the first view of the menu looks that way)
    parts += [workbench(-3.0, -HALF + 0.6, 3.2), cabinet(1.2, -HALF + 0.45), tyre_stack(4.0, -HALF + 0.8, 4),
              tyre_stack(5.1, -HALF + 0.9, 3), barrel(8.0, -HALF + 0.6, RED), barrel(8.7, -HALF + 0.7, BLUE),
              barrel(8.3, -HALF + 1.3, RED), shelves(-HALF + 0.45, -4.0, 4.2), tyre_stack(-HALF + 0.9, 3.0, 5),
              barrel(-HALF + 0.6, 6.5, BLUE), barrel(-HALF + 0.7, 7.2, BLUE), tyre_stack(HALF - 0.9, -9.0, 3)]
    # a bench and a cabinet against the wall at +x, turned to face the centre
    parts += [around(workbench(-3.0, -HALF + 0.6, 2.6), 1), around(cabinet(-2.0, -HALF + 0.45), 1)]
    parts += [stand(x, z) for x, z in STANDS]
    return S.merge(*parts)


def lights():
    parts = []
    for k in (-2, 0, 2):
        for x in (-6.0, 0.0, 6.0):
            parts.append(S.box((2.4, 0.08, 0.3), (x, HEIGHT - 0.4, k * 4.0 + 2.0), GLOW))
    # windows high in the side walls, daylight behind them
    for q in (1, 2, 3):
        for i in range(-2, 3):
            parts.append(around(S.box((2.2, 0.8, 0.02), (i * 4.5, 5.0, -HALF + 0.09), SKYLIGHT), q))
    parts += [stand_head(x, z) for x, z in STANDS]
    return S.merge(*parts)


def main(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    nodes = [glb.Node('Floor', floor()), glb.Node('Turntable', turntable()), glb.Node('Shed', shed()),
             glb.Node('Lights', lights())]
    glb.write(os.path.join(out_dir, 'garage.glb'), nodes)
    for n in nodes:
        print('garage.glb#%s: %d triangles' % (n.name, len(n.part.indices) // 3))


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else
         os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'assets', 'models'))
