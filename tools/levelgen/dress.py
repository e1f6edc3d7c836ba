#!/usr/bin/env python3
# Dresses the hand-made first mud level: a cabin with its fence and log pile beside the track,
# sandstone boulders and woods round the meadow, a bank of boulders round the meadow's edge with
# walls in it that keep the truck in, and the parking lamp as the levels have it. The
# level's ground comes from its terrain's seed, worked out here as the game does, so props stand on
# it. Everything else in the scene is left as it is; rerunning replaces what this writes.
# Usage: dress.py
import json, math, os, random, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen import PROPS, ROOT, boundary, lamp_parts, r3, skidmarks
import verges
from scenewrite import write_json

SCENE = os.path.join(ROOT, 'scenes', 'mud1.json')
GROUPS = ('Landmarks', 'Boulders', 'Woods', 'Grass', 'Banks', 'Boundary')
M32 = 0xffffffff


def lattice(x, z, seed):
    h = (x * 374761393 + z * 668265263 + seed * 2246822519) & M32
    h = ((h ^ (h >> 13)) * 1274126177) & M32
    h ^= h >> 16
    return (h & 0xFFFFFF) / float(0xFFFFFF)


def smooth_noise(x, z, seed):
    ix, iz = math.floor(x), math.floor(z)
    fx, fz = x - ix, z - iz
    fx, fz = fx * fx * (3 - 2 * fx), fz * fz * (3 - 2 * fz)
    a, b = lattice(ix, iz, seed), lattice(ix + 1, iz, seed)
    c, d = lattice(ix, iz + 1, seed), lattice(ix + 1, iz + 1, seed)
    return (a + (b - a) * fx) * (1 - fz) + (c + (d - c) * fx) * fz


def generated_heights(seed, samples):
    """The terrain's own hills from a seed, 0..1 (rows along z)."""
    h = []
    for r in range(samples):
        row = []
        for c in range(samples):
            x, z = c / (samples - 1), r / (samples - 1)
            v, amp, freq = 0.0, 1.0, 3.0
            for octave in range(4):
                n = smooth_noise(x * freq, z * freq, (seed + octave * 101) & M32)
                if octave >= 2:
                    n = 1 - abs(2 * n - 1)
                v += n * amp
                amp *= 0.45
                freq *= 2.1
            row.append(v)
        h.append(row)
    lo, hi = min(map(min, h)), max(map(max, h))
    span = hi - lo if hi - lo > 1e-6 else 1
    return [[(v - lo) / span for v in row] for row in h]


def main():
    scene = json.load(open(SCENE))
    objs = [o for o in scene['objects'] if o['name'] not in GROUPS]
    terr = next(o for o in objs if o['name'] == 'Terrain')
    t = next(c for c in terr['components'] if c['type'] == 'Terrain')
    n, (sx, sz), scale = t['resolution'], t['size'], t['heightScale']
    ox, _, oz = terr['position']
    grid = generated_heights(t['seed'], n)

    def ground(x, z):
        gx, gz = (x - ox) / sx * (n - 1), (z - oz) / sz * (n - 1)
        c, r = max(0, min(n - 2, int(gx))), max(0, min(n - 2, int(gz)))
        fx, fz = gx - c, gz - r
        top = grid[r][c] * (1 - fx) + grid[r][c + 1] * fx
        bottom = grid[r + 1][c] * (1 - fx) + grid[r + 1][c + 1] * fx
        return (top * (1 - fz) + bottom * fz) * scale

    def lowest(x, z, rad):
        return min(ground(x + a * rad, z + b * rad) for a, b in ((0, 0), (1, 1), (1, -1), (-1, 1), (-1, -1)))

    def prop(name, model, x, z, yaw=0, box=None, y=None, sc=None):
        o = {'name': name, 'position': [r3(x), r3(ground(x, z) if y is None else y), r3(z)], 'rotation': [0, r3(yaw), 0],
             'components': [{'type': 'MeshRenderer', 'mesh': 'models/%s.glb' % model, 'material': PROPS}]}
        if sc:
            o['scale'] = [r3(sc)] * 3
        if box:
            o['components'].append({'type': 'BoxCollider', 'size': box[0], 'centre': box[1]})
        return o

    # the cabin stands back on the left, its porch to the track, where the chase view sees it
    marks = [prop('Cabin', 'cabin', -17, 44, 0, ([5.8, 4.5, 6.8], [0, 2, 0]), y=lowest(-17, 44, 3.4) - 0.05),
             prop('LogPile', 'log_pile', -13.5, 52, 90, ([4.2, 1.6, 2.4], [0, 0.7, 0]), y=lowest(-13.5, 52, 2) - 0.05)]
    for k in range(4):
        marks.append(prop('Fence%d' % (k + 1), 'fence', -12.5, 33.5 + k * 3.2, 90))
    rnd = random.Random(7)
    spots = [(-17, 44, 7), (-13.5, 52, 4), (0, 17, 16), (3.2, 37, 6)]

    def clear(x, z, gap):
        return abs(x) > 9 and all(math.hypot(x - a, z - b) > r + gap for a, b, r in spots)

    boulders = []
    tries = 0
    while len(boulders) < 10 and tries < 1000:
        tries += 1
        x, z = rnd.uniform(-40, 40), rnd.uniform(-20, 90)
        if not clear(x, z, 2):
            continue
        w, h, d = rnd.uniform(1.0, 2.4), rnd.uniform(0.9, 2.0), rnd.uniform(1.0, 2.2)
        o = prop('Rock%d' % (len(boulders) + 1), 'rock_sand%d' % (len(boulders) % 3 + 1), x, z, rnd.uniform(0, 360),
                 ([1, 1, 1], [0, 0, 0]), y=lowest(x, z, w / 2) + h * 0.3)
        o['scale'] = [r3(w), r3(h), r3(d)]
        boulders.append(o)
        spots.append((x, z, max(w, d) / 2))
    trees = []
    kinds = ('birch', 'birch', 'pine', 'fir')
    while len(trees) < 80 and tries < 5000:
        tries += 1
        x, z = rnd.uniform(-110, 110), rnd.uniform(-60, 130)
        # the meadow by the track stays open: woods start well back from it
        if abs(x) < 24 or not clear(x, z, 3):
            continue
        trees.append(prop('Tree%d' % (len(trees) + 1), kinds[rnd.randrange(4)], x, z, rnd.uniform(0, 360),
                          ([0.5, 4, 0.5], [0, 2, 0]), y=ground(x, z) - 0.1, sc=rnd.uniform(0.8, 1.25)))
        spots.append((x, z, 1.6))
    # grass in tufts over the meadow either side of the track, thinning out away from it
    # (a random sequence of its own, so the banks after it stand where they stood)
    grnd, tufts = random.Random(11), []
    for _ in range(20000):
        if len(tufts) >= 420:
            break
        x, z = grnd.choice((-1, 1)) * (3.5 + 26 * grnd.random() ** 1.6), grnd.uniform(-16, 86)
        # off the pool, the parking zone and what stands on the meadow (not the open round the pool)
        if math.hypot(x, z - 14) < 7 or math.hypot(x, z - 34) < 7 or any(
                math.hypot(x - a, z - b) < r + 0.8 for a, b, r in spots if r < 16):
            continue
        for _ in range(grnd.choice((1, 2, 3))):
            gx, gz = x + grnd.uniform(-0.6, 0.6), z + grnd.uniform(-0.6, 0.6)
            tufts.append((gx, ground(gx, gz) - 0.03, gz, grnd.uniform(0, 360), grnd.uniform(0.7, 1.3), grnd.randrange(3)))
    grass = verges.field('mud1', tufts, False, ROOT)
    # the meadow's edge: a bank of big boulders shoulder to shoulder along each side, the walls in it
    banks = []
    inside = 5
    for side in range(4):
        for k in range(int(sx // 11)):
            u = -sx / 2 + 5.5 + k * 11
            x, z, yaw = [(u, -sz / 2 + inside, 0), (u, sz / 2 - inside, 180), (-sx / 2 + inside, u, 90),
                         (sx / 2 - inside, u, 270)][side]
            x, z = x + ox + sx / 2, z + oz + sz / 2
            w, h, d = rnd.uniform(12, 14), rnd.uniform(3.5, 5), rnd.uniform(5, 7)
            o = prop('Bank%d' % (len(banks) + 1), 'rock_sand%d' % (len(banks) % 3 + 1), x, z, yaw + rnd.uniform(-8, 8),
                     ([1, 1, 1], [0, 0, 0]), y=lowest(x, z, w / 2) + h * 0.3)
            o['scale'] = [r3(w), r3(h), r3(d)]
            banks.append(o)
    for o in objs:
        if o['name'] == 'Level' and not any(c['type'] == 'FallReset' for c in o['components']):
            o['components'].append({'type': 'FallReset'})
        if o['name'] == 'LampPost':
            o['children'] = lamp_parts()
    hud = [o for o in objs if o['name'] == 'HUD']
    objs = [o for o in objs if o['name'] != 'HUD']
    objs += [{'name': 'Landmarks', 'children': marks}, {'name': 'Boulders', 'children': boulders},
             {'name': 'Woods', 'children': trees}, grass, {'name': 'Banks', 'children': banks},
             boundary(ox, oz, sx, 20)] + hud
    # the ruts the truck leaves in the mud, before the HUD
    objs = [o for o in objs if o['name'] != 'Skidmarks']
    objs.insert(len(objs) - len(hud), skidmarks(False))
    scene['objects'] = objs
    write_json(SCENE, scene)


if __name__ == '__main__':
    main()
