# Grass on a level's verges, for gen.py: tufts of clumps along both sides of the road, thicker
# where a noise field along the road is high, kept off the road, the mud pools, the parking zone
# and the rocks. The clumps are written as the level's placement list (terrain/NAME_grass.json),
# in patches of a square of PATCH metres, and tools/models/grass.py merges each patch into one
# node of models/grass_NAME.glb; the scene gets one drawn object a patch, at the patch's place,
# so the renderer draws the few patches near the eye and leaves the others out.
#
#   verges(L, line, ground, nearest, keep_off, root)   the scene's Grass object (None for no grass)
#   field(name, clumps, snowy, root)                   the same from clumps placed by the caller

import importlib.util, json, math, os, random

PATCH = 16.0
MATERIAL = '@material:Grass'


def r3(v):
    return round(v, 3)


def _models_grass():
    """tools/models/grass.py, which makes the patches' model file."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'models', 'grass.py')
    spec = importlib.util.spec_from_file_location('grass_models', path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def places(L, line, ground, nearest, keep_off):
    """The clumps as (x, y, z, yaw, scale, variant): tufts every metre or so along each verge,
    from just past the road's edge to a few metres out, where `keep_off(x, z)` allows."""
    rnd = random.Random(L['seed'] * 31 + 7)
    step, every, reach = L.get('grass', (1.2, 0.55, 5.0))
    clumps = []
    total = line[-1]['s']
    s = 4.0
    # position along the road: the index of the dense line at or before s
    k = 0
    while s < total - 4:
        while k + 1 < len(line) and line[k + 1]['s'] <= s:
            k += 1
        p = line[k]
        rx, rz = p['tz'], -p['tx']
        for side in (1, -1):
            # thick and thin stretches, a few tens of metres long
            dense = 0.5 + 0.5 * math.sin(s / 23.0 + side * 1.7 + L['seed']) * math.cos(s / 9.0 - side)
            if rnd.random() > every + 0.5 * dense:
                continue
            for _ in range(rnd.choice((1, 2, 2, 3, 3))):
                off = p['hw'] + 0.5 + reach * rnd.random() ** 1.5
                along = rnd.uniform(-0.6, 0.6)
                x = p['x'] + rx * off * side + p['tx'] * along
                z = p['z'] + rz * off * side + p['tz'] * along
                d, i = nearest(x, z)
                if i < 0 or d < line[i]['hw'] + 0.35 or not keep_off(x, z):
                    continue
                clumps.append((x, ground(x, z) - 0.03, z, rnd.uniform(0, 360), rnd.uniform(0.7, 1.3),
                               rnd.randrange(3)))
        s += step
    return clumps


def verges(L, line, ground, nearest, keep_off, root):
    if not L.get('grass', True):
        return None
    return field(L['name'], places(L, line, ground, nearest, keep_off), L['kinds']['base'] == 2, root)


def field(name, clumps, snowy, root):
    """Writes level `name`'s placement list and grass model from its clumps (x, y, z, yaw, scale,
    variant) and answers the scene's Grass object."""
    cells = {}
    for c in clumps:
        cells.setdefault((math.floor(c[0] / PATCH), math.floor(c[2] / PATCH)), []).append(c)
    patches = []
    for key in sorted(cells):
        group = cells[key]
        at = [r3(sum(c[0] for c in group) / len(group)), r3(min(c[1] for c in group)),
              r3(sum(c[2] for c in group) / len(group))]
        patches.append({'name': 'Patch%d' % (len(patches) + 1), 'at': at, 'clumps': [
            [r3(x - at[0]), r3(y - at[1]), r3(z - at[2]), round(yaw, 1), round(sc, 2), v]
            for x, y, z, yaw, sc, v in group]})
    placement = {'palette': 'dry' if snowy else 'green', 'patches': patches}
    with open(os.path.join(root, 'terrain', '%s_grass.json' % name), 'w') as f:
        json.dump(placement, f, separators=(',', ':'))
        f.write('\n')
    models = _models_grass()
    models.glb.write(os.path.join(root, 'models', 'grass_%s.glb' % name), models.field(placement))
    print('  grass: %d clumps in %d patches' % (len(clumps), len(patches)))
    return {'name': 'Grass', 'children': [
        {'name': p['name'], 'position': p['at'],
         'components': [{'type': 'MeshRenderer', 'mesh': 'models/grass_%s.glb#%s' % (name, p['name']),
                         'material': MATERIAL}]} for p in patches]}
