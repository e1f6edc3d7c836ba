# Shape builders for the model tools: each returns a glb.Part (triangle lists with normals and
# colours). Flat shading (one normal per face) is the default; smooth=True shares normals so round
# things (tyres, rocks, tree crowns) light softly. Units are metres, +y up, +z forward.
import math
from glb import Part


def _sub(a, b): return (a[0] - b[0], a[1] - b[1], a[2] - b[2])
def _cross(a, b): return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])
def _norm(v):
    l = math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) or 1.0
    return (v[0] / l, v[1] / l, v[2] / l)


def triangles(tris, color):
    """Flat-shaded triangles: a list of (a, b, c) points, wound counter-clockwise seen from outside."""
    p = Part()
    for a, b, c in tris:
        n = _norm(_cross(_sub(b, a), _sub(c, a)))
        for v in (a, b, c):
            p.indices.append(p.add_vertex(v, n, color))
    return p


def quads(qs, color):
    tris = []
    for a, b, c, d in qs:
        tris += [(a, b, c), (a, c, d)]
    return triangles(tris, color)


def outward(tris, centre):
    """Winds each triangle of a convex solid so that its face points away from `centre`."""
    out = []
    for a, b, c in tris:
        n = _cross(_sub(b, a), _sub(c, a))
        m = ((a[0] + b[0] + c[0]) / 3 - centre[0], (a[1] + b[1] + c[1]) / 3 - centre[1], (a[2] + b[2] + c[2]) / 3 - centre[2])
        out.append((a, b, c) if n[0] * m[0] + n[1] * m[1] + n[2] * m[2] >= 0 else (a, c, b))
    return out


def _quad_tris(qs):
    tris = []
    for a, b, c, d in qs:
        tris += [(a, b, c), (a, c, d)]
    return tris


def box(size, center=(0, 0, 0), color=(1, 1, 1), bevel=0.0):
    """An axis-aligned box; a bevel cuts its vertical edges (a softer, less boxy outline)."""
    sx, sy, sz = (s / 2 for s in size)
    cx, cy, cz = center
    b = min(bevel, sx * 0.9, sz * 0.9)
    # outline in x/z, counter-clockwise seen from above
    if b > 0:
        ring = [(sx - b, -sz), (sx, -sz + b), (sx, sz - b), (sx - b, sz), (-sx + b, sz), (-sx, sz - b), (-sx, -sz + b), (-sx + b, -sz)]
    else:
        ring = [(sx, -sz), (sx, sz), (-sx, sz), (-sx, -sz)]
    return prism([(cx + x, cz + z) for x, z in ring], cy - sy, cy + sy, color)


def prism(outline, y0, y1, color):
    """A vertical prism over a convex x/z outline (either turn)."""
    qs, tris = [], []
    n = len(outline)
    for i in range(n):
        (x0, z0), (x1, z1) = outline[i], outline[(i + 1) % n]
        qs.append(((x0, y0, z0), (x0, y1, z0), (x1, y1, z1), (x1, y0, z1)))
    for i in range(1, n - 1):
        (ax, az), (bx, bz), (cx, cz) = outline[0], outline[i], outline[i + 1]
        tris.append(((ax, y1, az), (cx, y1, cz), (bx, y1, bz)))
        tris.append(((ax, y0, az), (bx, y0, bz), (cx, y0, cz)))
    mx = sum(x for x, _ in outline) / n
    mz = sum(z for _, z in outline) / n
    return triangles(outward(_quad_tris(qs) + tris, (mx, (y0 + y1) / 2, mz)), color)


def extrude_x(profile, x0, x1, color):
    """A side silhouette in (z, y) (convex, either turn) extruded from x0 to x1:
    the way a truck's body, cab or bonnet is shaped."""
    qs, tris = [], []
    n = len(profile)
    for i in range(n):
        (z0, y0), (z1, y1) = profile[i], profile[(i + 1) % n]
        qs.append(((x1, y0, z0), (x1, y1, z1), (x0, y1, z1), (x0, y0, z0)))
    for i in range(1, n - 1):
        (az, ay), (bz, by), (cz, cy) = profile[0], profile[i], profile[i + 1]
        tris.append(((x1, ay, az), (x1, cy, cz), (x1, by, bz)))
        tris.append(((x0, ay, az), (x0, by, bz), (x0, cy, cz)))
    mz = sum(z for z, _ in profile) / n
    my = sum(y for _, y in profile) / n
    return triangles(outward(_quad_tris(qs) + tris, ((x0 + x1) / 2, my, mz)), color)


def lathe(profile, sides, color, axis='y', center=(0, 0, 0), smooth=True):
    """A solid of revolution: profile is a list of (radius, height) from bottom to top."""
    p = Part()
    rings = []
    for r, h in profile:
        ring = []
        for s in range(sides + 1):
            a = 2 * math.pi * (s % sides) / sides  # the seam's last corner is the first one exactly
            ring.append((r * math.cos(a), h, r * math.sin(a)))
        rings.append(ring)

    def place(v):
        x, y, z = v
        if axis == 'x':
            x, y, z = y, x, z
        elif axis == 'z':
            x, y, z = x, z, y
        return (x + center[0], y + center[1], z + center[2])

    tris = []
    for i in range(len(rings) - 1):
        for s in range(sides):
            a, b, c, d = rings[i][s], rings[i][s + 1], rings[i + 1][s + 1], rings[i + 1][s]
            tris += [(place(a), place(c), place(b)), (place(a), place(d), place(c))]
    if axis in ('x', 'z'):  # the swap of two axes mirrors the winding
        tris = [(a, c, b) for a, b, c in tris]
    flat = triangles(tris, color)
    return smooth_normals(flat) if smooth else flat


def cylinder(radius, length, sides, color, axis='y', center=(0, 0, 0), smooth=False):
    half = length / 2
    prof = [(0.0, -half), (radius, -half), (radius, half), (0.0, half)]
    return lathe(prof, sides, color, axis, center, smooth)


def smooth_normals(part, crease_deg=50.0):
    """Shares normals between faces meeting at a shallow angle (below crease_deg), in place."""
    from collections import defaultdict
    groups = defaultdict(list)
    for i, pos in enumerate(part.positions):
        groups[tuple(round(v, 5) for v in pos)].append(i)
    cos_crease = math.cos(math.radians(crease_deg))
    new = list(part.normals)
    for idx in groups.values():
        for i in idx:
            ni = part.normals[i]
            acc = [0.0, 0.0, 0.0]
            for j in idx:
                nj = part.normals[j]
                if ni[0] * nj[0] + ni[1] * nj[1] + ni[2] * nj[2] >= cos_crease:
                    acc = [acc[k] + nj[k] for k in range(3)]
            new[i] = _norm(acc)
    part.normals = new
    return part


def icosphere(radius, detail, color, center=(0, 0, 0), bump=None, smooth=True):
    """A sphere from a subdivided icosahedron; bump(x, y, z) -> scale factor roughens it (rocks)."""
    t = (1 + math.sqrt(5)) / 2
    verts = [_norm(v) for v in [(-1, t, 0), (1, t, 0), (-1, -t, 0), (1, -t, 0), (0, -1, t), (0, 1, t), (0, -1, -t),
                                (0, 1, -t), (t, 0, -1), (t, 0, 1), (-t, 0, -1), (-t, 0, 1)]]
    faces = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11), (1, 5, 9), (5, 11, 4), (11, 10, 2), (10, 7, 6),
             (7, 1, 8), (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8), (3, 8, 9), (4, 9, 5), (2, 4, 11), (6, 2, 10),
             (8, 6, 7), (9, 8, 1)]
    for _ in range(detail):
        cache, nf = {}, []

        def mid(a, b):
            key = (min(a, b), max(a, b))
            if key not in cache:
                va, vb = verts[a], verts[b]
                verts.append(_norm(((va[0] + vb[0]) / 2, (va[1] + vb[1]) / 2, (va[2] + vb[2]) / 2)))
                cache[key] = len(verts) - 1
            return cache[key]
        for a, b, c in faces:
            ab, bc, ca = mid(a, b), mid(b, c), mid(c, a)
            nf += [(a, ab, ca), (b, bc, ab), (c, ca, bc), (ab, bc, ca)]
        faces = nf
    pts = []
    for v in verts:
        s = radius * (bump(*v) if bump else 1.0)
        pts.append((center[0] + v[0] * s, center[1] + v[1] * s, center[2] + v[2] * s))
    part = triangles([(pts[a], pts[b], pts[c]) for a, b, c in faces], color)
    return smooth_normals(part, 80.0) if smooth else part


def transformed(part, scale=(1, 1, 1), offset=(0, 0, 0), yaw_deg=0.0):
    """A copy scaled, turned about y and moved (normals follow)."""
    c, s = math.cos(math.radians(yaw_deg)), math.sin(math.radians(yaw_deg))
    out = Part()
    for p, n, col, uv in zip(part.positions, part.normals, part.colors, part.uvs):
        x, y, z = p[0] * scale[0], p[1] * scale[1], p[2] * scale[2]
        x, z = x * c + z * s, -x * s + z * c
        nx, ny, nz = n[0] / scale[0], n[1] / scale[1], n[2] / scale[2]
        nx, nz = nx * c + nz * s, -nx * s + nz * c
        out.add_vertex((x + offset[0], y + offset[1], z + offset[2]), _norm((nx, ny, nz)), col, uv)
    out.indices = list(part.indices)
    return out


def merge(*parts):
    out = Part()
    for p in parts:
        out.extend(p)
    return out


def _area2(poly):
    return sum(poly[i][0] * poly[(i + 1) % len(poly)][1] - poly[(i + 1) % len(poly)][0] * poly[i][1]
               for i in range(len(poly)))


def triangulate(poly):
    """Index triples covering a simple polygon (convex or not, either turn) in 2D, wound as the
    polygon is. Ear clipping: fine for the few dozen points of a model's outline."""
    idx = list(range(len(poly)))
    sign = 1 if _area2(poly) > 0 else -1

    def cross2(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])

    def inside(p, a, b, c):
        return (sign * cross2(a, b, p) >= 0 and sign * cross2(b, c, p) >= 0 and sign * cross2(c, a, p) >= 0)

    tris = []
    while len(idx) > 3:
        for k in range(len(idx)):
            i0, i1, i2 = idx[k - 1], idx[k], idx[(k + 1) % len(idx)]
            a, b, c = poly[i0], poly[i1], poly[i2]
            if sign * cross2(a, b, c) <= 1e-12:
                continue
            if any(inside(poly[j], a, b, c) for j in idx if j not in (i0, i1, i2)):
                continue
            tris.append((i0, i1, i2))
            del idx[k]
            break
        else:
            break  # only slivers left
    if len(idx) == 3:
        tris.append(tuple(idx))
    return tris


def inset(poly, d):
    """The outline moved inwards by d (a mitred offset; keep d small against the outline's edges)."""
    n = len(poly)
    ccw = _area2(poly) > 0
    out = []
    for i in range(n):
        p0, p1, p2 = poly[i - 1], poly[i], poly[(i + 1) % n]
        normals = []
        for a, b in ((p0, p1), (p1, p2)):
            ex, ey = b[0] - a[0], b[1] - a[1]
            l = math.hypot(ex, ey) or 1.0
            normals.append((-ey / l, ex / l) if ccw else (ey / l, -ex / l))
        mx, my = normals[0][0] + normals[1][0], normals[0][1] + normals[1][1]
        ml = math.hypot(mx, my)
        if ml < 1e-6:
            out.append(p1)
            continue
        mx, my = mx / ml, my / ml
        cos_half = max(mx * normals[0][0] + my * normals[0][1], 0.35)
        out.append((p1[0] + mx * d / cos_half, p1[1] + my * d / cos_half))
    return out


def slab_x(outline, x0, x1, color, bevel=0.0, smooth=35.0):
    """A side outline in (z, y) (any simple polygon: wheel arches, stepped rooflines) extruded from
    x0 to x1, its edges on both sides chamfered by `bevel`; faces meeting at less than `smooth`
    degrees share normals, so curved outlines shade round."""
    P = list(outline) if _area2(outline) > 0 else list(reversed(outline))  # counter-clockwise in (z, y)
    b = min(bevel, (x1 - x0) * 0.45)
    Q = inset(P, b) if b > 0 else P
    n = len(P)
    tris = []

    def ring(poly, x):
        return [(x, y, z) for z, y in poly]

    def band(A, B):  # A at the lower x, B at the higher: outward faces
        for i in range(n):
            j = (i + 1) % n
            tris.extend([(A[i], B[i], B[j]), (A[i], B[j], A[j])])

    if b > 0:
        band(ring(Q, x0), ring(P, x0 + b))
        band(ring(P, x0 + b), ring(P, x1 - b))
        band(ring(P, x1 - b), ring(Q, x1))
    else:
        band(ring(P, x0), ring(P, x1))
    low, high = ring(Q, x0), ring(Q, x1)
    for i, j, k in triangulate(Q):
        tris.append((low[i], low[j], low[k]))  # counter-clockwise in (z, y) faces -x
        tris.append((high[i], high[k], high[j]))
    part = triangles(tris, color)
    return smooth_normals(part, smooth) if smooth else part


def arc(cz, cy, r, a0, a1, steps):
    """Points (z, y) on a circle about (cz, cy), from angle a0 to a1 in degrees (0 is +z, 90 is up)."""
    return [(cz + r * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
             cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]


def rotated_x(part, pitch_deg, pivot=(0, 0, 0)):
    """A copy turned about the x axis through `pivot` (positive pitches +z upwards)."""
    c, s = math.cos(math.radians(pitch_deg)), math.sin(math.radians(pitch_deg))
    out = Part()
    for p, n, col, uv in zip(part.positions, part.normals, part.colors, part.uvs):
        y, z = p[1] - pivot[1], p[2] - pivot[2]
        out.add_vertex((p[0], pivot[1] + y * c + z * s, pivot[2] - y * s + z * c),
                       (n[0], n[1] * c + n[2] * s, -n[1] * s + n[2] * c), col, uv)
    out.indices = list(part.indices)
    return out


def signed_volume(part):
    """Six times the enclosed volume: positive when every face points outwards (a check for tools)."""
    v = 0.0
    P = part.positions
    for i in range(0, len(part.indices), 3):
        a, b, c = P[part.indices[i]], P[part.indices[i + 1]], P[part.indices[i + 2]]
        v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0])
    return v


def paint(part, colour_of):
    """Recolours a part in place: colour_of(position, normal) -> RGB(A) for each vertex."""
    out = []
    for pos, n in zip(part.positions, part.normals):
        c = tuple(float(v) for v in colour_of(pos, n))
        out.append(c if len(c) == 4 else c + (1.0,))
    part.colors = out
    return part


def bounds(part):
    lo = [min(p[i] for p in part.positions) for i in range(3)]
    hi = [max(p[i] for p in part.positions) for i in range(3)]
    return lo, hi


def fitted(part, size):
    """A copy scaled and centred to fill a box of `size` about the origin (rocks fit their colliders)."""
    lo, hi = bounds(part)
    scale = [size[i] / ((hi[i] - lo[i]) or 1.0) for i in range(3)]
    centre = [(lo[i] + hi[i]) / 2 * scale[i] for i in range(3)]
    return transformed(part, scale, (-centre[0], -centre[1], -centre[2]))


def value_noise3(x, y, z, seed=0):
    """Smooth value noise in 0..1 over a unit lattice, for roughening shapes."""
    def h(ix, iy, iz):
        n = (ix * 374761393 + iy * 668265263 + iz * 1440662683 + seed * 2246822519) & 0xffffffff
        n = ((n ^ (n >> 13)) * 1274126177) & 0xffffffff
        return ((n ^ (n >> 16)) & 0xffff) / 65535.0

    ix, iy, iz = math.floor(x), math.floor(y), math.floor(z)
    fx, fy, fz = x - ix, y - iy, z - iz
    fx, fy, fz = (f * f * (3 - 2 * f) for f in (fx, fy, fz))

    def lerp(a, b, t): return a + (b - a) * t
    x00 = lerp(h(ix, iy, iz), h(ix + 1, iy, iz), fx)
    x10 = lerp(h(ix, iy + 1, iz), h(ix + 1, iy + 1, iz), fx)
    x01 = lerp(h(ix, iy, iz + 1), h(ix + 1, iy, iz + 1), fx)
    x11 = lerp(h(ix, iy + 1, iz + 1), h(ix + 1, iy + 1, iz + 1), fx)
    return lerp(lerp(x00, x10, fy), lerp(x01, x11, fy), fz)


def triangle_count(part):
    return len(part.indices) // 3


def reshaped(part, move, smooth_deg=None):
    """A copy with every point moved by move(x, y, z) -> (x, y, z) and its face normals made anew;
    smooth_deg shares them again between faces meeting at a shallower angle."""
    tris = []
    for i in range(0, len(part.indices), 3):
        tris.append(tuple(move(*part.positions[part.indices[i + k]]) for k in range(3)))
    out = triangles(tris, (1, 1, 1))
    return smooth_normals(out, smooth_deg) if smooth_deg else out


def cone(radius, y0, y1, sides, color, skirt=0.0, wobble=None, center=(0, 0)):
    """A cone standing on y0 with its point at y1; skirt lifts the centre of its underside (a tree's
    layer of branches), wobble(angle) -> (radius factor, height offset) roughens the rim."""
    rim = []
    for s in range(sides):
        a = 2 * math.pi * s / sides
        f, dy = wobble(a) if wobble else (1.0, 0.0)
        rim.append((center[0] + radius * f * math.cos(a), y0 + dy, center[1] + radius * f * math.sin(a)))
    tip = (center[0], y1, center[1])
    under = (center[0], y0 + skirt, center[1])
    tris = []
    for s in range(sides):
        a, b = rim[s], rim[(s + 1) % sides]
        tris += [(a, tip, b), (a, b, under)]
    mid = (center[0], y0 + (y1 - y0) * 0.4, center[1])
    return smooth_normals(triangles(outward(tris, mid), color), 60.0)
