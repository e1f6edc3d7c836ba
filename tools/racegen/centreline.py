# The centreline of a race track's closed loop, shared by the track generator (gen.py), which lays
# the road and everything beside it along it, and the race HUD (hud.py), whose star limits are lap
# times over its length.
import math, os, sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'levelgen'))
from gen import smoothstep  # noqa: E402  (the mission generator's easing)


def closed_catmull(pts, step=1.0):
    """Dense centreline of the closed loop through the control points: dicts with x, z, y, hw,
    bank, s (metres from the start line) and the unit tangent tx, tz."""
    n = len(pts)
    out = []
    for i in range(n):
        p0, p1, p2, p3 = pts[(i - 1) % n], pts[i], pts[(i + 1) % n], pts[(i + 2) % n]
        seg = math.hypot(p2[0] - p1[0], p2[1] - p1[1])
        k = max(2, int(seg / step))
        for j in range(k):
            t = j / k
            t2, t3 = t * t, t * t * t

            def cr(a, b, c, d):
                return 0.5 * ((2 * b) + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3)
            vals = [p1[m] + (p2[m] - p1[m]) * smoothstep(t) for m in range(2, 5)]
            out.append([cr(p0[0], p1[0], p2[0], p3[0]), cr(p0[1], p1[1], p2[1], p3[1])] + vals)
    line, s = [], 0.0
    for i, p in enumerate(out):
        if i:
            s += math.hypot(p[0] - out[i - 1][0], p[1] - out[i - 1][1])
        line.append({'x': p[0], 'z': p[1], 'y': p[2], 'hw': p[3], 'bank': p[4], 's': s})
    total = s + math.hypot(out[0][0] - out[-1][0], out[0][1] - out[-1][1])
    m = len(line)
    for i, p in enumerate(line):
        a, b = line[(i - 2) % m], line[(i + 2) % m]
        dx, dz = b['x'] - a['x'], b['z'] - a['z']
        ln = math.hypot(dx, dz) or 1
        p['tx'], p['tz'] = dx / ln, dz / ln
    return line, total
