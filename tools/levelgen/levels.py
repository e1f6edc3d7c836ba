# The mission levels as route descriptions for gen.py.
# route: (x, z, road height, half width, bank height beside the road)
# pools: (s along the road, length, width, depth, drag[, visible mud plane])
# ridges: (s, height, length); patches: (s, length, kind key[, half width])
# ledges: (s, height, length): a bank across the road too steep to drive up, an anchor on its top;
# the bank runs on across the level as a scarp, so there is no way round it
# anchors: winch anchors beside the road, (s, side (+1 right), metres past the road's edge, kind of
#   gen.ANCHOR_KINDS)

DIRT, MUD, SNOW, ROCK = 0, 1, 2, 3

MUD_KINDS = {'base': DIRT, 'road': ROCK, 'pool': MUD, 'mud': MUD, 'blotch': MUD}
MUD_SURFACES = {
    # meadow: firm ground under sparse grass
    'dirt': {'grip': 1.0, 'rollingResistance': 0.02, 'colour': [0.40, 0.43, 0.24, 1]},
    # the track: packed gravel and earth
    'rock': {'grip': 1.0, 'rollingResistance': 0.02, 'colour': [0.60, 0.50, 0.36, 1]},
    'mud': {'grip': 0.45, 'rollingResistance': 0.12, 'colour': [0.30, 0.22, 0.14, 1]},
}
SNOW_KINDS = {'base': SNOW, 'road': SNOW, 'pool': MUD, 'drift': MUD, 'steep': ROCK, 'pad': ROCK, 'blotch': ROCK}
SNOW_SURFACES = {
    'snow': {'grip': 0.35, 'rollingResistance': 0.04, 'colour': [0.92, 0.94, 0.97, 1]},
    # deep, soft snow in drifts: it holds the wheels back; tyres sink deeper than in mud, but a
    # spinning one packs the snow under it rather than digging it out, and it is not loose
    'mud': {'grip': 0.3, 'rollingResistance': 0.1, 'colour': [0.80, 0.85, 0.93, 1],
            'sinkDepth': 0.14, 'digDepth': 0.04, 'looseness': 0.0},
    # bare rock on steep banks
    'rock': {'grip': 1.1, 'rollingResistance': 0.015, 'colour': [0.42, 0.43, 0.46, 1]},
}
# Mud levels' firm ground is a meadow and their hard ground the track: drawn as grass and road.
MUD_LOOK = {'dirtTexture': 'textures/grass.png', 'rockTexture': 'textures/road.png'}
MUD_TREES = ('pine', 'fir', 'birch', 'birch')
SNOW_TREES = ('pine_snow', 'fir_snow', 'fir_snow', 'fir')


def mud_surfaces(meadow, track=(0.60, 0.50, 0.36), mud=(0.30, 0.22, 0.14), looseness=None):
    d = {k: dict(v) for k, v in MUD_SURFACES.items()}
    d['dirt']['colour'] = list(meadow) + [1]
    d['rock']['colour'] = list(track) + [1]
    d['mud']['colour'] = list(mud) + [1]
    # loose mud beats the traction aid: full throttle spins the wheels and digs them in
    if looseness is not None: d['mud']['looseness'] = looseness
    return d


LEVELS = {}

LEVELS['snow1'] = dict(
    name='snow1', size=260, seed=91, hills=5, base=10,
    kinds=SNOW_KINDS, surfaces=SNOW_SURFACES, poolName='DeepSnow', mudPlane=False,
    posts=('post_snow', 16), rocks=(18, 'granite'),
    route=[(0, -85, 10, 5, 0), (0, -55, 10, 5, 0), (-8, -25, 10.6, 5, 0.5), (-20, 5, 11.2, 5, 1),
           (-18, 35, 11.5, 5, 1), (-5, 60, 11.5, 5, 0.5)],
    pools=[(60, 10, 10, 0.3, 1)],
)

LEVELS['mud2'] = dict(
    name='mud2', size=260, seed=12, hills=5, base=10,
    kinds=MUD_KINDS, terrainLook=MUD_LOOK, surfaces=mud_surfaces((0.40, 0.47, 0.24)), rocks=(18, 'sand'),
    route=[(0, -85, 10, 5, 0), (0, -55, 10, 5, 0), (10, -25, 10.5, 5, 0), (25, 5, 11, 5, 0.5),
           (28, 35, 11.5, 5, 0.5), (22, 60, 11.5, 5, 0)],
    pools=[(35, 9, 9, 0.5, 1), (100, 10, 10, 0.5, 1)],
    anchors=[(44, -1, 2.5, 'post'), (80, -1, 5, 'rock'), (112, 1, 5, 'pine')],
)

LEVELS['mud3'] = dict(
    name='mud3', size=300, seed=23, hills=7, base=10,
    kinds=MUD_KINDS, terrainLook=MUD_LOOK, surfaces=mud_surfaces((0.42, 0.45, 0.22)), rocks=(24, 'sand'),
    route=[(0, -110, 10, 5, 0), (0, -80, 10, 5, 0), (15, -50, 11, 4.5, 1), (30, -20, 13, 4.5, 2),
           (25, 10, 16, 4.5, 2), (5, 35, 16, 4.5, 1), (-10, 60, 16.5, 4.5, 0), (-12, 85, 16.5, 4.5, 0)],
    pools=[(30, 9, 9, 0.6, 1), (95, 10, 9, 0.6, 2), (155, 12, 9, 0.6, 1)],
    ridges=[(125, 0.6, 10)],
    ledges=[(70, 3.0, 2.0)],
    anchors=[(42, -1, 3, 'post'), (86, -1, 1.5, 'pine'), (108, 1, 5, 'rock'), (168, -1, 5, 'pine')],
)

LEVELS['mud4'] = dict(
    name='mud4', size=340, seed=34, hills=8, base=10,
    kinds=MUD_KINDS, terrainLook=MUD_LOOK, surfaces=mud_surfaces((0.47, 0.43, 0.23), (0.58, 0.48, 0.34), (0.28, 0.2, 0.12)), rocks=(30, 'sand'),
    route=[(-40, -130, 10, 5, 0), (-40, -95, 10, 5, 0), (-30, -65, 12, 4.5, 0), (0, -50, 16, 4, 1),
           (35, -45, 19.5, 4, 2), (55, -20, 21, 4, 3), (55, 15, 21, 4, 3), (35, 40, 17, 4, 1),
           (5, 50, 13, 4, 0), (-25, 60, 12, 3.5, 4), (-40, 85, 12, 3.5, 5), (-40, 110, 12, 3.5, 4)],
    pools=[(40, 10, 9, 0.7, 2), (120, 12, 8, 0.7, 1), (205, 14, 8, 0.7, 2), (250, 10, 7, 0.7, 2)],
    ridges=[(90, 0.7, 10), (170, 0.7, 10)],
    patches=[(145, 20, 'mud')],
)

LEVELS['mud5'] = dict(
    name='mud5', size=380, seed=45, hills=9, base=10,
    kinds=MUD_KINDS, terrainLook=MUD_LOOK, surfaces=mud_surfaces((0.38, 0.37, 0.22), (0.52, 0.43, 0.31), (0.25, 0.18, 0.11), looseness=0.6),
    rocks=(36, 'sand'),
    route=[(0, -150, 10, 5, 0), (0, -120, 10, 5, 0), (15, -95, 11, 4.5, 1), (45, -80, 13, 4.5, 2),
           (80, -70, 17, 4.5, 2), (100, -55, 19, 4.5, 3), (95, -35, 20.5, 4.5, 3), (70, -30, 22, 4, 3),
           (35, -25, 24, 4, 3), (0, -20, 25, 4, 2), (-35, -10, 25, 4, 2), (-60, 10, 23, 4, 2),
           (-65, 40, 20, 4, 3), (-50, 65, 17, 4, 3), (-20, 80, 15, 3.5, 3), (10, 95, 14, 3, 5),
           (25, 120, 14, 3, 6), (25, 145, 14, 3, 5)],
    pools=[(35, 10, 9, 0.8, 2), (110, 16, 8, 0.6, 2), (250, 8, 8, 0.8, 2), (300, 8, 8, 0.8, 2), (430, 9, 6, 0.8, 2)],
    ridges=[(70, 0.8, 10), (220, 0.8, 10), (460, 0.8, 10)],
    patches=[(140, 14, 'mud'), (365, 14, 'mud')],
)


def snow(name, size, seed, route, pools, ridges=(), **kw):
    d = dict(name=name, size=size, seed=seed, hills=kw.pop('hills', 6), base=10,
             kinds=SNOW_KINDS, surfaces=SNOW_SURFACES,
             poolName='DeepSnow', mudPlane=False, blotchLevel=0.72, posts=('post_snow', 16), route=route, pools=pools, ridges=list(ridges),
             rocks=(kw.pop('nrocks', 30), kw.pop('stone', 'granite')), trees=(kw.pop('ntrees', 150), SNOW_TREES))
    d.update(kw)
    return d


LEVELS['snow2'] = snow('snow2', 280, 102,
    route=[(0, -100, 10, 5, 0), (0, -70, 10, 5, 0), (12, -40, 11, 5, 0.5), (30, -15, 12, 5, 1),
           (35, 15, 13, 5, 1), (20, 45, 14, 5, 1), (5, 70, 14, 5, 0.5), (5, 90, 14, 5, 0)],
    pools=[(45, 10, 10, 0.3, 1), (120, 12, 10, 0.3, 1)], nrocks=22,
    anchors=[(58, 1, 3, 'post_snow'), (133, -1, 5, 'fir_snow')])

LEVELS['snow3'] = snow('snow3', 320, 113,
    route=[(-30, -120, 10, 5, 0), (-30, -90, 10, 5, 0), (-15, -60, 11, 4.5, 1), (15, -45, 12.5, 4.5, 2),
           (40, -25, 14, 4.5, 2), (45, 5, 15.5, 4.5, 2), (25, 30, 16, 4.5, 1), (-5, 45, 16, 4.5, 1),
           (-20, 70, 16, 4.5, 0.5), (-20, 100, 16, 4.5, 0)],
    pools=[(40, 10, 9, 0.3, 1), (115, 10, 9, 0.35, 2), (190, 12, 9, 0.35, 1)],
    ridges=[(150, 0.4, 12)], nrocks=26,
    ledges=[(75, 3.0, 2.0)],
    anchors=[(52, 1, 3, 'post_snow'), (100, -1, 1.5, 'fir_snow'), (128, -1, 5, 'rock_granite'), (203, 1, 4, 'post_snow')])

LEVELS['snow4'] = snow('snow4', 350, 124,
    route=[(40, -140, 10, 5, 0), (40, -110, 10, 5, 0), (25, -80, 12, 4.5, 1), (-5, -65, 14, 4, 2),
           (-40, -55, 16.5, 4, 2), (-55, -25, 18, 4, 3), (-45, 5, 18.5, 4, 3), (-15, 20, 18, 4, 2),
           (15, 35, 16.5, 4, 2), (30, 60, 15, 3.5, 4), (20, 90, 13.5, 3.5, 5), (0, 115, 13.5, 3.5, 4),
           (-5, 135, 13.5, 3.5, 3)],
    pools=[(45, 10, 9, 0.35, 2), (130, 12, 8, 0.35, 1), (200, 10, 8, 0.4, 2), (265, 12, 7, 0.35, 1)],
    ridges=[(95, 0.45, 12), (175, 0.45, 12)])

LEVELS['snow5'] = snow('snow5', 390, 135,
    route=[(0, -160, 10, 5, 0), (0, -130, 10, 5, 0), (-20, -105, 11, 4.5, 1), (-50, -95, 13, 4.5, 2),
           (-85, -85, 16, 4.5, 2), (-105, -65, 18, 4.5, 3), (-100, -45, 19.5, 4.5, 3), (-75, -40, 21, 4, 3),
           (-40, -35, 23, 4, 3), (-5, -30, 24, 4, 2), (30, -20, 24, 4, 2), (55, 0, 22, 4, 2),
           (60, 30, 20, 4, 3), (40, 55, 18, 4, 3), (10, 65, 16.5, 3.5, 3), (-20, 80, 15.5, 3, 5),
           (-35, 105, 15, 3, 6), (-35, 140, 15, 3, 5)],
    pools=[(35, 10, 9, 0.35, 2), (120, 12, 8, 0.4, 1), (250, 8, 8, 0.4, 3), (320, 12, 8, 0.4, 2),
           (430, 9, 6, 0.35, 1)],
    ridges=[(75, 0.5, 12), (225, 0.5, 12), (470, 0.5, 12)], nrocks=34)


# ---- Each level's own look: its weather (fog, sky, sun) and the landmark that greets the player
# at its start. A site stands `off` metres past the road's edge on one side (+1 right), at `s`
# metres along the road, turned so its front (+x of its model) faces the road, plus `yaw`; `flat`
# levels the ground under it to that radius, `clear` keeps rocks and trees away, `box` is its
# collider (size, centre), `foot` stands it on the lowest ground under its corners (a tower's legs).

def weather(fog, fog_range, top, horizon, sun, intensity, ambient, rotation):
    return dict(sky={'fogColor': list(fog) + [1], 'fogStart': fog_range[0], 'fogEnd': fog_range[1],
                     'skyTop': list(top) + [1], 'skyHorizon': list(horizon) + [1]},
                light={'color': list(sun) + [1], 'intensity': intensity, 'ambient': list(ambient) + [1]},
                sunRotation=rotation)


def site(name, model, s, side, off, yaw=0, flat=0, clear=6, box=None, lift=0.0, foot=0):
    d = dict(name=name, model=model, s=s, side=side, off=off, yaw=yaw, flat=flat, clear=clear, lift=lift, foot=foot)
    if box:
        d['box'] = box
    return d


LOOKS = {
    # misty morning: low warm sun through a pale haze
    'mud2': dict(weather((0.78, 0.80, 0.79), (25, 170), (0.52, 0.64, 0.78), (0.84, 0.85, 0.83),
                         (1.0, 0.92, 0.80), 0.9, (0.42, 0.43, 0.44), [18, -55, 0]),
                 trees=(110, MUD_TREES),
                 sites=[site('Signpost', 'signpost', 34, 1, 2.5, yaw=20, box=([0.3, 3, 0.3], [0, 1.5, 0])),
                        site('LogPile', 'log_pile', 50, -1, 8, yaw=90, flat=4, box=([4.2, 1.6, 2.4], [0, 0.7, 0])),
                        site('Fence', 'fence', 46, 1, 9, yaw=90), site('Fence2', 'fence', 49.2, 1, 9, yaw=90)]),
    # overcast: flat grey light, a high sun behind the cloud
    'mud3': dict(weather((0.66, 0.69, 0.72), (40, 210), (0.50, 0.56, 0.64), (0.75, 0.77, 0.79),
                         (0.92, 0.94, 1.0), 0.75, (0.46, 0.47, 0.50), [62, 20, 0]),
                 trees=(120, ('pine', 'fir', 'fir', 'birch')),
                 sites=[site('Bridge', 'bridge', 52, -1, 9, yaw=90, flat=7, clear=9),
                        site('Barrels', 'barrels', 40, 1, 5, box=([1.6, 0.9, 1.4], [0.1, 0.45, 0.3]))]),
    # golden evening: the sun low in the west, long warm light
    'mud4': dict(weather((0.86, 0.71, 0.53), (50, 230), (0.30, 0.44, 0.70), (0.97, 0.75, 0.50),
                         (1.0, 0.78, 0.52), 1.0, (0.38, 0.33, 0.33), [14, -60, 0]),
                 trees=(130, MUD_TREES),
                 sites=[site('Shed', 'shed', 48, 1, 9, yaw=0, flat=5, clear=7, box=([3.4, 3.2, 4.2], [0, 1.4, 0])),
                        site('HayBales', 'hay_bales', 42, 1, 4, box=([2.2, 1.6, 1.4], [0.65, 0.7, 0.1])),
                        site('Fence', 'fence', 56, 1, 7, yaw=90), site('Fence2', 'fence', 59.2, 1, 7, yaw=90),
                        site('Fence3', 'fence', 62.4, 1, 7, yaw=90)]),
    # a stormy afternoon: dark cloud, cool light
    'mud5': dict(weather((0.62, 0.66, 0.70), (40, 200), (0.34, 0.42, 0.54), (0.70, 0.74, 0.78),
                         (0.88, 0.92, 1.0), 0.8, (0.34, 0.37, 0.44), [30, 70, 0]),
                 trees=(150, ('pine', 'fir', 'fir', 'birch')), rain=(1400, 1300),
                 wind=dict(heading=70, trees=0.6, speed=1.6),
                 sites=[site('Lookout', 'lookout', 62, -1, 12, foot=1.4, clear=7, box=([3.2, 7, 3.2], [0, 3.5, 0])),
                        site('LogPile', 'log_pile', 38, 1, 6, yaw=90, flat=4, box=([4.2, 1.6, 2.4], [0, 0.7, 0]))]),
    # clear and cold: deep blue sky, bright low sun
    'snow1': dict(weather((0.80, 0.87, 0.95), (60, 260), (0.28, 0.48, 0.80), (0.80, 0.88, 0.96),
                          (1.0, 0.97, 0.92), 0.95, (0.48, 0.52, 0.60), [32, 40, 0]),
                  trees=(160, SNOW_TREES),
                  sites=[site('Cabin', 'cabin_snow', 50, -1, 10, flat=7, clear=9, box=([5.8, 4.5, 6.8], [0, 2, 0])),
                         site('Fence', 'fence_snow', 40, -1, 6, yaw=90), site('Fence2', 'fence_snow', 43.2, -1, 6, yaw=90)]),
    # grey snowfall: low cloud, soft shadowless light
    'snow2': dict(weather((0.78, 0.80, 0.83), (30, 170), (0.58, 0.62, 0.68), (0.80, 0.82, 0.85),
                          (0.95, 0.96, 1.0), 0.7, (0.52, 0.54, 0.58), [50, -50, 0]),
                  trees=(150, SNOW_TREES), snowfall=(220, 1500),
                  sites=[site('FrozenLake', 'frozen_lake', 62, -1, 17, flat=14, clear=18, lift=0.02),
                         site('FallenLog', 'fallen_log_snow', 40, 1, 5, yaw=10)]),
    # a pink winter dawn
    'snow3': dict(weather((0.88, 0.82, 0.84), (35, 200), (0.44, 0.52, 0.74), (0.98, 0.80, 0.74),
                          (1.0, 0.84, 0.76), 0.85, (0.50, 0.48, 0.54), [12, 30, 0]),
                  trees=(160, SNOW_TREES),
                  sites=[site('Signpost', 'signpost_snow', 34, -1, 2.5, yaw=-20, box=([0.3, 3, 0.3], [0, 1.5, 0])),
                         site('Cairn', 'cairn', 48, 1, 8, box=([1.8, 2.6, 1.8], [0, 1.2, 0]))]),
    # overcast with light snow over a work camp
    'snow4': dict(weather((0.74, 0.77, 0.81), (30, 180), (0.52, 0.58, 0.66), (0.78, 0.81, 0.85),
                          (0.94, 0.96, 1.0), 0.75, (0.50, 0.52, 0.57), [22, -20, 0]),
                  trees=(170, SNOW_TREES), snowfall=(200, 1400),
                  sites=[site('Shed', 'shed_snow', 46, -1, 9, yaw=180, flat=5, clear=7, box=([3.4, 3.2, 4.2], [0, 1.4, 0])),
                         site('Barrels', 'barrels_snow', 38, -1, 4, box=([1.6, 0.9, 1.4], [0.1, 0.45, 0.3])),
                         site('LogPile', 'log_pile_snow', 52, 1, 7, yaw=90, flat=4, box=([4.2, 1.6, 2.4], [0, 0.7, 0]))]),
    # a blizzard: white-out fog, a weak sun
    'snow5': dict(weather((0.89, 0.91, 0.93), (15, 120), (0.80, 0.83, 0.87), (0.91, 0.92, 0.94),
                          (0.94, 0.96, 1.0), 0.62, (0.58, 0.60, 0.64), [26, 60, 0]),
                  trees=(170, SNOW_TREES), snowfall=(360, 2500),
                  sites=[site('Lookout', 'lookout_snow', 60, 1, 9, foot=1.4, clear=7, box=([3.2, 7, 3.2], [0, 3.5, 0])),
                         site('Bridge', 'bridge_snow', 52, -1, 8, yaw=90, flat=7, clear=9)]),
}
for _name, _look in LOOKS.items():
    LEVELS[_name].update(_look)
