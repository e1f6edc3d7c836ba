# The three trucks as model files: assets/models/pickup.glb, ranger.glb and hauler.glb.
#   python3 tools/models/trucks.py [OUT_DIR]
# Each file holds the nodes the truck templates draw, each with its own material there:
#   Body     the painted panels (white here: the body material gives the paint)
#   Trim     everything in its own colours (bumpers, grille, arches, mirrors, rack, tail lights)
#   Windows  the glass
#   Lights   the headlamps (drawn unlit)
#   Wheel    Tyre (tread and sidewalls), Rim (the steel) and Ring (the part the garage paints),
#            each in the wheel's own frame: axle along y, the outer face towards +y.
# Units are metres in the template's Model frame: ground at y = 0, +z forward. The sizes follow
# the templates' colliders and wheel positions, which stay as they are.
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import glb  # noqa: E402
import shapes as S  # noqa: E402

PAINT = (1.0, 1.0, 1.0)
BLACK = (0.07, 0.07, 0.08)
DARK = (0.17, 0.17, 0.19)
STEEL = (0.62, 0.63, 0.66)
CHROME = (0.8, 0.81, 0.84)
RED = (0.85, 0.07, 0.05)
AMBER = (1.0, 0.55, 0.08)
LINER = (0.11, 0.11, 0.12)
RUBBER = (0.13, 0.13, 0.14)


def mirrored_x(part):
    """The part mirrored to the other side of the truck (x to -x), faces kept outwards."""
    out = glb.Part()
    for p, n, c, uv in zip(part.positions, part.normals, part.colors, part.uvs):
        out.add_vertex((-p[0], p[1], p[2]), (-n[0], n[1], n[2]), c, uv)
    out.indices = []
    for i in range(0, len(part.indices), 3):
        a, b, c = part.indices[i:i + 3]
        out.indices += [a, c, b]
    return out


def both_sides(part):
    return S.merge(part, mirrored_x(part))


def box(size, center, color, bevel=0.0):
    return S.box(size, center, color, bevel)


def side_outline(front, back, bottom, top, arches, nose=None, tail=None):
    """A body side in (z, y) from the front bottom, along the bottom with a cut-out arch over each
    wheel (z, centre height, radius), up the back and along the top; nose and tail are extra
    points (front top to front bottom, back bottom to back top) that round the ends."""
    pts = [(front - 0.05, bottom)]
    for cz, cy, r in sorted(arches, reverse=True):
        a0 = math.degrees(math.asin(max(-1.0, min(1.0, (bottom - cy) / r))))
        pts += S.arc(cz, cy, r, a0, 180 - a0, 10)
    pts += [(back + 0.03, bottom)]
    pts += tail or [(back, bottom + 0.08)]
    pts += [(back, top), (front - 0.04, top)]
    pts += nose or [(front, top - 0.1), (front, bottom + 0.08)]
    return pts


def arch_flares(arches, bottom, x_in, x_out, depth=0.08):
    """Black plastic flares round the wheel arches, on the right side (mirror for the left)."""
    parts = []
    for cz, cy, r in arches:
        ro = r + depth
        ai = math.degrees(math.asin((bottom - cy) / r))
        ao = math.degrees(math.asin((bottom - cy) / ro))
        outline = S.arc(cz, cy, ro, ao, 180 - ao, 10) + S.arc(cz, cy, r, 180 - ai, ai, 10)
        parts.append(S.slab_x(outline, x_in, x_out, BLACK, bevel=0.015))
    return S.merge(*parts)


def pane_x(poly, x, color=PAINT):
    """A flat window on the side plane x (poly in (z, y)), on both sides of the truck."""
    tris = [tuple((x, poly[k][1], poly[k][0]) for k in t) for t in S.triangulate(poly)]
    right = S.triangles(tris, color)
    return both_sides(right)


def pane(a, b, c, d, color=PAINT):
    return S.quads([(a, b, c, d)], color)


def slope_pane(z0, y0, z1, y1, half, lift=0.012):
    """A window on a sloping face from (z0, y0) at its foot to (z1, y1) at its head, lifted off
    the face so it is drawn in front of it."""
    dz, dy = z1 - z0, y1 - y0
    l = math.hypot(dz, dy)
    nz, ny = dy / l, -dz / l  # away from the cab, forward and up (or back and up)
    if ny < 0:
        nz, ny = -nz, -ny
    o = (nz * lift, ny * lift)
    return pane((-half, y0 + o[1], z0 + o[0]), (half, y0 + o[1], z0 + o[0]), (half, y1 + o[1], z1 + o[0]),
                (-half, y1 + o[1], z1 + o[0]))


def tyre(r, width, rim_r, segments, color=PAINT):
    """A tyre along y: a rounded casing with two rows of staggered tread blocks."""
    h = width / 2
    base = r - 0.03  # the bottom of the grooves
    casing = S.lathe([(rim_r, -h + 0.03), (base - 0.05, -h), (base - 0.01, -h + 0.03), (base, -h + 0.08),
                      (base, h - 0.08), (base - 0.01, h - 0.03), (base - 0.05, h), (rim_r, h - 0.03),
                      (rim_r, -h + 0.03)],  # closed round the inside, behind the rim: a solid
                     segments, color)
    lugs = []
    for i in range(segments):
        for row, y in ((0, -h * 0.45), (1, h * 0.45)):
            angle = 360.0 * (i + 0.5 * row) / segments
            block = box((0.035, h * 0.8, 2 * math.pi * r / segments * 0.55), (base + 0.0175, y, 0), color)
            lugs.append(S.transformed(block, yaw_deg=angle))
    return S.merge(casing, *lugs)


def rim(rim_r, width, color=STEEL):
    """The steel wheel inside the tyre along y: the barrel, a dished face and a hub with a cap."""
    h = width / 2
    dish = h * 0.55
    return S.lathe([(rim_r - 0.01, -h + 0.04), (rim_r - 0.01, dish - 0.02), (rim_r * 0.74, dish - 0.02),
                    (rim_r * 0.5, dish - 0.06), (rim_r * 0.3, dish - 0.04), (rim_r * 0.22, dish + 0.02),
                    (rim_r * 0.12, dish + 0.04), (0.0, dish + 0.045)], 16, color, smooth=False)


def ring(rim_r, width, color=PAINT):
    """The painted lip of the wheel: a band round the outer face, between rim and tyre."""
    h = width / 2
    dish = h * 0.55
    return S.lathe([(rim_r * 0.72, dish - 0.015), (rim_r * 0.98, dish - 0.015), (rim_r * 1.02, dish + 0.01),
                    (rim_r * 0.98, dish + 0.02), (rim_r * 0.72, dish + 0.005), (rim_r * 0.72, dish - 0.015)], 18, color,
                   smooth=False)  # a closed loop: a solid ring


def wheel_node(r, width, rim_r, segments, at):
    """The wheel's nodes, placed at one wheel (`at`, the left front) so the whole file reads as a
    truck; the template draws each node in its own frame at every wheel."""
    quarter = (0.0, 0.0, math.sin(math.pi / 4), math.cos(math.pi / 4))  # axle y turned to -x (left)
    return glb.Node('Wheel', None, translation=at, rotation=quarter, children=[
        glb.Node('Tyre', tyre(r, width, rim_r, segments)),
        glb.Node('Rim', rim(rim_r, width)),
        glb.Node('Ring', ring(rim_r, width))])


def spare_wheel(r, width, rim_r, center):
    """A spare wheel hung on the tailgate, its face to the back, in its own colours."""
    w = S.merge(tyre(r, width, rim_r, 14, RUBBER), rim(rim_r, width), ring(rim_r, width, DARK))
    return S.transformed(S.rotated_x(w, 90), offset=center)


def door_seams(x, y0, y1, zs):
    """Thin dark lines down the sides where the doors meet the body."""
    return both_sides(S.merge(*[box((0.012, y1 - y0, 0.015), (x, (y0 + y1) / 2, z), BLACK) for z in zs]))


def mirror(x, y, z, size=(0.07, 0.15, 0.22)):
    arm = box((0.12, 0.03, 0.05), (x - 0.06, y - 0.05, z), BLACK)
    return both_sides(S.merge(box(size, (x + 0.02, y, z), BLACK, 0.02), arm))


def pickup():
    W, arches = 0.95, [(1.45, 0.42, 0.52), (-1.45, 0.42, 0.52)]
    bottom, belt = 0.52, 1.0
    body = [
        S.slab_x(side_outline(2.3, -2.28, bottom, belt, arches, nose=[(2.33, 0.9), (2.34, 0.62)],
                              tail=[(-2.3, 0.6)]), -W, W, PAINT, bevel=0.06),
        # bonnet sloping down to the nose
        S.extrude_x([(0.95, belt - 0.02), (2.26, belt - 0.02), (2.3, 1.08), (2.18, 1.19), (0.95, 1.28)], -0.92, 0.92,
                    PAINT),
        # cab: raked windscreen, flat roof, upright back
        S.slab_x([(-0.58, belt - 0.02), (1.0, belt - 0.02), (1.0, 1.28), (0.42, 1.97), (-0.5, 1.99), (-0.58, 1.9)],
                 -0.9, 0.9, PAINT, bevel=0.09, smooth=0),
        # the open bed: sides, front wall and tailgate
        both_sides(S.slab_x([(-2.28, belt - 0.02), (-0.62, belt - 0.02), (-0.62, 1.42), (-2.28, 1.42)], 0.84, W,
                            PAINT, bevel=0.025, smooth=0)),
        box((1.68, 0.42, 0.07), (0, 1.21, -0.66), PAINT),
        box((1.68, 0.4, 0.07), (0, 1.2, -2.25), PAINT, 0.01),
    ]
    trim = [
        arch_flares(arches, bottom, 0.9, 1.0), mirrored_x(arch_flares(arches, bottom, 0.9, 1.0)),
        box((1.5, 0.16, 4.1), (0, 0.47, 0), DARK),  # frame under the body
        box((1.96, 0.24, 0.22), (0, 0.66, 2.4), DARK, 0.06),  # front bumper
        box((1.94, 0.18, 0.18), (0, 0.64, -2.37), DARK, 0.05),  # rear bumper
        box((0.96, 0.2, 0.05), (0, 0.86, 2.33), BLACK, 0.02),  # grille
        box((0.9, 0.02, 0.03), (0, 0.9, 2.36), STEEL), box((0.9, 0.02, 0.03), (0, 0.82, 2.36), STEEL),
        box((1.64, 0.03, 1.55), (0, belt + 0.005, -1.45), LINER),  # bed liner
        both_sides(box((0.13, 0.04, 1.68), (0.895, 1.44, -1.45), BLACK)),  # bed rail caps
        both_sides(box((0.05, 0.24, 0.035), (0.89, 1.22, -2.3), RED)),  # tail lights
        both_sides(box((0.08, 0.06, 0.04), (0.8, 0.78, 2.43), AMBER)),  # indicators
        mirror(0.96, 1.42, 0.86),
        both_sides(box((0.02, 0.03, 0.13), (0.955, 1.12, 0.25), BLACK)),  # door handles
        door_seams(0.952, 0.62, 1.0, (0.95, -0.5)),
        S.cylinder(0.04, 0.3, 8, STEEL, axis='z', center=(0.57, 0.43, -2.28)),  # exhaust
    ]
    windows = [
        slope_pane(0.98, 1.33, 0.47, 1.93, 0.76),
        pane_x([(0.9, 1.33), (0.45, 1.9), (0.08, 1.9), (0.08, 1.33)], 0.91),
        pane_x([(-0.02, 1.33), (-0.02, 1.9), (-0.45, 1.9), (-0.5, 1.33)], 0.91),
        pane((-0.68, 1.4, -0.59), (0.68, 1.4, -0.59), (0.68, 1.88, -0.59), (-0.68, 1.88, -0.59)),
    ]
    lights = [both_sides(box((0.3, 0.15, 0.05), (0.66, 0.99, 2.315), PAINT, 0.03))]
    return finish('pickup', body, trim, windows, lights, wheel_node(0.42, 0.4, 0.25, 16, (-1.0, 0.42, 1.45)))


def ranger():
    W, arches = 1.0, [(1.4, 0.5, 0.6), (-1.4, 0.5, 0.6)]
    bottom, belt = 0.6, 1.15
    body = [
        S.slab_x(side_outline(2.2, -2.15, bottom, belt, arches, nose=[(2.22, 1.05), (2.22, 0.7)]), -W, W, PAINT,
                 bevel=0.05),
        S.extrude_x([(1.02, belt - 0.02), (2.18, belt - 0.02), (2.22, 1.25), (2.16, 1.37), (1.02, 1.44)], -0.96, 0.96,
                    PAINT),
        # a closed cabin to the back: steep windscreen, long roof
        S.slab_x([(-2.14, belt - 0.02), (1.05, belt - 0.02), (1.05, 1.44), (0.62, 2.2), (-2.06, 2.22), (-2.14, 2.12)],
                 -0.95, 0.95, PAINT, bevel=0.08, smooth=0),
    ]
    rack = [both_sides(box((0.05, 0.05, 2.3), (0.8, 2.33, -0.72), BLACK))]
    rack += [box((1.66, 0.04, 0.05), (0, 2.37, z), BLACK) for z in (-1.7, -1.1, -0.5, 0.1)]
    rack += [both_sides(box((0.05, 0.1, 0.05), (0.8, 2.26, z), BLACK)) for z in (-1.8, 0.35)]
    trim = [
        arch_flares(arches, bottom, 0.95, 1.07, 0.1), mirrored_x(arch_flares(arches, bottom, 0.95, 1.07, 0.1)),
        box((1.6, 0.18, 3.96), (0, 0.55, 0), DARK),
        box((2.04, 0.28, 0.25), (0, 0.78, 2.3), DARK, 0.05),  # bumper
        box((1.6, 0.07, 0.07), (0, 1.12, 2.44), BLACK),  # bull bar
        both_sides(box((0.07, 0.5, 0.07), (0.45, 0.98, 2.44), BLACK)),
        box((1.9, 0.22, 0.2), (0, 0.72, -2.23), DARK, 0.05),  # rear bumper
        box((1.0, 0.2, 0.04), (0, 1.05, 2.23), BLACK),  # grille
        *[box((0.04, 0.18, 0.03), (x, 1.05, 2.255), STEEL) for x in (-0.3, -0.15, 0, 0.15, 0.3)],
        both_sides(box((0.06, 0.2, 0.04), (0.93, 1.6, -2.15), RED)),
        both_sides(box((0.05, 0.08, 0.3), (1.0, 1.2, 1.6), AMBER)),  # side markers on the flares
        mirror(1.0, 1.6, 0.85),
        both_sides(box((0.02, 0.03, 0.13), (0.955, 1.3, 0.2), BLACK)),
        both_sides(box((0.02, 0.03, 0.13), (0.955, 1.3, -0.6), BLACK)),
        door_seams(1.002, 0.72, 1.15, (0.75, 0.0, -0.75)),
        # snorkel up the right pillar
        box((0.1, 0.85, 0.1), (0.99, 1.65, 0.98), BLACK), box((0.12, 0.1, 0.2), (0.99, 2.1, 0.93), BLACK),
        spare_wheel(0.44, 0.3, 0.26, (0, 1.15, -2.33)),
        *rack,
        S.cylinder(0.045, 0.3, 8, STEEL, axis='z', center=(0.6, 0.48, -2.2)),
    ]
    windows = [
        slope_pane(1.03, 1.5, 0.65, 2.15, 0.8),
        pane_x([(0.98, 1.5), (0.66, 2.1), (0.1, 2.1), (0.1, 1.5)], 0.96),
        pane_x([(0.0, 1.5), (0.0, 2.1), (-0.95, 2.1), (-0.95, 1.5)], 0.96),
        pane_x([(-1.05, 1.5), (-1.05, 2.1), (-1.95, 2.1), (-1.95, 1.55)], 0.96),
        pane((-0.66, 1.7, -2.15), (0.66, 1.7, -2.15), (0.66, 2.07, -2.15), (-0.66, 2.07, -2.15)),
    ]
    lamp = S.cylinder(0.12, 0.05, 12, PAINT, axis='z', center=(0.7, 1.05, 2.225))
    lights = [both_sides(lamp)]
    return finish('ranger', body, trim, windows, lights, wheel_node(0.5, 0.4, 0.3, 18, (-1.05, 0.5, 1.4)))


def hauler():
    W = 1.15
    arch = [(2.3, 0.55, 0.66)]
    body = [
        # front fenders and cab sides under the belt, one arch over the front wheels
        S.slab_x(side_outline(3.2, 0.5, 0.72, 1.35, arch, nose=[(3.23, 1.2), (3.23, 0.8)]), -W, W, PAINT, bevel=0.06),
        # a long bonnet, narrower than the fenders
        S.slab_x([(1.72, 1.33), (3.18, 1.33), (3.22, 1.5), (3.12, 1.72), (1.72, 1.8)], -1.02, 1.02, PAINT, bevel=0.1,
                 smooth=0),
        # the tall cab
        S.slab_x([(0.5, 1.33), (1.8, 1.33), (1.8, 1.82), (1.48, 2.85), (0.6, 2.9), (0.5, 2.8)], -1.1, 1.1, PAINT,
                 bevel=0.12, smooth=0),
    ]
    cargo = [box((2.34, 1.8, 3.6), (0, 2.1, -1.38), (0.86, 0.86, 0.83), 0.05)]
    cargo += [both_sides(box((0.04, 1.7, 0.06), (1.18, 2.1, z), (0.7, 0.7, 0.68))) for z in (-2.9, -2.3, -1.7, -1.1,
                                                                                              -0.5, 0.1)]
    cargo += [box((2.3, 0.06, 0.05), (0, 1.2, -3.19), DARK), box((0.03, 1.6, 0.03), (0, 2.1, -3.195), DARK)]
    cargo += [both_sides(box((0.04, 0.2, 0.04), (0.08, 1.9, -3.2), STEEL))]
    trim = [
        arch_flares(arch, 0.72, 1.1, 1.2, 0.1), mirrored_x(arch_flares(arch, 0.72, 1.1, 1.2, 0.1)),
        box((1.7, 0.28, 6.3), (0, 0.82, -0.05), DARK),  # frame
        box((2.36, 0.3, 0.25), (0, 0.85, 3.3), CHROME, 0.06),  # bumper
        box((1.2, 0.62, 0.05), (0, 1.32, 3.215), STEEL),  # grille
        *[box((1.1, 0.04, 0.03), (0, y, 3.245), BLACK) for y in (1.12, 1.24, 1.36, 1.48)],
        both_sides(S.cylinder(0.07, 1.6, 10, CHROME, center=(1.02, 2.35, 0.4))),  # exhaust stacks
        *[box((0.12, 0.05, 0.06), (x, 2.92, 1.0), AMBER) for x in (-0.3, 0, 0.3)],  # roof markers
        both_sides(box((0.06, 0.38, 0.16), (1.32, 2.25, 1.6), BLACK, 0.02)),  # big mirrors
        both_sides(box((0.2, 0.03, 0.04), (1.2, 2.1, 1.6), BLACK)),
        both_sides(S.cylinder(0.2, 0.7, 12, CHROME, axis="z", center=(1.0, 0.75, 0.3))),  # fuel tanks
        both_sides(box((0.42, 0.38, 0.02), (0.95, 0.78, -2.95), BLACK)),  # mud flaps
        both_sides(box((0.08, 0.14, 0.04), (1.0, 1.35, -3.22), RED)),
        both_sides(box((0.02, 0.03, 0.15), (1.105, 1.5, 1.05), BLACK)),
        door_seams(1.152, 0.75, 1.33, (1.62, 0.55)),
        *cargo,
    ]
    windows = [
        slope_pane(1.78, 1.9, 1.5, 2.78, 0.96),
        pane_x([(1.7, 1.9), (1.48, 2.72), (0.7, 2.75), (0.7, 1.9)], 1.11),
    ]
    lights = [both_sides(box((0.26, 0.2, 0.05), (0.82, 1.18, 3.215), PAINT, 0.03))]
    return finish('hauler', body, trim, windows, lights, wheel_node(0.55, 0.4, 0.32, 18, (-1.2, 0.55, 2.3)))


def finish(name, body, trim, windows, lights, wheel):
    nodes = [glb.Node('Body', S.merge(*body)), glb.Node('Trim', S.merge(*trim)),
             glb.Node('Windows', S.merge(*windows)), glb.Node('Lights', S.merge(*lights)), wheel]
    return name, nodes


def triangle_count(nodes):
    return sum(len(n.part.indices) // 3 if n.part else 0 for n in nodes) + sum(
        triangle_count(n.children) for n in nodes)


def main(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for make in (pickup, ranger, hauler):
        name, nodes = make()
        glb.write(os.path.join(out_dir, name + '.glb'), nodes)
        wheel = next(n for n in nodes if n.name == 'Wheel')
        wheels = 6 if name == 'hauler' else 4
        drawn = triangle_count([n for n in nodes if n is not wheel]) + wheels * triangle_count(wheel.children)
        print('%s.glb: %d triangles in the file, %d drawn with %d wheels' % (name, triangle_count(nodes), drawn,
                                                                            wheels))


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else
         os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'assets', 'models'))
