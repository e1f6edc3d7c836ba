#!/usr/bin/env python3
# The levels' props as model files: rocks, trees, marker posts, fences, cabins and sheds, signposts,
# logs, a bridge, a lookout tower, a frozen lake and the like, in mud and snow dress. Each is one
# .glb under assets/models/ whose nodes the game merges into one mesh, painted by vertex colours so
# one white lit material draws it. Rocks fill a unit box about their centre (the level scales them
# to their box colliders); everything else stands on y = 0 at its real size in metres, +z forward.
# Usage: props.py [OUT_DIR]   (rerun after a change and commit the files it writes)
import math, os, random, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import glb
from glb import Node
from shapes import (box, cone, cylinder, extrude_x, fitted, icosphere, lathe, merge, paint, prism, reshaped,
                    transformed, triangle_count, value_noise3)

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..',
                                                        'assets', 'models')

# Budgets per model: hundreds of trees and rocks stand in a snow level.
TREE_BUDGET, ROCK_BUDGET = 600, 400

SNOW = (0.93, 0.95, 0.99)
WOOD = (0.46, 0.33, 0.21)
DARK_WOOD = (0.32, 0.22, 0.14)


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def snowy(colour_of, cover=0.55, seed=0):
    """A painter that whitens what faces the sky: snow settled on tops."""
    def paint_(p, n):
        c = colour_of(p, n)
        edge = cover + (value_noise3(p[0] * 2.1, p[1] * 2.1, p[2] * 2.1, seed) - 0.5) * 0.25
        return SNOW if n[1] > edge else c
    return paint_


# ---- Rocks

def rock(seed, stretch, colour_of, detail=2):
    rnd = random.Random(seed)
    off = [rnd.uniform(0, 50) for _ in range(3)]

    def bump(x, y, z):
        big = value_noise3(x * 1.6 + off[0], y * 1.6 + off[1], z * 1.6 + off[2], seed)
        small = value_noise3(x * 4.2 + off[2], y * 4.2 + off[0], z * 4.2 + off[1], seed + 1)
        return 0.78 + 0.45 * big + 0.12 * small

    base = icosphere(0.5, detail, (1, 1, 1), bump=bump, smooth=False)

    def move(x, y, z):
        x, y, z = x * stretch[0], y * stretch[1], z * stretch[2]
        floor = -0.3 * stretch[1]
        if y < floor:  # a flattish underside, so it sits on the ground
            y = floor + (y - floor) * 0.25
        return (x, y, z)

    part = fitted(reshaped(base, move, 70.0), (1, 1, 1))
    return paint(part, colour_of)


def sandstone(p, n):
    # warm layered sandstone: bands across the height, bent by noise, darker underneath
    band = math.sin(p[1] * 19 + value_noise3(p[0] * 3, p[1] * 3, p[2] * 3, 5) * 4)
    c = mix((0.70, 0.54, 0.37), (0.80, 0.66, 0.47), 0.5 + 0.5 * band)
    c = mix(c, (0.55, 0.40, 0.28), value_noise3(p[0] * 6, p[1] * 6, p[2] * 6, 9) * 0.6)
    return mix(c, (0.42, 0.32, 0.23), max(0.0, -n[1]) * 0.6)


def granite(p, n):
    # grey speckled granite, a little lichen on what faces up
    speck = value_noise3(p[0] * 14, p[1] * 14, p[2] * 14, 3)
    c = mix((0.40, 0.40, 0.42), (0.64, 0.63, 0.62), speck)
    c = mix(c, (0.33, 0.34, 0.36), value_noise3(p[0] * 3, p[1] * 3, p[2] * 3, 4) * 0.5)
    return mix(c, (0.30, 0.30, 0.32), max(0.0, -n[1]) * 0.5)


ROCK_SHAPES = [(11, (1.2, 0.8, 1.0)), (23, (1.0, 1.0, 0.9)), (37, (1.4, 0.6, 1.1))]


# ---- Trees

def trunk(height, radius, colour_of, sides=6):
    # capped at both ends, though the foot is in the ground and the top in the crown: a closed
    # solid has its back faces left out when drawn, an open tube is drawn both sides
    t = lathe([(0.0, -0.4), (radius * 1.25, -0.4), (radius, 0.3), (radius * 0.7, height), (0.0, height)], sides, (1, 1, 1))
    return paint(t, colour_of)


def bark(p, n):
    return mix((0.30, 0.21, 0.14), (0.40, 0.29, 0.19), value_noise3(p[0] * 8, p[1] * 3, p[2] * 8, 2))


def conifer(seed, layers, height, width, green, tip, snow=False):
    rnd = random.Random(seed)
    parts = [trunk(height * 0.45, width * 0.09, bark)]
    y = height * 0.18
    step = (height * 0.95 - y) / (layers + 0.6)
    for i in range(layers):
        r = width * (1 - i / (layers + 0.5))
        top = y + step * 1.9
        phase = rnd.uniform(0, 6.3)

        def wobble(a, phase=phase):
            return (1 + 0.12 * math.sin(a * 3 + phase), -0.18 * (0.5 + 0.5 * math.sin(a * 5 + phase)))
        parts.append(cone(r, y, min(top, height), 9, (1, 1, 1), skirt=step * 0.45, wobble=wobble))
        y += step
    crown = merge(*parts[1:])

    def needles(p, n):
        shade = value_noise3(p[0] * 3, p[1] * 3, p[2] * 3, seed)
        c = mix(green, tip, p[1] / height * 0.6 + shade * 0.4)
        return mix(c, (green[0] * 0.5, green[1] * 0.5, green[2] * 0.5), max(0.0, -n[1]))
    paint(crown, snowy(needles, 0.5, seed) if snow else needles)
    return [Node('Trunk', parts[0]), Node('Crown', crown)]


def birch(seed):
    rnd = random.Random(seed)

    def white_bark(p, n):
        stripe = value_noise3(p[0] * 4, p[1] * 5.5, p[2] * 4, seed)
        return (0.16, 0.15, 0.13) if stripe > 0.72 else (0.90, 0.89, 0.84)
    stem = lathe([(0.0, -0.4), (0.2, -0.4), (0.15, 0.5), (0.13, 1.8), (0.11, 3.2), (0.09, 4.6), (0.06, 6.0), (0.0, 6.0)], 6,
                 (1, 1, 1))  # capped, so it is a closed solid
    paint(stem, white_bark)
    blobs = []
    for k, (x, y, z, r) in enumerate([(0, 5.6, 0, 1.7), (0.9, 4.6, 0.4, 1.3), (-0.8, 4.8, -0.5, 1.3)]):
        off = rnd.uniform(0, 30)

        def bump(a, b, c, off=off):
            return 0.8 + 0.4 * value_noise3(a * 2 + off, b * 2, c * 2, seed + k)
        blobs.append(icosphere(r, 1, (1, 1, 1), center=(x, y, z), bump=bump))
    crown = merge(*blobs)

    def leaves(p, n):
        shade = value_noise3(p[0] * 2.5, p[1] * 2.5, p[2] * 2.5, seed + 4)
        c = mix((0.30, 0.46, 0.15), (0.55, 0.66, 0.22), shade)
        return mix(c, (0.18, 0.30, 0.10), max(0.0, -n[1]) * 0.8)
    paint(crown, leaves)
    return [Node('Trunk', stem), Node('Crown', crown)]


# ---- Wood and buildings

def planks(p, n, base=WOOD, seed=1):
    grain = value_noise3(p[0] * 1.5, p[1] * 9, p[2] * 1.5, seed)
    return mix(base, (base[0] * 0.72, base[1] * 0.72, base[2] * 0.72), grain)


def painted(part, colour):
    return paint(part, lambda p, n: colour)


def wood(part, base=WOOD, seed=1):
    return paint(part, lambda p, n: planks(p, n, base, seed))


def marker_post(snow=False):
    stake = wood(box((0.12, 1.6, 0.12), (0, 0.6, 0), bevel=0.02))
    band = painted(box((0.135, 0.22, 0.135), (0, 1.22, 0), bevel=0.02), (0.86, 0.22, 0.10))
    reflector = painted(box((0.14, 0.08, 0.14), (0, 1.05, 0)), (0.95, 0.92, 0.75))
    cap = prism([(0.09, -0.09), (0.09, 0.09), (-0.09, 0.09), (-0.09, -0.09)], 1.4, 1.46, (1, 1, 1))
    painted(cap, SNOW if snow else DARK_WOOD)
    return [Node('Stake', merge(stake, band, reflector)), Node('Cap', cap)]


def fence(length=3.0, snow=False):
    parts = []
    for x in (-length / 2, length / 2):
        parts.append(wood(box((0.14, 1.5, 0.14), (x, 0.45, 0), bevel=0.03), DARK_WOOD))
    for y in (0.45, 0.95):
        parts.append(wood(box((length + 0.2, 0.1, 0.06), (0, y, 0.09)), WOOD, 3))
    p = merge(*parts)
    if snow:
        paint(p, snowy(lambda q, n: planks(q, n, WOOD), 0.7))
    return [Node('Fence', p)]


def gable_roof(width, depth, eave, ridge, overhang, colour_of):
    """A pitched roof over a width (x) by depth (z) footprint, its ridge running along z at `ridge`
    and its slopes down to `eave` over the walls, reaching `overhang` past them."""
    from glb import Part
    angle = math.atan2(ridge - eave, width / 2)
    reach = (width / 2 + overhang) / math.cos(angle)
    d = depth / 2 + overhang
    c, s = math.cos(angle), math.sin(angle)

    def slope(sign):
        slab = prism([(0.0, -d), (reach, -d), (reach, d), (0.0, d)], 0, 0.12, (1, 1, 1))
        out = Part()
        for pos, nrm, col, uv in zip(slab.positions, slab.normals, slab.colors, slab.uvs):
            x, y, nx, ny = pos[0], pos[1], nrm[0], nrm[1]
            x, y, nx, ny = x * c + y * s, -x * s + y * c, nx * c + ny * s, -nx * s + ny * c
            out.add_vertex((x * sign, y + ridge, pos[2]), (nx * sign, ny, nrm[2]), col, uv)
        # mirroring one slope turns its faces inside out: wind them back
        out.indices = list(slab.indices) if sign > 0 else [i for t in range(0, len(slab.indices), 3)
                                                           for i in (slab.indices[t], slab.indices[t + 2], slab.indices[t + 1])]
        return out
    return paint(merge(slope(1), slope(-1)), colour_of)


def gable_wall(width, depth, eave, ridge, colour_of):
    """The walls of a house as one gable outline across x, run along z (its ridge along z)."""
    walls = extrude_x([(-width / 2, -0.6), (width / 2, -0.6), (width / 2, eave), (0, ridge - 0.05), (-width / 2, eave)],
                      -depth / 2, depth / 2, (1, 1, 1))
    return paint(transformed(walls, yaw_deg=90), colour_of)


def cabin(snow=False):
    width, depth, eave, ridge = 5.0, 6.0, 2.6, 4.0

    def logs(p, n):
        ring = 0.5 + 0.5 * math.sin(p[1] * 2 * math.pi / 0.32)
        return mix((0.36, 0.24, 0.14), (0.50, 0.35, 0.21), ring * 0.7 + value_noise3(p[0], p[1] * 4, p[2], 6) * 0.3)
    walls = gable_wall(width, depth, eave, ridge, logs)
    stones = paint(box((width + 0.4, 0.9, depth + 0.4), (0, -0.3, 0)),
                   lambda p, n: mix((0.38, 0.37, 0.36), (0.56, 0.55, 0.52), value_noise3(p[0] * 3, p[1] * 5, p[2] * 3, 8)))
    roof_colour = (lambda p, n: SNOW if n[1] > 0.3 else (0.30, 0.22, 0.16)) if snow else \
        (lambda p, n: mix((0.45, 0.18, 0.12), (0.55, 0.24, 0.16), value_noise3(p[0] * 2, 0, p[2] * 6, 2)))
    roof = gable_roof(width, depth, eave, ridge, 0.45, roof_colour)
    door = painted(box((0.08, 1.9, 1.0), (width / 2 + 0.02, 0.95, 1.2)), (0.24, 0.15, 0.09))
    glow = (0.95, 0.80, 0.45) if snow else (0.20, 0.28, 0.36)
    windows = merge(painted(box((0.08, 0.8, 1.0), (width / 2 + 0.02, 1.4, -1.3)), glow),
                    painted(box((1.0, 0.8, 0.08), (0, 1.4, depth / 2 + 0.02)), glow),
                    painted(box((1.0, 0.8, 0.08), (0, 1.4, -depth / 2 - 0.02)), glow))
    chimney = paint(box((0.6, 2.2, 0.6), (-1.2, ridge - 0.2, -1.5)),
                    lambda p, n: SNOW if snow and n[1] > 0.9 else mix((0.45, 0.42, 0.40), (0.58, 0.55, 0.50),
                                                                     value_noise3(p[0] * 4, p[1] * 4, p[2] * 4, 3)))
    porch = wood(box((1.2, 0.15, depth - 0.4), (width / 2 + 0.6, 0.1, 0)), WOOD, 4)
    return [Node('Walls', merge(stones, walls, door, windows, porch)), Node('Roof', merge(roof, chimney))]


def shed(snow=False):
    width, depth, low, high = 3.4, 4.2, 2.2, 2.9
    boards = lambda p, n: planks((p[0] * 3, p[1] * 0.2, p[2] * 3), n, (0.50, 0.44, 0.36), 7)
    body = extrude_x([(-depth / 2, -0.5), (depth / 2, -0.5), (depth / 2, high), (-depth / 2, low)], -width / 2, width / 2,
                     (1, 1, 1))
    paint(body, boards)
    tin = (lambda p, n: SNOW if n[1] > 0.5 else (0.45, 0.47, 0.50)) if snow else \
        (lambda p, n: mix((0.50, 0.52, 0.55), (0.62, 0.64, 0.66), 0.5 + 0.5 * math.sin(p[0] * 18)))
    slope = math.atan2(high - low, depth)
    roof = extrude_x([(-depth / 2 - 0.4, low - 0.4 * math.tan(slope)), (depth / 2 + 0.4, high + 0.4 * math.tan(slope)),
                      (depth / 2 + 0.4, high + 0.4 * math.tan(slope) + 0.1), (-depth / 2 - 0.4, low - 0.4 * math.tan(slope) + 0.1)],
                     -width / 2 - 0.3, width / 2 + 0.3, (1, 1, 1))
    paint(roof, tin)
    door = painted(box((1.4, 1.9, 0.08), (0, 0.95, depth / 2 + 0.03)), (0.30, 0.22, 0.15))
    return [Node('Shed', merge(body, door)), Node('Roof', roof)]


def signpost(snow=False):
    pole = wood(box((0.16, 3.0, 0.16), (0, 1.2, 0), bevel=0.03), DARK_WOOD)

    def arrow(y, yaw, colour):
        board = extrude_x([(-0.9, -0.16), (0.75, -0.16), (1.0, 0.0), (0.75, 0.16), (-0.9, 0.16)], -0.03, 0.03, (1, 1, 1))
        painted(board, colour)
        return transformed(board, offset=(0, y, 0), yaw_deg=yaw)
    boards = merge(arrow(2.3, 90 - 30, (0.78, 0.62, 0.30)), arrow(1.85, 90 + 40, (0.70, 0.55, 0.28)),
                   arrow(1.4, 90 - 110, (0.74, 0.60, 0.32)))
    cap = painted(prism([(0.12, -0.12), (0.12, 0.12), (-0.12, 0.12), (-0.12, -0.12)], 2.7, 2.8, (1, 1, 1)),
                  SNOW if snow else DARK_WOOD)
    if snow:
        paint(boards, snowy(lambda p, n: (0.74, 0.58, 0.30), 0.8))
    return [Node('Pole', merge(pole, cap)), Node('Boards', boards)]


def log(length, radius, x=0.0, y=0.0, z=0.0, yaw=0.0, snow=False):
    body = cylinder(radius, length, 8, (1, 1, 1), axis='x', smooth=True)

    def colour(p, n):
        if abs(n[0]) > 0.9:  # the cut ends
            r = math.hypot(p[1], p[2]) / radius
            return mix((0.78, 0.62, 0.40), (0.55, 0.40, 0.25), 0.5 + 0.5 * math.sin(r * 12))
        c = bark(p, n)
        return SNOW if snow and n[1] > 0.55 else c
    paint(body, colour)
    return transformed(body, offset=(x, y + radius, z), yaw_deg=yaw)


def log_pile(snow=False):
    logs = []
    r = 0.28
    for row, count in enumerate((4, 3, 2)):
        for k in range(count):
            z = (k - (count - 1) / 2) * r * 2.05
            logs.append(log(4.0 + 0.2 * ((k + row) % 2), r, 0, row * r * 1.75 - 0.05, z, snow=snow))
    chocks = [wood(box((0.15, 0.7, 0.15), (x, 0.3, side * 1.3)), DARK_WOOD) for x in (-1.2, 1.2) for side in (-1, 1)]
    return [Node('Logs', merge(*logs, *chocks))]


def fallen_log(snow=False):
    stump = paint(lathe([(0.45, -0.3), (0.38, 0.25), (0.36, 0.55), (0, 0.55)], 8, (1, 1, 1)),
                  lambda p, n: (0.78, 0.62, 0.40) if n[1] > 0.9 else (SNOW if snow and p[1] > 0.5 else bark(p, n)))
    trunk_ = log(6.5, 0.34, 3.6, -0.05, 0.3, yaw=-8, snow=snow)
    return [Node('Log', merge(stump, trunk_))]


def bridge(snow=False):
    """A timber bridge over a ditch: deck of planks on two beams, rails, posts down to the ground."""
    length, width = 9.0, 3.6
    parts = []
    for k in range(int(length / 0.45)):
        z = -length / 2 + 0.225 + k * 0.45
        tone = (0.50, 0.37, 0.24) if k % 3 else (0.42, 0.31, 0.20)
        parts.append(painted(box((width, 0.1, 0.42), (0, 1.2, z)), tone))
    for x in (-width / 2 + 0.3, width / 2 - 0.3):
        parts.append(wood(box((0.25, 0.3, length), (x, 1.0, 0)), DARK_WOOD))
    for x in (-width / 2, width / 2):
        parts.append(wood(box((0.1, 0.1, length), (x, 2.1, 0)), WOOD, 5))
        for z in (-length / 2, 0, length / 2):
            parts.append(wood(box((0.16, 3.2, 0.16), (x, 0.6, z)), DARK_WOOD))
    deck = merge(*parts)
    if snow:
        paint(deck, snowy(lambda p, n: planks(p, n), 0.8))
    return [Node('Bridge', deck)]


def lookout_tower(snow=False):
    height, half = 6.0, 1.4
    parts = []
    for x in (-half, half):
        for z in (-half, half):
            # legs long enough to stand on a slope: the level sets it on the lowest ground under it
            parts.append(wood(box((0.22, height + 2.5, 0.22), (x, height / 2 - 1.25, z)), DARK_WOOD))
    for y in (1.5, 3.5):
        for z in (-half, half):
            parts.append(wood(box((half * 2, 0.12, 0.12), (0, y, z)), WOOD))
        for x in (-half, half):
            parts.append(wood(box((0.12, 0.12, half * 2), (x, y, 0)), WOOD))
    parts.append(wood(box((half * 2 + 0.6, 0.18, half * 2 + 0.6), (0, height, 0)), WOOD, 2))
    parts.append(wood(box((half * 2 + 0.6, 1.0, 0.08), (0, height + 0.6, half + 0.3)), WOOD, 3))
    parts.append(wood(box((half * 2 + 0.6, 1.0, 0.08), (0, height + 0.6, -half - 0.3)), WOOD, 3))
    for x in (-half, half):
        for z in (-half, half):
            parts.append(wood(box((0.14, 2.4, 0.14), (x, height + 1.2, z)), DARK_WOOD))
    roof_colour = (lambda p, n: SNOW if n[1] > 0.3 else (0.30, 0.22, 0.16)) if snow else (lambda p, n: (0.40, 0.20, 0.13))
    roof = paint(lathe([(half * 1.7, height + 2.3), (0.0, height + 3.6)], 4, (1, 1, 1), smooth=False), roof_colour)
    roof = transformed(roof, yaw_deg=45)
    return [Node('Tower', merge(*parts)), Node('Roof', roof)]


def frozen_lake():
    """A flat sheet of ice with a drifted rim, 24 m across; the level lays it on ground it levelled."""
    rnd = random.Random(5)
    sides = 20
    radii = [12 * (1 + 0.15 * math.sin(k * 1.7) + rnd.uniform(-0.06, 0.06)) for k in range(sides)]
    outline = [(radii[k] * math.cos(2 * math.pi * k / sides), radii[k] * math.sin(2 * math.pi * k / sides)) for k in range(sides)]
    from shapes import triangles
    ice_tris, rim_tris = [], []
    centre = (0, 0.06, 0)
    for k in range(sides):
        (x0, z0), (x1, z1) = outline[k], outline[(k + 1) % sides]
        ice_tris.append((centre, (x1, 0.06, z1), (x0, 0.06, z0)))
        o0 = (x0 * 1.12, -0.3, z0 * 1.12)
        o1 = (x1 * 1.12, -0.3, z1 * 1.12)
        b0 = (x0 * 1.04, 0.25, z0 * 1.04)
        b1 = (x1 * 1.04, 0.25, z1 * 1.04)
        i0, i1 = (x0, 0.06, z0), (x1, 0.06, z1)
        rim_tris += [(i0, i1, b1), (i0, b1, b0), (b0, b1, o1), (b0, o1, o0)]
    ice = triangles(ice_tris, (1, 1, 1))
    paint(ice, lambda p, n: mix((0.62, 0.78, 0.88), (0.80, 0.90, 0.96), value_noise3(p[0] * 0.3, 0, p[2] * 0.3, 2)))
    ice.normals = [(0.0, 1.0, 0.0)] * len(ice.positions)
    rim = triangles(rim_tris, SNOW)
    return [Node('Ice', ice), Node('Rim', rim)]


def barrels(snow=False):
    parts = []
    spots = [(0, 0, (0.70, 0.16, 0.10)), (0.62, 0.1, (0.18, 0.32, 0.55)), (0.3, 0.62, (0.70, 0.16, 0.10)),
             (-0.5, 0.5, (0.25, 0.40, 0.22))]
    for x, z, colour in spots:
        drum = lathe([(0.0, 0.0), (0.29, 0.0), (0.3, 0.45), (0.29, 0.9), (0.0, 0.9)], 10, (1, 1, 1))

        def paint_drum(p, n, colour=colour):
            if snow and n[1] > 0.9:
                return SNOW
            return mix(colour, (colour[0] * 0.6, colour[1] * 0.6, colour[2] * 0.6), value_noise3(p[0] * 5, p[1] * 5, p[2] * 5, 1) * 0.5)
        parts.append(transformed(paint(drum, paint_drum), offset=(x, 0, z)))
    return [Node('Barrels', merge(*parts))]


def hay_bales():
    parts = []
    for x, z, y in ((0, 0, 0), (1.3, 0.2, 0), (0.65, 0.1, 1.05)):
        bale = cylinder(0.55, 1.2, 10, (1, 1, 1), axis='z', smooth=True)
        paint(bale, lambda p, n: mix((0.78, 0.66, 0.34), (0.90, 0.80, 0.45), value_noise3(p[0] * 6, p[1] * 6, p[2] * 2, 3)))
        parts.append(transformed(bale, offset=(x, y + 0.52, z)))
    return [Node('Bales', merge(*parts))]


def cairn(snow=True):
    parts = []
    rnd = random.Random(17)
    y = 0.0
    for k, r in enumerate((0.9, 0.75, 0.62, 0.5, 0.38, 0.28)):
        stone = rock(50 + k, (1.3, 0.55, 1.1), snowy(granite, 0.6, k) if snow else granite, detail=1)
        parts.append(transformed(stone, (r * 2, r * 0.9, r * 1.8), (rnd.uniform(-0.08, 0.08), y + r * 0.42, rnd.uniform(-0.08, 0.08)),
                                 rnd.uniform(0, 180)))
        y += r * 0.8
    pole = painted(box((0.06, 1.6, 0.06), (0, y + 0.6, 0)), DARK_WOOD)
    flag = painted(box((0.02, 0.35, 0.55), (0, y + 1.2, 0.3)), (0.85, 0.20, 0.12))
    return [Node('Cairn', merge(*parts, pole, flag))]


def anchor_post(snow=False):
    """A winch anchor: a stout post set deep in the ground, a steel eye on top for the hook and a
    yellow band that reads from the cab."""
    post = wood(cylinder(0.16, 1.9, 10, (1, 1, 1), center=(0, 0.95, 0), smooth=True), DARK_WOOD, seed=3)
    band = painted(cylinder(0.17, 0.3, 10, (1, 1, 1), center=(0, 1.45, 0), smooth=True), (0.95, 0.74, 0.10))
    steel = (0.55, 0.57, 0.60)
    plate = painted(cylinder(0.19, 0.06, 10, (1, 1, 1), center=(0, 1.93, 0)), steel)
    eye = painted(lathe([(0.07, 0.0), (0.13, 0.0), (0.13, 0.04), (0.07, 0.04), (0.07, 0.0)], 10, (1, 1, 1),
                        axis='z', center=(0, 2.1, 0), smooth=False), steel)
    parts = [Node('Post', merge(post, band, plate, eye))]
    if snow:
        parts.append(Node('Snow', painted(cylinder(0.2, 0.05, 10, (1, 1, 1), center=(0, 1.985, 0)), SNOW)))
    return parts


def anchor_ring():
    """The marker laid round an anchor while the winch is open: a bright flat ring, 2.4 m across."""
    return [Node('Ring', painted(lathe([(1.0, 0.0), (1.2, 0.0), (1.2, 0.05), (1.0, 0.05), (1.0, 0.0)], 24, (1, 1, 1),
                                       smooth=False), (1.0, 0.82, 0.15)))]


def models():
    """name -> (nodes, triangle budget or None)."""
    out = {}
    for k, (seed, stretch) in enumerate(ROCK_SHAPES):
        out['rock_sand%d' % (k + 1)] = ([Node('Rock', rock(seed, stretch, sandstone))], ROCK_BUDGET)
        out['rock_granite%d' % (k + 1)] = ([Node('Rock', rock(seed + 100, stretch, granite))], ROCK_BUDGET)
        out['rock_snow%d' % (k + 1)] = ([Node('Rock', rock(seed + 100, stretch, snowy(granite, 0.45, seed)))], ROCK_BUDGET)
        # The same rocks in a quarter of the triangles, which the game draws far off (NAME.far.glb)
        out['rock_sand%d.far' % (k + 1)] = ([Node('Rock', rock(seed, stretch, sandstone, 1))], ROCK_BUDGET // 4)
        out['rock_granite%d.far' % (k + 1)] = ([Node('Rock', rock(seed + 100, stretch, granite, 1))], ROCK_BUDGET // 4)
        out['rock_snow%d.far' % (k + 1)] = ([Node('Rock', rock(seed + 100, stretch, snowy(granite, 0.45, seed), 1))],
                                            ROCK_BUDGET // 4)
    out['pine'] = (conifer(3, 4, 8.5, 2.2, (0.10, 0.26, 0.13), (0.20, 0.40, 0.19)), TREE_BUDGET)
    out['fir'] = (conifer(8, 5, 10.0, 2.0, (0.09, 0.22, 0.17), (0.16, 0.34, 0.27)), TREE_BUDGET)
    out['pine_snow'] = (conifer(3, 4, 8.5, 2.2, (0.10, 0.24, 0.14), (0.18, 0.36, 0.20), snow=True), TREE_BUDGET)
    out['fir_snow'] = (conifer(8, 5, 10.0, 2.0, (0.09, 0.21, 0.17), (0.15, 0.32, 0.26), snow=True), TREE_BUDGET)
    out['birch'] = (birch(4), TREE_BUDGET)
    out['post'] = (marker_post(), None)
    out['post_snow'] = (marker_post(snow=True), None)
    out['fence'] = (fence(), None)
    out['fence_snow'] = (fence(snow=True), None)
    out['cabin'] = (cabin(), None)
    out['cabin_snow'] = (cabin(snow=True), None)
    out['shed'] = (shed(), None)
    out['shed_snow'] = (shed(snow=True), None)
    out['signpost'] = (signpost(), None)
    out['signpost_snow'] = (signpost(snow=True), None)
    out['log_pile'] = (log_pile(), None)
    out['log_pile_snow'] = (log_pile(snow=True), None)
    out['fallen_log'] = (fallen_log(), None)
    out['fallen_log_snow'] = (fallen_log(snow=True), None)
    out['bridge'] = (bridge(), None)
    out['bridge_snow'] = (bridge(snow=True), None)
    out['lookout'] = (lookout_tower(), None)
    out['lookout_snow'] = (lookout_tower(snow=True), None)
    out['frozen_lake'] = (frozen_lake(), None)
    out['barrels'] = (barrels(), None)
    out['barrels_snow'] = (barrels(snow=True), None)
    out['hay_bales'] = (hay_bales(), None)
    out['cairn'] = (cairn(), None)
    out['anchor_post'] = (anchor_post(), None)
    out['anchor_post_snow'] = (anchor_post(snow=True), None)
    out['anchor_ring'] = (anchor_ring(), None)
    return out


def count(nodes):
    return sum((triangle_count(n.part) if n.part else 0) + count(n.children) for n in nodes)


if __name__ == '__main__':
    os.makedirs(OUT, exist_ok=True)
    for name, (nodes, budget) in sorted(models().items()):
        tris = count(nodes)
        if budget and tris > budget:
            raise SystemExit('%s: %d triangles, more than its budget of %d' % (name, tris, budget))
        glb.write(os.path.join(OUT, name + '.glb'), nodes)
        print('%-16s %4d triangles' % (name, tris))
