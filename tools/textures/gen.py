#!/usr/bin/env python3
# Ground detail textures for the terrain: tileable grey-scale pictures of grass, dirt, mud, snow,
# rock and road, made from periodic noise (the same seed makes the same bytes). The terrain tints
# each with its surface's colour from the scene, so one picture serves a warm mud level and a cold
# snow one; mid grey (128) leaves the colour as it is, lighter and darker parts are the detail.
#
#   tools/textures/gen.py [OUT_DIR]     # default assets/textures; rerun after changing a recipe
import math, os, random, struct, sys, zlib

SIZE = 256


def write_png(path, size, grey):
    """An 8-bit grey-scale PNG of size x size from a flat list of 0..255 values."""
    rows = b''.join(b'\x00' + bytes(grey[y * size:(y + 1) * size]) for y in range(size))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 0, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(rows, 9)))
        f.write(chunk(b'IEND', b''))


class Noise:
    """Periodic value noise: a lattice of `period` random values a side, wrapping, smoothly
    interpolated, so a picture made of whole periods tiles."""

    def __init__(self, seed, period):
        r = random.Random(seed)
        self.period = period
        self.v = [r.random() for _ in range(period * period)]

    def at(self, x, y):
        p = self.period
        x0, y0 = math.floor(x), math.floor(y)
        fx, fy = x - x0, y - y0
        fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
        x0 %= p
        y0 %= p
        x1, y1 = (x0 + 1) % p, (y0 + 1) % p
        v = self.v
        a = v[y0 * p + x0] + (v[y0 * p + x1] - v[y0 * p + x0]) * fx
        b = v[y1 * p + x0] + (v[y1 * p + x1] - v[y1 * p + x0]) * fx
        return a + (b - a) * fy


def fbm(seed, base, octaves, gain=0.5):
    """A field of SIZE x SIZE in about 0..1: octaves of periodic noise from `base` cells a side."""
    layers = [(Noise(seed + i, base << i), (base << i) / SIZE, gain ** i) for i in range(octaves)]
    total = sum(w for _, _, w in layers)
    out = [0.0] * (SIZE * SIZE)
    for y in range(SIZE):
        for x in range(SIZE):
            s = 0.0
            for n, k, w in layers:
                s += n.at(x * k, y * k) * w
            out[y * SIZE + x] = s / total
    return out


def cells(seed, count):
    """Distance to the nearest and second-nearest of `count` x `count` jittered points (one per
    cell, wrapping), in cell units: stones, gravel and cracks are made of these."""
    r = random.Random(seed)
    pts = [(cx + r.random(), cy + r.random()) for cy in range(count) for cx in range(count)]
    k = count / SIZE
    f1, f2 = [0.0] * (SIZE * SIZE), [0.0] * (SIZE * SIZE)
    for y in range(SIZE):
        for x in range(SIZE):
            px, py = x * k, y * k
            cx, cy = int(px), int(py)
            a = b = 9.0
            for dy in (-1, 0, 1):
                for dx in (-1, 0, 1):
                    gx, gy = cx + dx, cy + dy
                    qx, qy = pts[(gy % count) * count + (gx % count)]
                    qx += gx - gx % count
                    qy += gy - gy % count
                    d = math.hypot(px - qx, py - qy)
                    if d < a:
                        a, b = d, a
                    elif d < b:
                        b = d
            f1[y * SIZE + x], f2[y * SIZE + x] = a, b
    return f1, f2


def finish(field, contrast):
    """Mean to mid grey, spread to `contrast` (standard deviation in 0..255 steps), clamped."""
    n = len(field)
    mean = sum(field) / n
    sd = math.sqrt(sum((v - mean) ** 2 for v in field) / n) or 1.0
    return [max(0, min(255, int(round(128 + (v - mean) / sd * contrast)))) for v in field]


def grass(seed):
    clumps = fbm(seed, 4, 3)
    blades = fbm(seed + 10, 64, 2)
    f1, _ = cells(seed + 20, 48)
    return finish([0.5 * c + 0.35 * b + 0.25 * min(d, 0.8) for c, b, d in zip(clumps, blades, f1)], 30)


def dirt(seed):
    soil = fbm(seed, 8, 4)
    f1, f2 = cells(seed + 30, 24)
    pebbles = [1.0 if b - a > 0.18 and a < 0.22 else 0.0 for a, b in zip(f1, f2)]
    return finish([s + 0.25 * p for s, p in zip(soil, pebbles)], 26)


def mud(seed):
    body = fbm(seed, 4, 4)
    wet = fbm(seed + 40, 8, 2)
    # Puddles: the lowest parts of a second field, dark and smooth.
    return finish([b - 0.6 * max(0.0, 0.42 - w) for b, w in zip(body, wet)], 22)


def snow(seed):
    drifts = fbm(seed, 4, 3)
    grain = fbm(seed + 50, 128, 1)
    return finish([d + 0.12 * g for d, g in zip(drifts, grain)], 12)


def rock(seed):
    body = fbm(seed, 8, 5, 0.6)
    f1, f2 = cells(seed + 60, 6)
    # Thin dark cracks between slabs that differ a little in shade.
    cracks = [min(1.0, (b - a) * 14) for a, b in zip(f1, f2)]
    return finish([s + 0.2 * c for s, c in zip(body, cracks)], 34)


def road(seed):
    bed = fbm(seed, 8, 3)
    f1, f2 = cells(seed + 70, 56)
    gravel = [min(1.0, (b - a) * 3) - 0.4 * a for a, b in zip(f1, f2)]
    return finish([0.45 * s + 0.55 * g for s, g in zip(bed, gravel)], 26)


RECIPES = {'grass': (grass, 11), 'dirt': (dirt, 12), 'mud': (mud, 13), 'snow': (snow, 14), 'rock': (rock, 15),
           'road': (road, 16)}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..', 'assets', 'textures')
    os.makedirs(out, exist_ok=True)
    for name, (recipe, seed) in RECIPES.items():
        write_png(os.path.join(out, name + '.png'), SIZE, recipe(seed))
        print(os.path.join(out, name + '.png'))


if __name__ == '__main__':
    main()
