# The mission levels as route descriptions for gen.py.
# route: (x, z, road height, half width, bank height beside the road)
# pools: (s along the road, length, width, depth, drag[, visible mud plane])
# ridges: (s, height, length); patches: (s, length, kind key[, half width])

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
    # deep, soft snow in drifts: it holds the wheels back
    'mud': {'grip': 0.3, 'rollingResistance': 0.1, 'colour': [0.80, 0.85, 0.93, 1]},
    # bare rock on steep banks
    'rock': {'grip': 1.1, 'rollingResistance': 0.015, 'colour': [0.42, 0.43, 0.46, 1]},
}
SNOW_LIGHT = {'intensity': 0.8, 'color': [0.97, 0.98, 1.0, 1], 'ambient': [0.5, 0.52, 0.57, 1]}


def snow_sky(fog_start, fog_end):
    return {'fogColor': [0.86, 0.89, 0.93, 1], 'fogStart': fog_start, 'fogEnd': fog_end,
            'skyTop': [0.6, 0.7, 0.82, 1], 'skyHorizon': [0.88, 0.91, 0.95, 1]}


def mud_surfaces(meadow, track=(0.60, 0.50, 0.36), mud=(0.30, 0.22, 0.14)):
    d = {k: dict(v) for k, v in MUD_SURFACES.items()}
    d['dirt']['colour'] = list(meadow) + [1]
    d['rock']['colour'] = list(track) + [1]
    d['mud']['colour'] = list(mud) + [1]
    return d


ROCKS = '@material:Turntable'
LEVELS = {}

LEVELS['snow1'] = dict(
    name='snow1', size=260, seed=91, hills=5, base=10,
    kinds=SNOW_KINDS, surfaces=SNOW_SURFACES, light=SNOW_LIGHT, sky=snow_sky(40, 220),
    sunRotation=[35, 40, 0], poolName='DeepSnow', mudPlane=False,
    posts=('@material:Chassis', 16), postCap='@material:Lamp', rocks=(18, ROCKS),
    route=[(0, -85, 10, 5, 0), (0, -55, 10, 5, 0), (-8, -25, 10.6, 5, 0.5), (-20, 5, 11.2, 5, 1),
           (-18, 35, 11.5, 5, 1), (-5, 60, 11.5, 5, 0.5)],
    pools=[(60, 10, 10, 0.3, 1)],
)

LEVELS['mud2'] = dict(
    name='mud2', size=260, seed=12, hills=5, base=10,
    kinds=MUD_KINDS, surfaces=mud_surfaces((0.40, 0.47, 0.24)), rocks=(18, ROCKS),
    route=[(0, -85, 10, 5, 0), (0, -55, 10, 5, 0), (10, -25, 10.5, 5, 0), (25, 5, 11, 5, 0.5),
           (28, 35, 11.5, 5, 0.5), (22, 60, 11.5, 5, 0)],
    pools=[(35, 9, 9, 0.5, 1), (100, 10, 10, 0.5, 1)],
)

LEVELS['mud3'] = dict(
    name='mud3', size=300, seed=23, hills=7, base=10,
    kinds=MUD_KINDS, surfaces=mud_surfaces((0.42, 0.45, 0.22)), rocks=(24, ROCKS), sunRotation=[45, 20, 0],
    route=[(0, -110, 10, 5, 0), (0, -80, 10, 5, 0), (15, -50, 11, 4.5, 1), (30, -20, 13, 4.5, 2),
           (25, 10, 16, 4.5, 2), (5, 35, 16, 4.5, 1), (-10, 60, 16.5, 4.5, 0), (-12, 85, 16.5, 4.5, 0)],
    pools=[(30, 9, 9, 0.6, 1), (95, 10, 9, 0.6, 2), (155, 12, 9, 0.6, 1)],
    ridges=[(125, 0.6, 10)],
)

LEVELS['mud4'] = dict(
    name='mud4', size=340, seed=34, hills=8, base=10,
    kinds=MUD_KINDS, surfaces=mud_surfaces((0.47, 0.43, 0.23), (0.58, 0.48, 0.34), (0.28, 0.2, 0.12)), rocks=(30, ROCKS), sunRotation=[40, -60, 0],
    light={'intensity': 0.95},
    sky={'fogStart': 50, 'fogEnd': 230},
    route=[(-40, -130, 10, 5, 0), (-40, -95, 10, 5, 0), (-30, -65, 12, 4.5, 0), (0, -50, 16, 4, 1),
           (35, -45, 19.5, 4, 2), (55, -20, 21, 4, 3), (55, 15, 21, 4, 3), (35, 40, 17, 4, 1),
           (5, 50, 13, 4, 0), (-25, 60, 12, 3.5, 4), (-40, 85, 12, 3.5, 5), (-40, 110, 12, 3.5, 4)],
    pools=[(40, 10, 9, 0.7, 2), (120, 12, 8, 0.7, 1), (205, 14, 8, 0.7, 2), (250, 10, 7, 0.7, 2)],
    ridges=[(90, 0.7, 10), (170, 0.7, 10)],
    patches=[(145, 20, 'mud')],
)

LEVELS['mud5'] = dict(
    name='mud5', size=380, seed=45, hills=9, base=10,
    kinds=MUD_KINDS, surfaces=mud_surfaces((0.38, 0.37, 0.22), (0.52, 0.43, 0.31), (0.25, 0.18, 0.11)), rocks=(36, ROCKS), sunRotation=[30, 70, 0],
    light={'intensity': 0.9, 'ambient': [0.34, 0.37, 0.44, 1]},
    sky={'fogStart': 45, 'fogEnd': 210, 'fogColor': [0.66, 0.7, 0.74, 1], 'skyTop': [0.38, 0.48, 0.62, 1],
         'skyHorizon': [0.72, 0.76, 0.8, 1]},
    route=[(0, -150, 10, 5, 0), (0, -120, 10, 5, 0), (15, -95, 11, 4.5, 1), (45, -80, 13, 4.5, 2),
           (80, -70, 17, 4.5, 2), (100, -55, 19, 4.5, 3), (95, -35, 20.5, 4.5, 3), (70, -30, 22, 4, 3),
           (35, -25, 24, 4, 3), (0, -20, 25, 4, 2), (-35, -10, 25, 4, 2), (-60, 10, 23, 4, 2),
           (-65, 40, 20, 4, 3), (-50, 65, 17, 4, 3), (-20, 80, 15, 3.5, 3), (10, 95, 14, 3, 5),
           (25, 120, 14, 3, 6), (25, 145, 14, 3, 5)],
    pools=[(35, 10, 9, 0.8, 2), (110, 10, 8, 0.8, 2), (250, 8, 8, 0.8, 3), (300, 8, 8, 0.8, 3), (430, 9, 6, 0.8, 2)],
    ridges=[(70, 0.8, 10), (220, 0.8, 10), (460, 0.8, 10)],
    patches=[(140, 14, 'mud'), (365, 14, 'mud')],
)


def snow(name, size, seed, route, pools, ridges=(), fog=(40, 220), **kw):
    d = dict(name=name, size=size, seed=seed, hills=kw.pop('hills', 6), base=10,
             kinds=SNOW_KINDS, surfaces=SNOW_SURFACES, light=kw.pop('light', SNOW_LIGHT), sky=snow_sky(*fog),
             poolName='DeepSnow', mudPlane=False, blotchLevel=0.72, posts=('@material:Chassis', 16), postCap='@material:Lamp',
             route=route, pools=pools, ridges=list(ridges), rocks=(kw.pop('nrocks', 30), '@material:Turntable'))
    d.update(kw)
    return d


LEVELS['snow2'] = snow('snow2', 280, 102,
    route=[(0, -100, 10, 5, 0), (0, -70, 10, 5, 0), (12, -40, 11, 5, 0.5), (30, -15, 12, 5, 1),
           (35, 15, 13, 5, 1), (20, 45, 14, 5, 1), (5, 70, 14, 5, 0.5), (5, 90, 14, 5, 0)],
    pools=[(45, 10, 10, 0.3, 1), (120, 12, 10, 0.3, 1)], sunRotation=[30, -50, 0], nrocks=22)

LEVELS['snow3'] = snow('snow3', 320, 113,
    route=[(-30, -120, 10, 5, 0), (-30, -90, 10, 5, 0), (-15, -60, 11, 4.5, 1), (15, -45, 12.5, 4.5, 2),
           (40, -25, 14, 4.5, 2), (45, 5, 15.5, 4.5, 2), (25, 30, 16, 4.5, 1), (-5, 45, 16, 4.5, 1),
           (-20, 70, 16, 4.5, 0.5), (-20, 100, 16, 4.5, 0)],
    pools=[(40, 10, 9, 0.3, 1), (115, 10, 9, 0.35, 2), (190, 12, 9, 0.35, 1)],
    ridges=[(150, 0.4, 12)], fog=(35, 200), sunRotation=[25, 30, 0], nrocks=26)

LEVELS['snow4'] = snow('snow4', 350, 124,
    route=[(40, -140, 10, 5, 0), (40, -110, 10, 5, 0), (25, -80, 12, 4.5, 1), (-5, -65, 14, 4, 2),
           (-40, -55, 16.5, 4, 2), (-55, -25, 18, 4, 3), (-45, 5, 18.5, 4, 3), (-15, 20, 18, 4, 2),
           (15, 35, 16.5, 4, 2), (30, 60, 15, 3.5, 4), (20, 90, 13.5, 3.5, 5), (0, 115, 13.5, 3.5, 4),
           (-5, 135, 13.5, 3.5, 3)],
    pools=[(45, 10, 9, 0.35, 2), (130, 12, 8, 0.35, 1), (200, 10, 8, 0.4, 2), (265, 12, 7, 0.35, 1)],
    ridges=[(95, 0.45, 12), (175, 0.45, 12)], fog=(30, 180), sunRotation=[22, -20, 0])

LEVELS['snow5'] = snow('snow5', 390, 135,
    route=[(0, -160, 10, 5, 0), (0, -130, 10, 5, 0), (-20, -105, 11, 4.5, 1), (-50, -95, 13, 4.5, 2),
           (-85, -85, 16, 4.5, 2), (-105, -65, 18, 4.5, 3), (-100, -45, 19.5, 4.5, 3), (-75, -40, 21, 4, 3),
           (-40, -35, 23, 4, 3), (-5, -30, 24, 4, 2), (30, -20, 24, 4, 2), (55, 0, 22, 4, 2),
           (60, 30, 20, 4, 3), (40, 55, 18, 4, 3), (10, 65, 16.5, 3.5, 3), (-20, 80, 15.5, 3, 5),
           (-35, 105, 15, 3, 6), (-35, 140, 15, 3, 5)],
    pools=[(35, 10, 9, 0.35, 2), (120, 12, 8, 0.4, 1), (250, 8, 8, 0.4, 3), (320, 12, 8, 0.4, 2),
           (430, 9, 6, 0.35, 1)],
    ridges=[(75, 0.5, 12), (225, 0.5, 12), (470, 0.5, 12)], fog=(25, 160), sunRotation=[26, 60, 0], nrocks=34,
    light={'intensity': 0.72, 'color': [0.94, 0.96, 1.0, 1], 'ambient': [0.5, 0.52, 0.58, 1]})
