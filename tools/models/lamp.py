# The parking lamp that marks a level's goal: assets/models/parking_lamp.glb.
#   python3 tools/models/lamp.py [OUT_DIR]
# Nodes (ground at y = 0):
#   Pole   the concrete foot, the steel pole with a striped band the player can pick out from afar,
#          and the hood over the lamp, in their own colours
#   Light  the lamp globe alone (white here), drawn with the material the game turns green when the
#          truck stands in the parking zone
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import glb  # noqa: E402
import shapes as S  # noqa: E402

CONCRETE = (0.55, 0.54, 0.5)
STEEL = (0.22, 0.23, 0.25)
YELLOW = (0.95, 0.75, 0.1)
BLACK = (0.08, 0.08, 0.09)

GLOBE_Y = 5.3  # the globe's centre, where the levels have always put it


def pole():
    foot = S.lathe([(0.0, 0.0), (0.42, 0.0), (0.42, 0.25), (0.3, 0.4), (0.0, 0.4)], 8, CONCRETE, smooth=False)
    shaft = S.lathe([(0.13, 0.4), (0.13, 0.55), (0.1, 0.6), (0.08, 4.75), (0.12, 4.8), (0.12, 4.85)], 10, STEEL)
    bands = [S.cylinder(0.115, 0.2, 10, YELLOW if k % 2 == 0 else BLACK, center=(0, 0.75 + 0.2 * k, 0))
             for k in range(5)]
    # the cradle under the globe and the hood over it
    cradle = S.lathe([(0.1, 4.8), (0.3, 4.82), (0.32, 4.88), (0.0, 4.9)], 12, STEEL, smooth=False)
    hood = S.lathe([(0.0, 5.78), (0.62, 5.76), (0.6, 5.84), (0.2, 6.0), (0.06, 6.08), (0.0, 6.08)], 12, STEEL,
                   smooth=False)
    return S.merge(foot, shaft, cradle, hood, *bands)


def light():
    # a rounded globe, fuller than a sphere at its middle, so it reads as a lamp at any distance
    r = 0.55
    profile = [(0.3, GLOBE_Y - 0.45), (0.45, GLOBE_Y - 0.36), (r, GLOBE_Y - 0.18), (r, GLOBE_Y + 0.18),
               (0.45, GLOBE_Y + 0.36), (0.3, GLOBE_Y + 0.46)]
    body = S.lathe(profile, 16, (1, 1, 1))
    caps = S.merge(S.lathe([(0.0, GLOBE_Y - 0.5), (0.3, GLOBE_Y - 0.45)], 16, (1, 1, 1), smooth=False),
                   S.lathe([(0.3, GLOBE_Y + 0.46), (0.0, GLOBE_Y + 0.5)], 16, (1, 1, 1), smooth=False))
    return S.merge(body, caps)


def main(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    nodes = [glb.Node('Pole', pole()), glb.Node('Light', light())]
    glb.write(os.path.join(out_dir, 'parking_lamp.glb'), nodes)
    for n in nodes:
        print('parking_lamp.glb#%s: %d triangles' % (n.name, len(n.part.indices) // 3))


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else
         os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'assets', 'models'))
