# Scene writing shared by the level generator (tools/levelgen) and the track generator
# (tools/racegen): where the game's assets are, the JSON form every scene and template is kept in,
# the terrain's height and area maps with the ground as the game reads them back, the objects an
# outdoor scene opens with (sun, sky, terrain), and the rocks and woods both dress their ground with.
# Everything here is a plain function of its arguments, so a generator's output depends only on its
# description.
import json, math, os, struct

# Writes into the game's assets/ (or TARNWICK_ASSETS when set, to compare with what is there).
ROOT = os.environ.get('TARNWICK_ASSETS', os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'assets'))

# The one white lit material the props are drawn with: their paint is in their vertex colours.
PROPS = '@material:ModelColours'


def r3(v):
    return round(v, 3)


def heading(tx, tz):
    return math.degrees(math.atan2(tx, tz))


def write_json(path, doc):
    """A scene or template file as the game's data keeps them: one-space indents, UTF-8 as it is,
    a newline at the end."""
    with open(path, 'w') as f:
        json.dump(doc, f, indent=1, ensure_ascii=False)
        f.write('\n')


def write_scene(name, objs):
    write_json(ROOT + '/scenes/%s.json' % name, {'objects': objs})


def write_terrain(name, heights, area):
    """Writes terrain/NAME.pgm (16-bit heights, 0 to the returned height scale, the first grid row
    at the bottom of the picture) and terrain/NAME_areas.pgm (a surface kind a pixel). Refuses
    ground below 0.2 m, which the height map cannot hold. Returns the height scale in metres."""
    n = len(heights)
    lo = min(min(row) for row in heights)
    hi = max(max(row) for row in heights)
    if lo < 0.2:
        raise SystemExit(name + ': ground below 0.2 m: %f' % lo)
    scale = math.ceil(hi + 1)
    os.makedirs(ROOT + '/terrain', exist_ok=True)
    with open(ROOT + '/terrain/%s.pgm' % name, 'wb') as f:
        f.write(b'P5\n%d %d\n65535\n' % (n, n))
        for r in range(n - 1, -1, -1):
            f.write(b''.join(struct.pack('>H', int(round(max(0, heights[r][c]) / scale * 65535))) for c in range(n)))
    with open(ROOT + '/terrain/%s_areas.pgm' % name, 'wb') as f:
        f.write(b'P5\n%d %d\n255\n' % (n, n))
        for r in range(n - 1, -1, -1):
            f.write(bytes(int(area[r][c]) * 64 + 32 for c in range(n)))
    return scale


def ground_sampler(heights, ox, oz, cell, scale):
    """The ground height at (x, z) as the game will see it: the height map's quantised samples,
    bilinear on the grid (close enough for placing things on it)."""
    n = len(heights)

    def ground(x, z):
        gx, gz = (x - ox) / cell, (z - oz) / cell
        c = max(0, min(n - 2, int(gx)))
        r = max(0, min(n - 2, int(gz)))
        fx, fz = gx - c, gz - r

        def q(rr, cc):
            return round(max(0, heights[rr][cc]) / scale * 65535) / 65535 * scale
        return (q(r, c) * (1 - fx) + q(r, c + 1) * fx) * (1 - fz) + (q(r + 1, c) * (1 - fx) + q(r + 1, c + 1) * fx) * fz
    return ground


def nearest_finder(line, reach, bucket=8.0):
    """nearest(x, z) -> (distance, index) of the centreline point closest to (x, z) within about
    `reach` metres, (1e9, -1) when none is."""
    buckets = {}
    for i, p in enumerate(line):
        buckets.setdefault((int(p['x'] // bucket), int(p['z'] // bucket)), []).append(i)

    def nearest(x, z):
        bx, bz = int(x // bucket), int(z // bucket)
        rr = int(reach // bucket) + 1
        best, bi = 1e18, -1
        for ix in range(bx - rr, bx + rr + 1):
            for iz in range(bz - rr, bz + rr + 1):
                for i in buckets.get((ix, iz), ()):
                    p = line[i]
                    d = (p['x'] - x) ** 2 + (p['z'] - z) ** 2
                    if d < best:
                        best, bi = d, i
        return math.sqrt(best), bi
    return nearest


def outdoors(desc, name, size, ox, oz, scale, base, sun_rotation, ground_tag=None):
    """The sun, the sky and the terrain objects, each tuned by the description's `light`,
    `sunRotation`, `sky`, `surfaces` and `terrainLook`; the terrain tagged `ground_tag` when given."""
    sun = {'type': 'Light'}
    sun.update(desc.get('light', {}))
    sky = {'type': 'Atmosphere', 'fog': True}
    sky.update(desc.get('sky', {}))
    terr = {'type': 'Terrain', 'heightMap': 'terrain/%s.pgm' % name, 'areaMap': 'terrain/%s_areas.pgm' % name,
            'size': [size, size], 'heightScale': scale, 'baseSurface': base}
    terr.update(desc.get('surfaces', {}))
    terrain = {'name': 'Terrain'}
    if ground_tag is not None:
        terrain['tag'] = ground_tag
    terrain.update({'position': [ox, 0, oz],
                    'components': [terr, dict({'type': 'TerrainRenderer', 'material': '@material:Terrain'},
                                              **desc.get('terrainLook', {}))]})
    return [{'name': 'Sun', 'rotation': desc.get('sunRotation', sun_rotation), 'components': [sun]},
            {'name': 'Sky', 'components': [sky]}, terrain]


def rock(name, position, rotation, scale, model):
    """A solid boulder drawn with models/MODEL.glb (its unit box scaled to the rock)."""
    return {'name': name, 'position': position, 'rotation': rotation, 'scale': scale,
            'components': [{'type': 'MeshRenderer', 'mesh': 'models/%s.glb' % model, 'material': PROPS},
                           {'type': 'BoxCollider', 'size': [1, 1, 1]}]}


def woods(trees, ground):
    """The Woods group: a tree a (x, z, model, scale, yaw), sunk a little into the ground, its
    trunk solid."""
    return {'name': 'Woods', 'children': [
        {'name': 'Tree%d' % (k + 1), 'position': [r3(x), r3(ground(x, z) - 0.1), r3(z)], 'rotation': [0, r3(yaw), 0],
         'scale': [r3(sc), r3(sc), r3(sc)],
         'components': [{'type': 'MeshRenderer', 'mesh': 'models/%s.glb' % kind, 'material': PROPS},
                        {'type': 'BoxCollider', 'size': [0.5, 4, 0.5], 'centre': [0, 2, 0]}]}
        for k, (x, z, kind, sc, yaw) in enumerate(trees)]}
