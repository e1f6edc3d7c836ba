# A level's surroundings for gen.py: the settings objects the vegetation and snow shaders read,
# the weather that follows the truck (rain or falling snow), the trees nearest the start on
# swaying hinges, and the materials that tell trees and props apart for the shaders.
#
#   dress(L, objs, start)   adds to the level's objects; `start` is the StartPoint object

import math

from scenewrite import r3

TREES = '@material:Trees'
PROPS = '@material:Props'
PLAIN = '@material:ModelColours'
TREE_MODELS = ('pine', 'fir', 'birch')


def settings(L):
    """The settings components, each on its own marker object (hidden in play)."""
    snowy = L['kinds']['base'] == 2
    wind = L.get('wind', {})
    yaw = wind.get('heading', 40)
    tree_sway = wind.get('trees', 0.45)
    grass_sway = wind.get('grass', 0.12)
    comps = [
        ('Settings', {'type': 'AGGlobalSettings', 'AOIntensity': 0.6, 'TranslucencyIntensity': 0.8,
                      'TranslucencyDistance': 80, 'EnableTintColor': True,
                      'TintNoiseTexture': 'textures/rock.png', 'TintNoiseTile': 3, 'TintNoiseContrast': 0.7}),
        ('Wind', {'type': 'AGGlobalWind', 'EnableGlobalWind': True, 'WindTreeAmplitude': tree_sway,
                  'WindTreeSpeed': wind.get('speed', 1.3), 'WindTreeScale': 0.15, 'WindTreeStiffness': 0.3,
                  'WindGrassAmplitude': grass_sway, 'WindGrassSpeed': 3, 'WindGrassScale': 0.5,
                  'WindGrassStiffness': 0.5}),
    ]
    # Every level writes its snow, none as well: the values outlast the scene, and a mud level
    # after a snow level must not keep the snow.
    cover = L.get('snowCover', 1.0 if snowy else 0.0)
    low = L.get('snowLine', -100)
    comps += [
        ('SnowHeight', {'type': 'AGGlobalSnowHeight', 'SnowMinimumHeight': low, 'SnowFadeHeight': 3}),
        ('SnowProps', {'type': 'AGGlobalSnowProps', 'SnowPropsIntensity': cover, 'SnowPropsOffset': 1.0,
                       'SnowPropsContrast': 1.5}),
        ('SnowTrees', {'type': 'AGGlobalSnowTree', 'SnowTreeIntensity': cover * 0.9, 'SnowTreeOffset': 1.25,
                       'SnowTreeContrast': 1.6, 'SnowTreeArrowDirection': 1.5}),
        ('SnowGrass', {'type': 'AGGlobalSnowGrass', 'SnowGrassIntensity': cover * 0.5, 'SnowGrassOffset': 1.0,
                       'SnowGrassContrast': 1.0}),
    ]
    return {'name': 'Environment', 'children': [
        {'name': name, 'rotation': [0, yaw, 0],
         'components': [{'type': 'MeshRenderer', 'mesh': 'box', 'material': PLAIN}, c]} for name, c in comps]}


def weather_effect(L, start):
    """Rain or snow over the start, moved under the truck by RainFallow once it is there."""
    p = start['position']
    if L.get('rain'):
        rate, most = L['rain']
        # drops start from 3 to 15 m up and fall for about a second
        return {'name': 'Rain', 'position': [p[0], r3(p[1] + 9), p[2]], 'rotation': [90, 0, 0],
                'components': [
                    {'type': 'ParticleSystem', 'emissionRate': rate, 'maxParticles': most, 'lifetime': 0.9,
                     'startSpeed': 13, 'startSize': 0.035, 'endSize': 0.035, 'spread': 3, 'gravity': 0.2,
                     'box': [16, 16, 6], 'stretch': 0.05, 'startColor': [0.8, 0.85, 0.95, 0.55],
                     'endColor': [0.8, 0.85, 0.95, 0.4], 'material': '@material:Rain'},
                    {'type': 'AudioSource', 'clip': 'rain', 'loop': True, 'playOnAwake': True, 'volume': 0.5}]}
    if L.get('snowfall'):
        rate, most = L['snowfall']
        # flakes start from 2 to 16 m up, so the view is full of them from the first seconds
        return {'name': 'Snowfall', 'position': [p[0], r3(p[1] + 9), p[2]], 'rotation': [90, 0, 0],
                'components': [
                    {'type': 'ParticleSystem', 'emissionRate': rate, 'maxParticles': most, 'lifetime': 7,
                     'startSpeed': 1.8, 'startSize': 0.13, 'endSize': 0.13, 'spread': 35, 'gravity': 0.01,
                     'box': [24, 24, 7], 'startColor': [1, 1, 1, 0.9], 'endColor': [1, 1, 1, 0.35],
                     'material': '@material:Snowflakes'}]}
    return None


def sway(woods, start, count, wind_heading):
    """The `count` trees nearest the start on hinges at their feet, across the wind, swaying."""
    p = start['position']
    trees = sorted(woods['children'], key=lambda t: math.hypot(t['position'][0] - p[0], t['position'][2] - p[2]))
    yaw = math.radians(wind_heading)
    for t in trees[:count]:
        # the hinge's axis in the tree's own axes: across the wind, level
        ty = math.radians(t['rotation'][1]) - yaw
        axis = [r3(math.cos(ty)), 0, r3(-math.sin(ty))]
        for c in t['components']:
            if c['type'] == 'BoxCollider':  # lifted clear of the ground it leans over
                c['centre'] = [0, 2.35, 0]
        t['components'] += [
            {'type': 'RigidBody', 'mass': 300, 'angularDrag': 0.5},
            {'type': 'HingeJoint', 'axis': axis, 'useMotor': True, 'motor': {'targetVelocity': 0, 'force': 3000},
             'useLimits': True, 'limits': {'min': -3, 'max': 3}},
            {'type': 'ElasticTree', 'hinge': '@Woods/' + t['name'], 'velocity': 5, 'swayPeriod': 3.2}]


def materials(objs):
    """Trees and props drawn with the materials the shaders tell apart (snow, sway)."""
    def walk(o):
        for c in o.get('components', []):
            if c.get('type') == 'MeshRenderer' and c.get('material') == PLAIN and o['name'] != 'Pole':
                mesh = c.get('mesh', '')
                if mesh.startswith('models/'):
                    c['material'] = TREES if mesh[7:].split('.')[0].split('_')[0] in TREE_MODELS else PROPS
        for ch in o.get('children', []):
            walk(ch)
    for o in objs:
        if o['name'] != 'Environment':
            walk(o)


def dress(L, objs, start):
    materials(objs)
    woods = next((o for o in objs if o['name'] == 'Woods'), None)
    if woods and L.get('swaying', 10):
        sway(woods, start, L.get('swaying', 10), L.get('wind', {}).get('heading', 40))
    objs.append(settings(L))
    effect = weather_effect(L, start)
    if effect:
        objs.append(effect)
        objs.append({'name': 'Weather', 'components': [{'type': 'RainFallow', 'Effect': '@' + effect['name']}]})
