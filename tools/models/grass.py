#!/usr/bin/env python3
# Grass: clumps of a few blades, and the levels' verge grass made of them.
#
#   grass.py [OUT_DIR]   writes grass.glb (the clumps, one node each, for placing by hand) and,
#                        for every placement list assets/terrain/NAME_grass.json that the level
#                        generator wrote, grass_NAME.glb: that level's clumps merged into patches
#
# A blade is one tapering triangle: a clump of five is 15 vertices. Grass is drawn by the plant
# program, which sways it with the wind and lays the grass snow on it; for that every vertex
# carries its height above its clump's foot in uv.y (a merged patch has no foot of its own), and
# its normals lean up towards the tip so blades light like the ground they stand on and hold snow
# at their tips. A patch is one node, placed at its centre, so a level draws a few patches near the
# eye rather than hundreds of clumps; it casts no shadow.
import json, math, os, random, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import glb
from glb import Node, Part

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, '..', '..', 'assets', 'models')
PLACES = os.path.join(HERE, '..', '..', 'assets', 'terrain')

# Foot and tip colours: the mud levels' green, the snow levels' pale winter straw.
PALETTES = {
    'green': ((0.16, 0.27, 0.08), (0.47, 0.62, 0.22)),
    'dry': ((0.30, 0.30, 0.20), (0.72, 0.68, 0.48)),
}
BLADES = 5
VARIANTS = 3


def _norm(v):
    l = math.sqrt(sum(c * c for c in v)) or 1.0
    return tuple(c / l for c in v)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def clump(variant, palette, height=0.5):
    """Five blades round a foot at the origin, leaning out, about `height` tall."""
    rnd = random.Random(variant * 7919 + 17)
    foot, tip = PALETTES[palette]
    p = Part()
    for b in range(BLADES):
        a = (b + rnd.uniform(-0.3, 0.3)) * 2 * math.pi / BLADES
        out = rnd.uniform(0.03, 0.09)
        h = height * rnd.uniform(0.65, 1.15)
        lean = rnd.uniform(0.08, 0.2)
        width = rnd.uniform(0.045, 0.07)
        cx, cz = math.cos(a) * out, math.sin(a) * out
        # across the blade: square to the way it leans
        sx, sz = -math.sin(a) * width, math.cos(a) * width
        tx, tz = cx + math.cos(a) * lean, cz + math.sin(a) * lean
        face = _norm((math.cos(a), 0.0, math.sin(a)))
        shade = rnd.uniform(0.85, 1.1)
        low = tuple(c * shade for c in foot)
        high = tuple(min(1.0, c * shade) for c in mix(foot, tip, rnd.uniform(0.8, 1.0)))
        base_n = _norm((face[0], 0.8, face[2]))
        tip_n = _norm((face[0] * 0.3, 1.0, face[2] * 0.3))
        for (x, y, z), n, c in (((cx - sx, 0.0, cz - sz), base_n, low), ((cx + sx, 0.0, cz + sz), base_n, low),
                                ((tx, h, tz), tip_n, high)):
            p.indices.append(p.add_vertex((x, y, z), n, c, (0.0, y)))
    return p


def placed(part, x, y, z, yaw_deg, scale):
    """The clump moved to (x, y, z) in a patch's frame, turned and scaled; its heights scale too."""
    out = Part()
    c, s = math.cos(math.radians(yaw_deg)), math.sin(math.radians(yaw_deg))
    for (px, py, pz), (nx, ny, nz), col, (u, v) in zip(part.positions, part.normals, part.colors, part.uvs):
        q = (x + (c * px + s * pz) * scale, y + py * scale, z + (-s * px + c * pz) * scale)
        n = (c * nx + s * nz, ny, -s * nx + c * nz)
        out.add_vertex(q, n, col, (u, v * scale))
    out.indices = list(part.indices)
    return out


def field(places):
    """The nodes of one level's grass: each patch of the placement list one node at its place,
    holding its clumps (x, y, z from the patch's place, yaw in degrees, scale, variant)."""
    kinds = [clump(v, places['palette']) for v in range(VARIANTS)]
    nodes = []
    for patch in places['patches']:
        part = Part()
        for x, y, z, yaw, scale, variant in patch['clumps']:
            part.extend(placed(kinds[int(variant) % VARIANTS], x, y, z, yaw, scale))
        nodes.append(Node(patch['name'], part, translation=patch['at']))
    return nodes


def main():
    os.makedirs(OUT, exist_ok=True)
    clumps = [Node('%s%d' % (palette.capitalize(), v + 1), clump(v, palette))
              for palette in sorted(PALETTES) for v in range(VARIANTS)]
    glb.write(os.path.join(OUT, 'grass.glb'), clumps)
    for f in sorted(os.listdir(PLACES)):
        if f.endswith('_grass.json'):
            with open(os.path.join(PLACES, f)) as fh:
                places = json.load(fh)
            glb.write(os.path.join(OUT, 'grass_%s.glb' % f[:-len('_grass.json')]), field(places))


if __name__ == '__main__':
    main()
