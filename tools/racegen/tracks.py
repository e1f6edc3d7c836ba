# The race tracks as closed loops for gen.py.
# loop: control points (x, z, road height, half width, bank height beside the road), in driving
# order; the last joins the first. The start line is at the first point.
# sites: props beside the road: s along the loop, side (1 right, -1 left), offset past the road
# edge, model; 'every' repeats one along a stretch.

DIRT, MUD, SNOW, ROCK = 0, 1, 2, 3

TRACKS = {}

# A dirt circuit on open meadow: wide, fast, one tight hairpin and a chicane; fences and hay.
TRACKS['race1'] = dict(
    name='race1', buildIndex=6, size=320, seed=61, hills=3, base=10, rim=18,
    kinds={'base': ROCK, 'road': DIRT, 'verge': MUD},
    surfaces={'rock': {'grip': 1.0, 'rollingResistance': 0.025, 'colour': [0.42, 0.52, 0.25, 1]},
              'dirt': {'grip': 0.85, 'rollingResistance': 0.02, 'colour': [0.62, 0.45, 0.28, 1]},
              'mud': {'grip': 0.6, 'rollingResistance': 0.06, 'colour': [0.45, 0.33, 0.2, 1]}},
    terrainLook={'rockTexture': 'textures/grass.png', 'dirtTexture': 'textures/dirt.png'},
    sky={'fogStart': 90, 'fogEnd': 380},
    loop=[(0, -95, 10, 8, 0), (60, -100, 10, 8, 0), (105, -70, 10, 8, 0.3), (112, -20, 10, 8, 0.3),
          (98, 15, 10, 7.5, 0), (108, 50, 10, 7.5, 0.3), (90, 95, 10, 8, 0.5), (40, 105, 10, 8, 0.3),
          (15, 70, 10, 7.5, 0), (-20, 75, 10, 7.5, 0), (-75, 100, 10, 8, 0.5), (-110, 60, 10, 8, 0.3),
          (-100, 0, 10, 8, 0), (-105, -60, 10, 8, 0.3), (-60, -95, 10, 8, 0)],
    nodeStep=13, trees=(60, ('birch', 'pine')), rocks=(10, 'sand'), woods=0.55,
    sites=[dict(s=30, side=1, off=4, model='hay_bales', every=(120, 400)),
           dict(s=5, side=-1, off=7, model='fence', every=(16, 9999)),
           dict(s=60, side=-1, off=6, model='barrels', every=(150, 9999)),
           dict(s=15, side=1, off=7, model='signpost'),
           dict(s=200, side=-1, off=14, model='shed'),
           dict(s=450, side=1, off=16, model='cabin')],
)

# A forest road: narrow, winding and shaded between pines and firs, with logs by the way.
TRACKS['race2'] = dict(
    name='race2', buildIndex=7, size=340, seed=72, hills=6, base=12, rim=22,
    kinds={'base': DIRT, 'road': ROCK, 'verge': MUD},
    surfaces={'dirt': {'grip': 0.95, 'rollingResistance': 0.03, 'colour': [0.30, 0.40, 0.20, 1]},
              'rock': {'grip': 1.0, 'rollingResistance': 0.02, 'colour': [0.55, 0.47, 0.36, 1]},
              'mud': {'grip': 0.55, 'rollingResistance': 0.08, 'colour': [0.28, 0.22, 0.15, 1]}},
    terrainLook={'dirtTexture': 'textures/grass.png', 'rockTexture': 'textures/road.png'},
    sky={'fogStart': 35, 'fogEnd': 210, 'fogColor': [0.62, 0.7, 0.66, 1]},
    light={'intensity': 0.9},
    loop=[(0, -120, 12, 6.5, 0), (50, -115, 12.5, 6.5, 0.4), (85, -85, 13, 6, 0.4), (92, -45, 13.5, 6, 0.4),
          (105, -10, 14, 6, 0.4), (120, 40, 14, 6, 0.4), (85, 80, 13.5, 6, 0.4), (50, 85, 13, 6, 0.4),
          (10, 100, 12.5, 6, 0.4), (-40, 115, 12.5, 6, 0.4), (-85, 85, 13, 6, 0.4), (-90, 40, 13.5, 6, 0.4),
          (-110, 0, 13.5, 6, 0.4), (-95, -55, 13, 6, 0.4), (-55, -100, 12.5, 6.5, 0.4)],
    nodeStep=12, trees=(520, ('pine', 'fir', 'fir', 'birch')), rocks=(30, 'granite'), woods=0.3, treeGap=6,
    sites=[dict(s=40, side=1, off=5, model='log_pile', every=(170, 9999)),
           dict(s=110, side=-1, off=5, model='fallen_log', every=(210, 9999)),
           dict(s=15, side=1, off=6, model='signpost'),
           dict(s=330, side=-1, off=12, model='cabin')],
)

# A mountain pass: a climb of thirty metres through hairpins and a fast descent on bare rock.
TRACKS['race3'] = dict(
    name='race3', buildIndex=8, size=380, seed=83, hills=10, base=12, rim=30,
    kinds={'base': ROCK, 'road': DIRT, 'verge': SNOW, 'high': SNOW},
    surfaces={'rock': {'grip': 1.0, 'rollingResistance': 0.02, 'colour': [0.45, 0.44, 0.42, 1]},
              'dirt': {'grip': 0.95, 'rollingResistance': 0.02, 'colour': [0.58, 0.54, 0.48, 1]},
              'snow': {'grip': 0.5, 'rollingResistance': 0.05, 'colour': [0.9, 0.92, 0.96, 1]}},
    terrainLook={'dirtTexture': 'textures/road.png'},
    sky={'fogStart': 120, 'fogEnd': 480, 'skyTop': [0.25, 0.42, 0.75, 1]},
    highLine=34,
    loop=[(0, -140, 12, 7, 0), (60, -140, 12, 7, 1), (115, -110, 14, 6.5, 1.5), (125, -60, 18, 6.5, 1.5),
          (102, -35, 21, 6.5, 1.5), (120, -5, 24, 6.5, 1.5), (106, 25, 27, 6.5, 1.5), (125, 60, 31, 6.5, 1.5),
          (95, 100, 36, 6.5, 1.5), (40, 125, 40, 6.5, 1.5), (-15, 110, 41, 6.5, 1.5), (-60, 125, 39, 6.5, 1.5),
          (-110, 95, 33, 7, 1.5), (-125, 35, 26, 7, 1.5), (-105, -30, 19, 7, 1.5), (-120, -90, 14, 7, 1),
          (-70, -135, 12, 7, 0)],
    smooth=20, nodeStep=12, groundTag='street', trees=(90, ('pine', 'fir')), rocks=(60, 'granite'), woods=0.6, treeBelow=26,
    sites=[dict(s=25, side=1, off=5, model='post', every=(30, 9999)),
           dict(s=15, side=-1, off=6, model='signpost'),
           dict(s=520, side=1, off=14, model='lookout'),
           dict(s=640, side=-1, off=8, model='cairn'),
           dict(s=300, side=-1, off=10, model='cairn')],
)
