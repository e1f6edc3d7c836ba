#!/usr/bin/env python3
# Race track generator: writes the height map, the area map and the scene JSON of a closed race
# track from its loop description, and the race HUD template (hud.py's, with every track's star
# limits).
# Usage: gen.py NAME [NAME...] (tracks in tracks.py: race1 race2 race3). The shipped tracks are
# its output; edit tracks.py, rerun, and drive the result. Output depends only on the description.
#
# Sections: the loop (its centreline from centreline.py, the profile), the ground, the scene (level,
# sky, terrain, the node chain with braking nodes, the start grid, cameras and the map, props).
import json, math, os, random, sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, '..', 'levelgen'))
sys.path.insert(0, os.path.join(HERE, '..'))
from gen import fbm, smoothstep  # noqa: E402  (the mission generator's ground noise)
from scenewrite import (PROPS, ROOT, ground_sampler, heading, nearest_finder, outdoors, r3, rock,  # noqa: E402
                        woods, write_json, write_scene, write_terrain)
from centreline import closed_catmull  # noqa: E402
import tracks  # noqa: E402
import hud  # noqa: E402
GRID_SLOTS = 6
# Cars on the grid, in order: the player's first (its template marks it as the player's car),
# then the computer's, two models taking turns.
CARS = ['cars/Comet', 'cars/BruteAI', 'cars/CometAI', 'cars/BruteAI', 'cars/CometAI', 'cars/BruteAI']


def template(name):
    with open(os.path.join(ROOT, 'templates', name + '.json')) as f:
        return json.load(f)


def view_points(name):
    """The player car's fixed view points (paths inside the car) and its chase settings."""
    for c in template(name)['components']:
        if c['type'] == 'VehicleControl':
            view = c.get('cameraView', {})
            return [v.lstrip('@') for v in view.get('cameraSwitchView', [])], view
    return [], {}


# ---- The loop

def smooth_loop(line, key, metres, total):
    vals = [p[key] for p in line]
    ss = [p['s'] for p in line]
    out = []
    for i in range(len(line)):
        tot = w = 0.0
        for j in range(len(line)):
            d = abs(ss[j] - ss[i])
            d = min(d, total - d)
            if d <= metres:
                ww = 1 - d / (metres + 1e-6)
                tot += vals[j] * ww
                w += ww
        out.append(tot / w)
    for p, v in zip(line, out):
        p[key] = v


def at(line, total, s):
    s %= total
    lo, hi = 0, len(line) - 1
    if s >= line[-1]['s']:
        a, b, t = line[-1], line[0], (s - line[-1]['s']) / max(1e-6, total - line[-1]['s'])
    else:
        while hi - lo > 1:
            mid = (lo + hi) // 2
            if line[mid]['s'] <= s:
                lo = mid
            else:
                hi = mid
        a, b = line[lo], line[hi]
        t = (s - a['s']) / max(1e-6, b['s'] - a['s'])
    r = {k: a[k] + (b[k] - a[k]) * t for k in a if k != 's'}
    ln = math.hypot(r['tx'], r['tz']) or 1
    r['tx'] /= ln
    r['tz'] /= ln
    r['s'] = s
    return r


def turn_ahead(line, total, s, ahead):
    a, b = at(line, total, s), at(line, total, s + ahead)
    return math.degrees(math.acos(max(-1, min(1, a['tx'] * b['tx'] + a['tz'] * b['tz']))))


def look(frm, to):
    """Euler angles (pitch, heading, 0) that look from one point to another."""
    dx, dy, dz = to[0] - frm[0], to[1] - frm[1], to[2] - frm[2]
    return [r3(math.degrees(math.atan2(-dy, math.hypot(dx, dz)))), r3(math.degrees(math.atan2(dx, dz))), 0]


# ---- One track

def build(T):
    name, size, seed = T['name'], T['size'], T['seed']
    cell = T.get('cell', 2.0)
    n = int(round(size / cell)) + 1
    cell = size / (n - 1)
    ox = oz = -size / 2
    line, total = closed_catmull(T['loop'])
    smooth_loop(line, 'y', T.get('smooth', 14), total)
    smooth_loop(line, 'bank', 10, total)
    smooth_loop(line, 'hw', 8, total)

    blend = T.get('blend', 14)
    nearest = nearest_finder(line, max(p['hw'] for p in line) + blend + 30)

    # ---- The ground: hills and a rim, the road cut and filled into it with its verges
    kinds = T['kinds']
    hills, base, rim = T.get('hills', 6), T.get('base', 10), T.get('rim', 25)
    mean_road = sum(p['y'] for p in line) / len(line)
    heights = [[0.0] * n for _ in range(n)]
    area = [[kinds['base']] * n for _ in range(n)]
    dists = [[1e9] * n for _ in range(n)]
    for r in range(n):
        z = oz + r * cell
        for c in range(n):
            x = ox + c * cell
            d, i = nearest(x, z)
            # the land follows the road's height nearby, so a pass climbs a mountainside
            road_y = line[i]['y'] if i >= 0 else mean_road
            land = base + (road_y - base) * (1 - smoothstep(((d if i >= 0 else 1e9) - 30) / 120.0))
            land += hills * (fbm(x / 70.0, z / 70.0, seed) - 0.5) * 2 + hills * 0.35 * (fbm(x / 18.0, z / 18.0, seed + 7) - 0.5)
            e = min(x - ox, ox + size - x, z - oz, oz + size - z)
            land += rim * smoothstep((40 - e) / 40.0)
            h = land
            if i >= 0:
                p = line[i]
                target = land + p['bank']
                hw = p['hw']
                t = smoothstep((d - hw) / blend)
                h = p['y'] + (target - p['y']) * t
                if d > hw + blend:
                    h = target + (land - target) * smoothstep((d - hw - blend) / 20.0)
                dists[r][c] = d
                if d <= hw:
                    area[r][c] = kinds['road']
                elif d <= hw + 1.5 and 'verge' in kinds:
                    area[r][c] = kinds['verge']
            heights[r][c] = h
            if 'high' in kinds and h > T.get('highLine', 1e9) and area[r][c] == kinds['base']:
                area[r][c] = kinds['high']
    scale = write_terrain(name, heights, area)
    ground = ground_sampler(heights, ox, oz, cell, scale)

    def beside(s, side, off):
        p = at(line, total, s)
        rx, rz = p['tz'], -p['tx']
        o = p['hw'] + off
        x, z = p['x'] + rx * o * side, p['z'] + rz * o * side
        return x, z, p

    # ---- The scene
    objs = []
    objs.append({'name': 'Level', 'components': [{
        'type': 'AIControl', 'controlMode': 2, 'firstAINode': '@Path/1', 'startPoint': '@Path/1'}]})
    objs += outdoors(T, name, size, ox, oz, scale, kinds['base'], [48, -35, 0], T.get('groundTag', 'dirt'))

    # The node chain: the lap node on the start line just ahead of the grid, then one every few
    # metres; closed, each node facing the next. A node before a tight turn is a braking node.
    step = T.get('nodeStep', 12)
    ss = [0.0]
    s = step
    while s < total - step * 0.6:
        ss.append(s)
        s += step
    nodes = []
    for k, s in enumerate(ss):
        p = at(line, total, s)
        q = at(line, total, ss[(k + 1) % len(ss)])
        here = [p['x'], ground(p['x'], p['z']) + 0.5, p['z']]
        there = [q['x'], ground(q['x'], q['z']) + 0.5, q['z']]
        nd = {'type': 'AINode', 'nextNode': '@Path/%d' % ((k + 1) % len(ss) + 1),
              'previousNode': '@Path/%d' % ((k - 1) % len(ss) + 1)}
        if turn_ahead(line, total, s + 6, 30) > 45:
            nd['nodeSetting'] = {'brakeing': True}
        nodes.append({'name': str(k + 1), 'position': [r3(v) for v in here], 'rotation': [0, look(here, there)[1], 0],
                      'components': [nd]})
    objs.append({'name': 'Path', 'components': [{'type': 'AIPath'}], 'children': nodes})

    # The start grid behind the line: two columns, rows six metres apart, staggered. Every car
    # heads for the lap node first and counts its first lap on coming back round to it.
    slots = []
    for k in range(GRID_SLOTS):
        row, col = k // 2, k % 2
        s = -5 - row * 7 - (3 if col else 0)
        x, z, p = beside(s, 1 if col else -1, -p_half(line, total, s) * 0.6)
        slots.append({'name': str(k + 1), 'position': [r3(x), r3(ground(x, z) + 0.6), r3(z)],
                      'rotation': [0, r3(heading(p['tx'], p['tz'])), 0]})
    objs.append({'name': 'Grid', 'children': slots})
    cars = []
    for k, template in enumerate(CARS[:GRID_SLOTS]):
        slot = slots[k]
        cars.append({'name': 'Player' if k == 0 else 'Car%d' % k, 'template': template,
                     'position': slot['position'], 'rotation': slot['rotation']})
    if cars:
        objs.append({'name': 'Cars', 'children': cars})
    # the start line across the road
    p0 = at(line, total, 0)
    objs.append({'name': 'StartLine', 'position': [r3(p0['x']), r3(ground(p0['x'], p0['z']) + 0.05), r3(p0['z'])],
                 'rotation': [0, r3(heading(p0['tx'], p0['tz'])), 0], 'scale': [r3(p0['hw'] * 1.8), 1, 0.8],
                 'components': [{'type': 'MeshRenderer', 'mesh': 'plane', 'material': '@material:ParkMarking'}]})

    # The race camera, first behind the grid looking up the road; and the map camera over the car.
    gx, gz, gp = beside(-30, 1, -gp_half(line, total))
    cam_at = [r3(gx), r3(ground(gx, gz) + 3), r3(gz)]
    g0 = slots[0]['position']
    vcam = {'type': 'VehicleCamera', 'lineOfSightMask': 1}
    if cars:
        views, chase = view_points(CARS[0])
        vcam.update({'target': '@Cars/Player', 'cameraSwitchView': ['@Cars/Player/' + v for v in views]})
        vcam.update({k: chase[k] for k in ('distance', 'height', 'angle') if k in chase})
    objs.append({'name': 'Camera', 'tag': 'MainCamera', 'position': cam_at, 'rotation': look(cam_at, g0),
                 'components': [{'type': 'Camera', 'sky': True, 'farClip': 700}, vcam]})
    plane_y = min(p['y'] for p in line)
    objs.append({'name': 'MapPlane', 'position': [0, r3(plane_y), 0]})
    objs.append({'name': 'MapCamera', 'position': [r3(g0[0]), r3(plane_y + 25), r3(g0[2])], 'rotation': [90, 0, 0],
                 'components': [{'type': 'Camera', 'depth': 1, 'orthographic': True, 'orthographicSize': 45,
                                 'nearClip': 1, 'farClip': 200, 'viewport': [0.80, 0.50, 0.18, 0.32],
                                 'background': [0.1, 0.12, 0.1, 1]}]})
    objs.append({'name': 'MiniMap', 'components': [{'type': 'MiniMap', 'mapPlane': '@MapPlane',
                                                    'miniMapCamera': '@MapCamera'}]})
    # dark tyre marks where a car slides
    objs.append({'name': 'Skidmarks', 'components': [{'type': 'Skidmarks'},
                                                     {'type': 'MeshRenderer', 'material': '@material:TyreMarks'}]})

    # ---- Props: the track's own things beside the road, rocks and woods beyond it
    rnd = random.Random(seed * 7 + 1)
    placed = []
    props = []
    for st in T.get('sites', []):
        every = st.get('every')
        spots = [st['s']]
        if every:
            gap, upto = every
            spots = []
            s = st['s']
            while s < min(total - 10, st['s'] + upto):
                spots.append(s)
                s += gap
        for s in spots:
            if (s < 8 or s > total - 30) and st['model'] not in ('fence', 'signpost'):
                continue
            x, z, p = beside(s, st['side'], st['off'])
            placed.append((x, z, 4))
            yaw = heading(p['tx'], p['tz']) + (90 if st['model'] == 'fence' else 0)
            comps = [{'type': 'MeshRenderer', 'mesh': 'models/%s.glb' % st['model'], 'material': PROPS}]
            # Rails and posts are only looked at: a car caught on one at the verge would stay there
            # (nothing puts a stuck car back that is still near its next node).
            if st['model'] not in ('fence', 'post', 'signpost'):
                comps.append({'type': 'BoxCollider', 'size': [1.2, 1.5, 1.2], 'centre': [0, 0.75, 0]})
            props.append({'name': '%s%d' % (st['model'].title().replace('_', ''), len(props) + 1),
                          'position': [r3(x), r3(ground(x, z) - 0.05), r3(z)], 'rotation': [0, r3(yaw), 0],
                          'components': comps})
    objs.append({'name': 'Props', 'children': props})

    count, stone = T.get('rocks', (0, 'sand'))
    rocks = []
    tries = 0
    while len(rocks) < count and tries < count * 30:
        tries += 1
        s = rnd.uniform(0, total)
        side = rnd.choice((1, -1))
        x, z, p = beside(s, side, rnd.uniform(4, 24))
        d, i = nearest(x, z)
        if i < 0 or d < line[i]['hw'] + 3.5:
            continue
        if any(math.hypot(x - a, z - b) < rr + 3 for a, b, rr in placed):
            continue
        sx, sy, sz = rnd.uniform(1.2, 3.4), rnd.uniform(1.0, 2.8), rnd.uniform(1.2, 3.2)
        rad = math.hypot(sx, sz) / 2
        low = min(ground(x + a * rad, z + b * rad) for a, b in ((0, 0), (1, 0), (-1, 0), (0, 1), (0, -1)))
        placed.append((x, z, rad))
        rocks.append(rock('Rock%d' % (len(rocks) + 1), [r3(x), r3(low - 0.3 + sy * 0.4), r3(z)],
                          [r3(rnd.uniform(-12, 12)), r3(rnd.uniform(0, 360)), r3(rnd.uniform(-12, 12))],
                          [r3(sx), r3(sy), r3(sz)], 'rock_%s%d' % (stone, len(rocks) % 3 + 1)))
    objs.append({'name': 'Rocks', 'children': rocks})

    coarse = [(p['x'], p['z']) for p in line[::8]]
    count, kinds_ = T.get('trees', (0, ()))
    trees = []
    tries = 0
    edge = 30
    gap = T.get('treeGap', 7)
    while len(trees) < count and tries < count * 60:
        tries += 1
        x, z = rnd.uniform(ox + edge, ox + size - edge), rnd.uniform(oz + edge, oz + size - edge)
        if min(math.hypot(x - a, z - b) for a, b in coarse) > T.get('woodsReach', 80):
            continue
        if fbm(x / 45.0, z / 45.0, seed + 51, 3) < T.get('woods', 0.45) and rnd.random() > 0.15:
            continue
        d, i = nearest(x, z)
        if i >= 0 and d < line[i]['hw'] + gap:
            continue
        if ground(x, z) > T.get('treeBelow', 1e9):
            continue
        if any(math.hypot(x - a, z - b) < rr + 2.5 for a, b, rr in placed):
            continue
        if any(math.hypot(x - t[0], z - t[1]) < 3.2 for t in trees):
            continue
        trees.append((x, z, kinds_[rnd.randrange(len(kinds_))], rnd.uniform(0.8, 1.35), rnd.uniform(0, 360)))
    objs.append(woods(trees, ground))

    objs.append({'name': 'HUD', 'template': 'hud/Race'})
    write_scene(name, objs)
    climb = max(p['y'] for p in line) - min(p['y'] for p in line)
    braking = sum(1 for nd in nodes if 'nodeSetting' in nd['components'][0])
    print('%s: %.0f m lap, %.0f m climb, %d nodes (%d braking), %d trees, %d rocks, %d props' % (
        name, total, climb, len(nodes), braking, len(trees), len(rocks), len(props)))
    return total


def p_half(line, total, s):
    return at(line, total, s)['hw']


def gp_half(line, total):
    return at(line, total, -30)['hw'] * 0.5


if __name__ == '__main__':
    names = sys.argv[1:] or sorted(tracks.TRACKS)
    for nm in names:
        build(tracks.TRACKS[nm])
    # The shared HUD carries every track's star limits (hud.py works them out from the loops).
    write_json(hud.PATH, hud.hud())
