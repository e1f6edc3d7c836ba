#!/usr/bin/env python3
# Level generator: writes a height map, an area map and the scene JSON of one mission level from a
# route description. Usage: gen.py NAME [NAME...] (levels defined in levels.py). The shipped mud
# levels 2-5 and snow levels 1-5 are its output (snow1's area map was kept from an earlier run so
# scripted tests of that level see the same ground); edit levels.py, rerun, and drive the result.
import json, math, os, random, struct, sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from scenewrite import (PROPS, ROOT, ground_sampler, heading, nearest_finder, outdoors, r3, rock,  # noqa: E402
                        woods, write_scene, write_terrain)


def glb_nodes(path):
    """The nodes of a .glb file by name, each with its place in the file (`at`) and the names of
    the nodes it is inside (`parents`); {} when there is no such file."""
    if not os.path.exists(path):
        return {}
    with open(path, 'rb') as f:
        data = f.read()
    length, = struct.unpack('<I', data[12:16])
    doc = json.loads(data[20:20 + length])
    nodes = doc.get('nodes', [])
    # where each node sits in the file's frame: its own translation after its parents'
    place = {}

    def walk(i, at, parents):
        n = nodes[i]
        t = n.get('translation', [0, 0, 0])
        place[n.get('name')] = dict(n, at=[at[k] + t[k] for k in range(3)], parents=parents)
        for c in n.get('children', []):
            walk(c, place[n.get('name')]['at'], parents + [n.get('name')])
    for i in doc.get('scenes', [{}])[doc.get('scene', 0)].get('nodes', []):
        walk(i, [0, 0, 0], [])
    return place


def lamp_parts():
    """The parking lamp beside a zone: the lamp model's pole and light when it is there, each
    drawn in its node's own frame at the node's place; the light keeps the ParkLight material,
    which the zone turns green. Without the model, a pole and a ball."""
    nodes = glb_nodes(os.path.join(ROOT, 'models', 'parking_lamp.glb'))
    if 'Pole' in nodes and 'Light' in nodes:
        if 'Pole' in nodes['Light']['parents']:
            raise SystemExit('parking_lamp.glb: the Light node is inside the Pole node, so the pole would draw it too')

        def part(name, node, material):
            return {'name': name, 'position': [r3(v) for v in node['at']],
                    'components': [{'type': 'MeshRenderer', 'mesh': 'models/parking_lamp.glb#' + node['name'],
                                    'material': material}]}
        return [part('Pole', nodes['Pole'], PROPS), part('Lamp', nodes['Light'], '@material:ParkLight')]
    return [{'name': 'Pole', 'position': [0, 2.5, 0], 'scale': [0.18, 5, 0.18],
             'components': [{'type': 'MeshRenderer', 'mesh': 'box', 'material': '@material:Chassis'}]},
            {'name': 'Lamp', 'position': [0, 5.3, 0], 'scale': [1.1, 1.1, 1.1],
             'components': [{'type': 'MeshRenderer', 'mesh': 'sphere', 'material': '@material:ParkLight'}]}]


def skidmarks(snow):
    """The marks the trucks leave: the ground's colour pressed darker, ruts where a wheel rolls
    through mud, tracks over all of the snow (deeper in the drifts)."""
    if snow:
        prints, material = [{'surface': 2, 'intensity': 0.55}, {'surface': 1, 'intensity': 0.9}], 'SnowTracks'
    else:
        prints, material = [{'surface': 1, 'intensity': 0.85}], 'MudRuts'
    return {'name': 'Skidmarks', 'components': [
        {'type': 'Skidmarks', 'maxMarks': 2048, 'markWidth': 0.34, 'groundOffset': 0.03, 'groundMarks': prints,
         'groundMarkSpacing': 0.5},
        {'type': 'MeshRenderer', 'material': '@material:' + material}]}


def boundary(ox, oz, size, top):
    """Walls a truck cannot pass round the ground's square: along each edge, just inside it, from
    below the ground to `top` metres. Where the ground rises to a bank at the edge they stand in
    the bank's crest and the bank is what the player sees; the level's FallReset is the last guard."""
    t = 4.0
    c = size / 2
    walls = [('WestWall', [ox + t / 2, oz + c], [t, size + 2 * t]), ('EastWall', [ox + size - t / 2, oz + c], [t, size + 2 * t]),
             ('SouthWall', [ox + c, oz + t / 2], [size + 2 * t, t]), ('NorthWall', [ox + c, oz + size - t / 2], [size + 2 * t, t])]
    return {'name': 'Boundary', 'children': [
        {'name': n, 'position': [r3(at[0]), r3(top / 2 - 5), r3(at[1])],
         'components': [{'type': 'BoxCollider', 'size': [r3(sz[0]), r3(top + 10), r3(sz[1])]}]}
        for n, at, sz in walls]}


# What a winch anchor is drawn with, by kind: model, collider (size, centre) and the marker's height.
ANCHOR_KINDS = {
    'post': ('anchor_post', ([1.0, 2.6, 1.0], [0, 1.2, 0])),
    'post_snow': ('anchor_post_snow', ([1.0, 2.6, 1.0], [0, 1.2, 0])),
    'pine': ('pine', ([0.9, 5, 0.9], [0, 2.5, 0])),
    'fir_snow': ('fir_snow', ([0.9, 5, 0.9], [0, 2.5, 0])),
    'rock': ('rock_sand1', ([1, 1, 1], [0, 0, 0])),
    'rock_granite': ('rock_granite2', ([1, 1, 1], [0, 0, 0])),
}


def anchor_object(k, x, y, z, kind, yaw=0.0, scale=None):
    """A winch anchor: the object tagged "anchor" (what a tap hooks), solid, with its ring marker,
    hidden until the winch is opened."""
    model, (extent, centre) = ANCHOR_KINDS[kind]
    o = {'name': 'Anchor%d' % k, 'tag': 'anchor', 'position': [r3(x), r3(y), r3(z)], 'rotation': [0, r3(yaw), 0],
         'components': [{'type': 'MeshRenderer', 'mesh': 'models/%s.glb' % model, 'material': PROPS},
                        {'type': 'BoxCollider', 'size': extent, 'centre': centre},
                        {'type': 'AnchorOpen', 'anchorObject': '@Anchors/Anchor%d/Marker' % k}],
         'children': [{'name': 'Marker', 'position': [0, 0.08, 0],
                       'components': [{'type': 'MeshRenderer', 'mesh': 'models/anchor_ring.glb', 'material': PROPS,
                                       'enabled': False}]}]}
    if scale:
        o['scale'] = [r3(v) for v in scale]
        # the ring keeps its size on a scaled rock
        o['children'][0]['scale'] = [r3(1 / v) for v in scale]
        o['children'][0]['position'] = [0, r3(-0.45), 0]
    return o


def smoothstep(t):
    t = max(0.0, min(1.0, t))
    return t * t * (3 - 2 * t)

def hash2(ix, iz, seed):
    h = (ix * 374761393 + iz * 668265263 + seed * 2147483647) & 0xffffffff
    h = ((h ^ (h >> 13)) * 1274126177) & 0xffffffff
    return ((h ^ (h >> 16)) & 0xffffff) / float(0xffffff)

def vnoise(x, z, seed):
    ix, iz = math.floor(x), math.floor(z)
    fx, fz = x - ix, z - iz
    fx, fz = fx * fx * (3 - 2 * fx), fz * fz * (3 - 2 * fz)
    a = hash2(ix, iz, seed); b = hash2(ix + 1, iz, seed)
    c = hash2(ix, iz + 1, seed); d = hash2(ix + 1, iz + 1, seed)
    return (a + (b - a) * fx) * (1 - fz) + (c + (d - c) * fx) * fz

def fbm(x, z, seed, octaves=4):
    v, amp, f, tot = 0.0, 1.0, 1.0, 0.0
    for o in range(octaves):
        v += vnoise(x * f, z * f, seed + o * 31) * amp
        tot += amp; amp *= 0.5; f *= 2.03
    return v / tot

def catmull(pts, step=1.0):
    """Dense centreline through control points (x, z, y, hw, bank): list of dicts with s."""
    out = []
    n = len(pts)
    for i in range(n - 1):
        p0 = pts[max(i - 1, 0)]; p1 = pts[i]; p2 = pts[i + 1]; p3 = pts[min(i + 2, n - 1)]
        seg = math.hypot(p2[0] - p1[0], p2[1] - p1[1])
        k = max(2, int(seg / step))
        for j in range(k):
            t = j / k
            t2, t3 = t * t, t * t * t
            def cr(a, b, c, d):
                return 0.5 * ((2 * b) + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3)
            x = cr(p0[0], p1[0], p2[0], p3[0]); z = cr(p0[1], p1[1], p2[1], p3[1])
            # heights, widths and banks: linear between control points
            vals = [p1[m] + (p2[m] - p1[m]) * t for m in range(2, len(p1))]
            out.append([x, z] + vals)
    out.append(list(pts[-1]))
    s = 0.0
    res = []
    for i, p in enumerate(out):
        if i: s += math.hypot(p[0] - out[i - 1][0], p[1] - out[i - 1][1])
        res.append({'x': p[0], 'z': p[1], 'y': p[2], 'hw': p[3], 'bank': p[4], 's': s})
    # tangents
    for i, p in enumerate(res):
        a = res[max(i - 2, 0)]; b = res[min(i + 2, len(res) - 1)]
        dx, dz = b['x'] - a['x'], b['z'] - a['z']
        l = math.hypot(dx, dz) or 1
        p['tx'], p['tz'] = dx / l, dz / l
    return res

def smooth_profile(line, key, metres):
    vals = [p[key] for p in line]
    ss = [p['s'] for p in line]
    out = []
    j0 = 0
    for i, p in enumerate(line):
        tot = w = 0.0
        for j in range(len(line)):
            d = abs(ss[j] - ss[i])
            if d <= metres:
                ww = 1 - d / (metres + 1e-6)
                tot += vals[j] * ww; w += ww
        out.append(tot / w)
    for p, v in zip(line, out): p[key] = v

def at_s(line, s):
    s = max(0.0, min(line[-1]['s'], s))
    lo, hi = 0, len(line) - 1
    while hi - lo > 1:
        m = (lo + hi) // 2
        if line[m]['s'] <= s: lo = m
        else: hi = m
    a, b = line[lo], line[hi]
    t = 0 if b['s'] == a['s'] else (s - a['s']) / (b['s'] - a['s'])
    r = {}
    for k in a:
        r[k] = a[k] + (b[k] - a[k]) * t
    l = math.hypot(r['tx'], r['tz']) or 1
    r['tx'] /= l; r['tz'] /= l
    return r

def build(L):
    name = L['name']
    size = L['size']
    cell = L.get('cell', 1.5)
    n = int(round(size / cell)) + 1
    cell = size / (n - 1)
    ox = oz = -size / 2
    seed = L['seed']
    line = catmull(L['route'])
    smooth_profile(line, 'y', L.get('smooth', 12))
    smooth_profile(line, 'bank', 10)
    smooth_profile(line, 'hw', 6)
    total = line[-1]['s']
    # Parking pad: the last metres of the road are flat.
    pad = L.get('pad', 16)
    yend = at_s(line, total - pad)['y']
    for p in line:
        if p['s'] > total - pad:
            p['y'] = yend
    # Ridges across the road.
    for (s0, h, ln) in L.get('ridges', []):
        for p in line:
            d = abs(p['s'] - s0)
            if d < ln / 2:
                p['y'] += h * math.cos(math.pi * d / ln) ** 2
    # Ledges: the road climbs a steep bank of `h` metres over `ln` metres and goes on from its top,
    # too steep for a truck to drive up; the winch (an anchor on the top) pulls it up.
    for (s0, h, ln) in L.get('ledges', []):
        for p in line:
            p['y'] += h * smoothstep((p['s'] - (s0 - ln / 2)) / ln)
    # The bank runs on across the whole level as a scarp, square to the road where the road climbs
    # it, so there is no way round it across the meadow: everything beyond its line stands `h`
    # higher. The road must cross the line only there.
    scarps = []

    def across(sc, x, z):
        # how far past the scarp's line a point lies: the line is straight where the road climbs
        # it and wanders a few metres either way further out, as a bank in the land would
        cx, cz, tx, tz = sc[:4]
        v = (x - cx) * tz - (z - cz) * tx
        wander = 5 * (0.6 * math.sin(v / 17.0) + 0.4 * math.sin(v / 41.0 + 1.3)) * smoothstep((abs(v) - 12) / 25.0)
        return (x - cx) * tx + (z - cz) * tz + wander

    for (s0, h, ln) in L.get('ledges', []):
        c = at_s(line, s0)
        scarps.append((c['x'], c['z'], c['tx'], c['tz'], h, ln))
        for p in line:
            u = across(scarps[-1], p['x'], p['z'])
            if (p['s'] > s0 + ln and u < ln / 2) or (p['s'] < s0 - ln and u > -ln / 2):
                raise SystemExit('%s: the road crosses the ledge line at %.0f m again, at s %.0f' % (name, s0, p['s']))

    def scarp(x, z):
        rise = 0.0
        for sc in scarps:
            h, ln = sc[4], sc[5]
            rise += h * smoothstep((across(sc, x, z) + ln / 2) / ln)
        return rise

    # The same rise by the distance along the road, as the road itself climbs the ledge: the road's
    # verges keep the road's own step, so where the road bends at a ledge its sides do not rise
    # ahead of it.
    def road_rise(s_):
        return sum(h * smoothstep((s_ - (s0 - ln / 2)) / ln) for (s0, h, ln) in L.get('ledges', []))
    pools = []
    for pl in L.get('pools', []):
        s0, ln, w, depth, drag = pl[:5]
        c = at_s(line, s0)
        pools.append({'x': c['x'], 'z': c['z'], 'y': c['y'], 'tx': c['tx'], 'tz': c['tz'], 'len': ln, 'w': w,
                      'depth': depth, 'drag': drag, 'plane': L.get('mudPlane', True) if len(pl) < 6 else pl[5]})
    # landmarks beside the road: where each stands, worked out before the ground is levelled under it
    sites = []
    for st in L.get('sites', []):
        c = at_s(line, st['s'])
        rx, rz = c['tz'], -c['tx']
        off = c['hw'] + st.get('off', 10)
        x, z = c['x'] + rx * off * st['side'], c['z'] + rz * off * st['side']
        sites.append(dict(st, x=x, z=z, heading=heading(c['tx'], c['tz'])))
    # winch anchors beside the road: (s, side, metres past the road's edge, kind)
    for (s_, side, off, kind) in L.get('anchors', []):
        c = at_s(line, s_)
        rx, rz = c['tz'], -c['tx']
        d_ = c['hw'] + off
        sites.append(dict(name='anchor', anchor=kind, s=s_, side=side, clear=4, x=c['x'] + rx * d_ * side,
                          z=c['z'] + rz * d_ * side, heading=heading(c['tx'], c['tz'])))
    nearest = nearest_finder(line, max(p['hw'] for p in line) + L.get('blend', 14) + 22)

    hills = L.get('hills', 6)
    base = L.get('base', 10)
    rim = L.get('rim', 25)
    blend = L.get('blend', 14)
    kinds = L['kinds']  # base, road, pool, patch, steep
    heights = [[0.0] * n for _ in range(n)]
    area = [[kinds['base']] * n for _ in range(n)]
    dists = [[1e9] * n for _ in range(n)]
    for r in range(n):
        z = oz + r * cell
        for c in range(n):
            x = ox + c * cell
            land = base + hills * (fbm(x / 70.0, z / 70.0, seed) - 0.5) * 2 + hills * 0.35 * (fbm(x / 18.0, z / 18.0, seed + 7) - 0.5)
            e = min(x - ox, ox + size - x, z - oz, oz + size - z)
            land += rim * smoothstep((40 - e) / 40.0)
            # the scarp dies away up the rim's bank, which is too steep to drive along
            rise = scarp(x, z) * (1 - smoothstep((40 - e) / 40.0))
            d, i = nearest(x, z)
            h = land + rise
            if i >= 0:
                p = line[i]
                # past either end of the road the corridor is round, not cut off
                target = land + p['bank'] + road_rise(p['s'])
                hw = p['hw']
                t = smoothstep((d - hw) / blend)
                h = p['y'] + (target - p['y']) * t
                # within the blend the bank is the road's, further out the land's
                if d > hw + blend:
                    h = target + (land + rise - target) * smoothstep((d - hw - blend) / 20.0)
                dists[r][c] = d
                if d <= hw: area[r][c] = kinds['road']
            for pl in pools:
                u = (x - pl['x']) * pl['tx'] + (z - pl['z']) * pl['tz']
                v = (x - pl['x']) * pl['tz'] - (z - pl['z']) * pl['tx']
                fu = abs(u) / (pl['len'] / 2); fv = abs(v) / (pl['w'] / 2)
                if fu < 1.25 and fv < 1.25:
                    k = (1 - smoothstep((fu - 0.75) / 0.5)) * (1 - smoothstep((fv - 0.75) / 0.5))
                    h -= pl['depth'] * k
                    if fu < 1.15 and fv < 1.15: area[r][c] = kinds['pool']
            heights[r][c] = h
            # wet hollows in the meadows: patches of another surface off the road
            if 'blotch' in kinds and area[r][c] == kinds['base'] and (i < 0 or d > line[i]['hw'] + 2.5):
                if fbm(x / 22.0, z / 22.0, seed + 99, 3) > L.get('blotchLevel', 0.68):
                    area[r][c] = kinds['blotch']
    # level ground under the landmarks that ask for it, away from the road and its verges
    widest = max(p['hw'] for p in line)
    for st in sites:
        rad = st.get('flat', 0)
        if not rad: continue
        # levelled across a scarp, the ground would make a ramp up it
        for sc in scarps:
            reach = rad + 8 + sc[5]
            sides = {across(sc, st['x'] + reach * math.cos(a * math.pi / 8), st['z'] + reach * math.sin(a * math.pi / 8)) > 0
                     for a in range(16)}
            if len(sides) > 1 or abs(across(sc, st['x'], st['z'])) < reach:
                raise SystemExit('%s: %s is levelled across the ledge line' % (name, st.get('name', 'a site')))
        ring = [(r, c) for r in range(n) for c in range(n)
                if math.hypot(ox + c * cell - st['x'], oz + r * cell - st['z']) < rad + 8]
        inner = [heights[r][c] for r, c in ring if math.hypot(ox + c * cell - st['x'], oz + r * cell - st['z']) < rad]
        if not inner: continue
        level = sum(inner) / len(inner) - st.get('sink', 0)
        for r, c in ring:
            if dists[r][c] < widest + 4: continue
            w = 1 - smoothstep((math.hypot(ox + c * cell - st['x'], oz + r * cell - st['z']) - rad) / 8)
            heights[r][c] += (level - heights[r][c]) * w
    # patches of another surface on the road: (s0, length, kind key)
    if L.get('patches'):
        for r in range(n):
            z = oz + r * cell
            for c in range(n):
                x = ox + c * cell
                d, i = nearest(x, z)
                if i < 0: continue
                p = line[i]
                for (s0, ln, key, *wid) in L['patches']:
                    ww = wid[0] if wid else p['hw'] + 1
                    if abs(p['s'] - s0) < ln / 2 and d < ww:
                        area[r][c] = kinds[key]
    # a cleared pad under the parking zone, so its marking reads
    if 'pad' in kinds:
        zc0 = at_s(line, total - 5)
        for r in range(n):
            z = oz + r * cell
            for c in range(n):
                x = ox + c * cell
                u = (x - zc0['x']) * zc0['tx'] + (z - zc0['z']) * zc0['tz']
                v = (x - zc0['x']) * zc0['tz'] - (z - zc0['z']) * zc0['tx']
                if abs(u) < 7.5 and abs(v) < 4.5:
                    area[r][c] = kinds['pad']
    # steep ground
    if 'steep' in kinds:
        for r in range(1, n - 1):
            for c in range(1, n - 1):
                gx = (heights[r][c + 1] - heights[r][c - 1]) / (2 * cell)
                gz = (heights[r + 1][c] - heights[r - 1][c]) / (2 * cell)
                if math.hypot(gx, gz) > L.get('steepSlope', 0.7) and area[r][c] == kinds['base']:
                    area[r][c] = kinds['steep']
    scale = write_terrain(name, heights, area)
    ground = ground_sampler(heights, ox, oz, cell, scale)

    objs = []
    objs.append({'name': 'Level', 'components': [{
        'type': 'AIControl', 'firstAINode': '@Path/1', 'startPoint': '@StartPoint',
        'CarsPrefabs': ['@template:trucks/Pickup', '@template:trucks/Ranger', '@template:trucks/Hauler']},
        {'type': 'FallReset'}]})
    objs += outdoors(L, name, size, ox, oz, scale, kinds['base'], [50, -30, 0])
    lead = L.get('lead', 20)
    s0 = at_s(line, lead)
    objs.append({'name': 'StartPoint', 'position': [r3(s0['x']), r3(ground(s0['x'], s0['z']) + 2.2), r3(s0['z'])],
                 'rotation': [0, r3(heading(s0['tx'], s0['tz'])), 0]})
    for i, pl in enumerate(pools):
        gy = pl['y']
        o = {'name': 'MudPool%d' % (i + 1) if L.get('poolName', 'MudPool') == 'MudPool' else '%s%d' % (L['poolName'], i + 1),
             'position': [r3(pl['x']), r3(gy + 0.5), r3(pl['z'])],
             'rotation': [0, r3(heading(pl['tx'], pl['tz'])), 0],
             'components': [{'type': 'BoxCollider', 'isTrigger': True, 'size': [r3(pl['w'] * 0.9), 4, r3(pl['len'] * 0.9)]},
                            {'type': 'MudPhysics', 'dragValue': pl['drag']}]}
        if pl['plane']:
            o['children'] = [{'name': 'Mud', 'position': [0, r3(-0.5 - pl['depth'] * 0.3), 0],
                              'scale': [r3(pl['w'] * 1.1), 1, r3(pl['len'] * 1.1)],
                              'components': [{'type': 'MeshRenderer', 'mesh': 'models/mud_pool.glb', 'material': '@material:Mud'}]}]
        objs.append(o)
    # parking zone at the end of the road, lengthwise
    zs = total - 5
    zc = at_s(line, zs)
    zy = ground(zc['x'], zc['z'])
    hd = heading(zc['tx'], zc['tz'])
    objs.append({'name': 'ParkingZone', 'position': [r3(zc['x']), r3(zy + 0.5), r3(zc['z'])], 'rotation': [0, r3(hd), 0],
                 'components': [{'type': 'BoxCollider', 'isTrigger': True, 'size': [4, 4, 8]},
                                {'type': 'Finish', 'ParkLight': '@material:ParkLight'}],
                 'children': [{'name': 'Marking', 'position': [0, -0.44, 0], 'scale': [4, 1, 8],
                               'components': [{'type': 'MeshRenderer', 'mesh': 'plane', 'material': '@material:ParkMarking'}]}]})
    rx, rz = zc['tz'], -zc['tx']  # right of the road
    lx, lz = zc['x'] + rx * 3.2 + zc['tx'] * 3, zc['z'] + rz * 3.2 + zc['tz'] * 3
    objs.append({'name': 'LampPost', 'position': [r3(lx), r3(ground(lx, lz) - 0.1), r3(lz)], 'children': lamp_parts()})
    # the route, node by node
    step = L.get('nodeStep', 14)
    ss = [lead]
    while ss[-1] + step < zs - 3: ss.append(ss[-1] + step)
    ss.append(zs)
    nodes = []
    for k, s in enumerate(ss):
        p = at_s(line, s)
        nd = {'type': 'AINode'}
        if k + 1 < len(ss): nd['nextNode'] = '@Path/%d' % (k + 2)
        if k > 0: nd['previousNode'] = '@Path/%d' % k
        # a sharp bend ahead: brake for it
        a = at_s(line, s); b = at_s(line, min(s + 18, total))
        turn = math.degrees(math.acos(max(-1, min(1, a['tx'] * b['tx'] + a['tz'] * b['tz']))))
        if turn > 40: nd['nodeSetting'] = {'brakeing': True}
        nodes.append({'name': str(k + 1), 'position': [r3(p['x']), r3(ground(p['x'], p['z']) + 0.5), r3(p['z'])],
                      'components': [nd]})
    objs.append({'name': 'Path', 'components': [{'type': 'AIPath'}], 'children': nodes})
    objs.append(skidmarks(L['kinds'].get('base') == 2))
    # marker posts along the road edges
    if L.get('posts'):
        every = L['posts'][1]
        posts = []
        s = 10.0
        k = 0
        while s < total - 12:
            p = at_s(line, s)
            rx, rz = p['tz'], -p['tx']
            for side in (1, -1):
                off = p['hw'] + 1.0
                x, z = p['x'] + rx * off * side, p['z'] + rz * off * side
                k += 1
                post = {'name': 'Post%d' % k, 'position': [r3(x), r3(ground(x, z)), r3(z)], 'children': [
                    {'name': 'Stake', 'components': [{'type': 'MeshRenderer', 'mesh': 'models/%s.glb' % L['posts'][0],
                                                      'material': PROPS}]}]}
                posts.append(post)
            s += every
        objs.append({'name': 'Markers', 'children': posts})
    # boulders beside the road, kept clear of the road, the pools, the parking zone and the landmarks
    if L.get('rocks'):
        rnd = random.Random(seed * 7 + 1)
        count, stone = L['rocks']
        rocks = []
        tries = 0
        while len(rocks) < count and tries < count * 20:
            tries += 1
            s = rnd.uniform(0, total)
            p = at_s(line, s)
            side = rnd.choice((1, -1))
            off = p['hw'] + rnd.uniform(3.5, 16)
            rx, rz = p['tz'], -p['tx']
            x, z = p['x'] + rx * off * side, p['z'] + rz * off * side
            d, i = nearest(x, z)
            if i < 0 or d < line[i]['hw'] + 3: continue
            if any(math.hypot(x - pl['x'], z - pl['z']) < pl['len'] + 4 for pl in pools): continue
            if math.hypot(x - zc['x'], z - zc['z']) < 14: continue
            if any(math.hypot(x - q[0], z - q[1]) < 5 for q in rocks): continue
            if any(math.hypot(x - st['x'], z - st['z']) < st.get('clear', 6) for st in sites): continue
            sx, sy, sz = rnd.uniform(1.2, 3.2), rnd.uniform(1.2, 2.8), rnd.uniform(1.2, 3.0)
            rad = math.hypot(sx, sz) / 2
            low = min(ground(x + a * rad, z + b * rad) for a, b in ((0, 0), (1, 0), (-1, 0), (0, 1), (0, -1)))
            rocks.append((x, z))
            objs.append(rock('Rock%d' % len(rocks), [r3(x), r3(low - 0.3 + sy * 0.4), r3(z)],
                             [r3(rnd.uniform(-12, 12)), r3(rnd.uniform(0, 360)), r3(rnd.uniform(-12, 12))],
                             [r3(sx), r3(sy), r3(sz)], 'rock_%s%d' % (stone, len(rocks) % 3 + 1)))
    else:
        rocks = []
    # the landmarks by the road: each level's own view from its start
    if any('anchor' not in st for st in sites):
        marks = []
        for st in sites:
            if 'anchor' in st: continue
            foot = st.get('foot', 0)  # stands on the lowest ground under its corners (a tower's legs)
            y = min(ground(st['x'] + a * foot, st['z'] + b * foot) for a, b in ((0, 0), (1, 1), (1, -1), (-1, 1), (-1, -1)))
            o = {'name': st['name'], 'position': [r3(st['x']), r3(y + st.get('lift', 0)), r3(st['z'])],
                 'rotation': [0, r3(st['heading'] + (180 if st['side'] > 0 else 0) + st.get('yaw', 0)), 0],
                 'components': [{'type': 'MeshRenderer', 'mesh': 'models/%s.glb' % st['model'], 'material': PROPS}]}
            if 'box' in st:
                extent, centre = st['box']
                o['components'].append({'type': 'BoxCollider', 'size': extent, 'centre': centre})
            marks.append(o)
        objs.append({'name': 'Landmarks', 'children': marks})
    # woods beyond the road: trees in clumps where a noise field is high, kept off the road, the
    # pools, the parking zone, the landmarks and the rocks, and within sight of the road (past
    # that the fog hides them, and drawing them would cost for nothing); each trunk is solid
    coarse = [(p['x'], p['z']) for p in line[::8]]

    def in_sight(x, z):
        return min(math.hypot(x - a, z - b) for a, b in coarse) < L.get('woodsReach', 90)
    if L.get('trees'):
        count, kinds_ = L['trees']
        rnd = random.Random(seed * 13 + 5)
        trees = []
        tries = 0
        edge = 36
        while len(trees) < count and tries < count * 40:
            tries += 1
            x, z = rnd.uniform(ox + edge, ox + size - edge), rnd.uniform(oz + edge, oz + size - edge)
            if not in_sight(x, z): continue
            if fbm(x / 45.0, z / 45.0, seed + 51, 3) < L.get('woods', 0.45) and rnd.random() > 0.15: continue
            d, i = nearest(x, z)
            if i >= 0 and d < line[i]['hw'] + 7: continue
            if any(math.hypot(x - pl['x'], z - pl['z']) < pl['len'] + 6 for pl in pools): continue
            if math.hypot(x - zc['x'], z - zc['z']) < 18: continue
            if any(math.hypot(x - st['x'], z - st['z']) < st.get('clear', 6) + 2 for st in sites): continue
            if any(math.hypot(x - q[0], z - q[1]) < 3.5 for q in rocks): continue
            if any(math.hypot(x - q[0], z - q[1]) < 3.2 for q in trees): continue
            sc = rnd.uniform(0.75, 1.3)
            kind = kinds_[rnd.randrange(len(kinds_))]
            trees.append((x, z, kind, sc, rnd.uniform(0, 360)))
        objs.append(woods(trees, ground))
        # and boulders among them, far from the road: half as many as beside it
        if L.get('rocks'):
            strays = []
            tries = 0
            while len(strays) < L['rocks'][0] // 2 and tries < 2000:
                tries += 1
                x, z = rnd.uniform(ox + edge, ox + size - edge), rnd.uniform(oz + edge, oz + size - edge)
                if not in_sight(x, z): continue
                d, i = nearest(x, z)
                if i >= 0 and d < line[i]['hw'] + 20: continue
                if any(math.hypot(x - st['x'], z - st['z']) < st.get('clear', 6) + 2 for st in sites): continue
                if any(math.hypot(x - q[0], z - q[1]) < 4 for q in trees + strays): continue
                sx, sy, sz = rnd.uniform(1.5, 4.0), rnd.uniform(1.2, 3.0), rnd.uniform(1.5, 3.6)
                rad = math.hypot(sx, sz) / 2
                low = min(ground(x + a * rad, z + b * rad) for a, b in ((0, 0), (1, 0), (-1, 0), (0, 1), (0, -1)))
                strays.append((x, z, sx, sy, sz, low, rnd.uniform(0, 360)))
            objs.append({'name': 'Boulders', 'children': [
                rock('Boulder%d' % (k + 1), [r3(x), r3(low - 0.3 + sy * 0.4), r3(z)], [0, r3(yaw), 0],
                     [r3(sx), r3(sy), r3(sz)], 'rock_%s%d' % (L['rocks'][1], k % 3 + 1))
                for k, (x, z, sx, sy, sz, low, yaw) in enumerate(strays)]})
    # grass on the verges, off the pools, the parking zone, the rocks and the landmarks
    import verges

    def keep_off(x, z):
        return (all(math.hypot(x - pl['x'], z - pl['z']) > max(pl['len'], pl['w']) / 2 + 1.5 for pl in pools)
                and math.hypot(x - zc['x'], z - zc['z']) > 9
                and all(math.hypot(x - q[0], z - q[1]) > 1.8 for q in rocks)
                and all(math.hypot(x - st['x'], z - st['z']) > st.get('clear', 6) for st in sites))
    grass = verges.verges(L, line, ground, nearest, keep_off, ROOT)
    if grass:
        objs.append(grass)
    # weather following the truck, swaying trees, the vegetation and snow settings
    import weather
    weather.dress(L, objs, next(o for o in objs if o['name'] == 'StartPoint'))
    # at the foot of each ledge boulders close the verges on both sides, so the road's climb is
    # the one way up there
    if L.get('ledges'):
        lrnd = random.Random(seed * 17 + 3)
        walls = []
        for k, (s0, h, ln) in enumerate(L['ledges']):
            p = at_s(line, s0 - ln / 2)
            rx, rz = p['tz'], -p['tx']
            for side in (1, -1):
                off = p['hw'] + 0.6
                while off < p['hw'] + L.get('ledgeReach', 22):
                    sx, sy, sz = lrnd.uniform(2.6, 3.4), lrnd.uniform(2.6, 3.6), lrnd.uniform(2.6, 3.4)
                    x, z = p['x'] + rx * (off + sx / 2) * side, p['z'] + rz * (off + sx / 2) * side
                    low = min(ground(x + a, z + b) for a, b in ((0, 0), (1, 0), (-1, 0), (0, 1), (0, -1)))
                    walls.append(rock('Ledge%dRock%d' % (k + 1, len(walls) + 1),
                                      [r3(x), r3(low - 0.4 + sy * 0.4), r3(z)],
                                      [0, r3(heading(p['tx'], p['tz']) + lrnd.uniform(-20, 20)), 0],
                                      [r3(sx), r3(sy), r3(sz)],
                                      'rock_%s%d' % (L.get('rocks', (0, 'sand'))[1], len(walls) % 3 + 1)))
                    off += sx * 0.8
        objs.append({'name': 'Ledges', 'children': walls})
    anchors = [st for st in sites if 'anchor' in st]
    if anchors:
        group = []
        for st in anchors:
            kind = st['anchor']
            if kind.startswith('rock'):
                sc = (2.2, 2.0, 2.2)
                y = min(ground(st['x'] + a, st['z'] + b) for a, b in ((0, 0), (1, 0), (-1, 0), (0, 1), (0, -1))) + 0.6
                group.append(anchor_object(len(group) + 1, st['x'], y, st['z'], kind, st['heading'], sc))
            else:
                group.append(anchor_object(len(group) + 1, st['x'], ground(st['x'], st['z']) - 0.1, st['z'], kind, st['heading']))
        objs.append({'name': 'Anchors', 'children': group})
    objs.append(boundary(ox, oz, size, scale + 10))
    for extra in L.get('extra', []):
        objs.append(extra(ground))
    objs.append({'name': 'HUD', 'template': 'hud/Mission'})
    write_scene(name, objs)
    # steepest grade over 10 m and tightest bend (radius over 10 m) of the road, for tuning
    grade = 0; radius = 1e9
    for i in range(len(line)):
        j = min(len(line) - 1, i + 10)
        if line[j]['s'] - line[i]['s'] > 5:
            ds = line[j]['s'] - line[i]['s']
            grade = max(grade, abs(line[j]['y'] - line[i]['y']) / ds)
            da = math.acos(max(-1, min(1, line[i]['tx'] * line[j]['tx'] + line[i]['tz'] * line[j]['tz'])))
            if da > 1e-3: radius = min(radius, ds / da)
    print('  grade %.0f%%, tightest radius %.0f m' % (grade * 100, radius))
    print('%s: %d samples, %.0f m route, height %.0f m, %d nodes, %d pools, zone at %.1f %.1f %.1f' % (
        name, n, total, scale, len(nodes), len(pools), zc['x'], zy, zc['z']))

if __name__ == '__main__':
    sys.path.insert(0, os.path.dirname(__file__))
    import levels
    for nm in sys.argv[1:]:
        build(levels.LEVELS[nm])
