# The wet surface of a mud pool: assets/models/mud_pool.glb.
#   python3 tools/models/pool.py [OUT_DIR]
# One node, "Surface": a flat, irregular puddle one unit across in x and z (as the unit plane it
# replaces, so a level scales it to the pool's size), facing up. Its rim fades out by vertex alpha
# so the pool melts into the ground round it instead of ending in a straight edge; its colour is
# white with darker and lighter patches, so the level's mud material gives the hue.
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import glb  # noqa: E402

SIDES = 40
# Rings from the middle out: (distance as a share of the rim, alpha).
RINGS = [(0.0, 1.0), (0.35, 1.0), (0.62, 1.0), (0.8, 0.85), (0.92, 0.4), (1.0, 0.0)]


def wobble(a, seed):
    # A few low waves round the rim: a puddle, not a disc.
    return 1.0 + 0.07 * math.sin(3 * a + seed) + 0.05 * math.sin(5 * a + 2 * seed) + 0.03 * math.sin(9 * a + 0.5)


def shade(x, z):
    # Wet patches and drier crust, kept mild so the material's colour stays the pool's colour.
    v = 0.5 + 0.25 * math.sin(7.3 * x + 2.1 * z) * math.sin(5.1 * z - 1.3 * x) + 0.25 * math.sin(13.0 * x * z + 0.7)
    return 0.86 + 0.22 * v


def surface():
    p = glb.Part()
    up = (0.0, 1.0, 0.0)
    rows = []
    for r, alpha in RINGS:
        row = []
        count = 1 if r == 0 else SIDES
        for s in range(count):
            a = 2 * math.pi * s / SIDES
            rim = 0.5 * wobble(a, 1.7)
            x, z = r * rim * math.cos(a), r * rim * math.sin(a)
            c = shade(x, z)
            row.append(p.add_vertex((x, 0.0, z), up, (c, c, c, alpha), (x + 0.5, z + 0.5)))
        rows.append(row)
    # Wound counter-clockwise seen from above.
    for s in range(SIDES):
        t = (s + 1) % SIDES
        p.indices += [rows[0][0], rows[1][t], rows[1][s]]
    for k in range(1, len(rows) - 1):
        inner, outer = rows[k], rows[k + 1]
        for s in range(SIDES):
            t = (s + 1) % SIDES
            p.indices += [inner[s], inner[t], outer[t], inner[s], outer[t], outer[s]]
    return p


if __name__ == '__main__':
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..',
                                                             'assets', 'models')
    os.makedirs(out, exist_ok=True)
    glb.write(os.path.join(out, 'mud_pool.glb'), [glb.Node('Surface', surface())])
