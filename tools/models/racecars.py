# The two race cars as model files: assets/models/comet.glb (a light, nimble coupe) and
# brute.glb (a heavier, wider muscle car).
#   python3 tools/models/racecars.py [OUT_DIR]
# Each file holds the nodes the car templates draw, each with its own material there:
#   Body           the painted panels (white here: the body material gives the paint)
#   Trim           everything in its own colours (splitter, spoiler, grille, sills, exhausts)
#   Windows        the glass
#   Lights         the headlamps (drawn unlit)
#   BrakeLights    the red lamps at the tail, drawn only while the car brakes
#   ReverseLights  the white lamps beside them, drawn only while it backs up
#   Wheel          Tyre, Rim and Ring in the wheel's own frame (axle along y, outer face +y)
# Units are metres in the template's Model frame: ground at y = 0, +z forward.
#
#   python3 tools/models/racecars.py --templates
# writes the cars' templates instead (assets/templates/cars/): for each model the player's car
# (Comet, Brute: marked as the player's, driven by the player) and the computer's (CometAI,
# BruteAI, in other paint), and the wheel smoke they share (WheelSmoke). The templates are made
# here so the model's sizes, the colliders and the wheels stay together.
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import glb  # noqa: E402
import shapes as S  # noqa: E402
from trucks import (PAINT, BLACK, DARK, STEEL, CHROME, RED, AMBER, both_sides, mirrored_x, box, side_outline,  # noqa: E402
                    pane, pane_x, slope_pane, triangle_count)

GLOW_RED = (1.0, 0.12, 0.08)
GLOW_WHITE = (1.0, 1.0, 0.96)


def sport_tyre(r, width, rim_r, segments, color=PAINT):
    """A low-profile slick-ish tyre along y: a rounded casing with shallow grooves round it."""
    h = width / 2
    casing = S.lathe([(rim_r, -h + 0.02), (r - 0.04, -h), (r - 0.01, -h + 0.03), (r, -h + 0.06),
                      (r, -0.03), (r - 0.012, -0.02), (r - 0.012, 0.02), (r, 0.03),
                      (r, h - 0.06), (r - 0.01, h - 0.03), (r - 0.04, h), (rim_r, h - 0.02),
                      (rim_r, -h + 0.02)], segments, color)  # closed round the inside, behind the rim: a solid
    return casing


def spoke_rim(rim_r, width, spokes, color=STEEL):
    """An alloy wheel along y: the barrel, a hub and `spokes` spokes out to the lip."""
    h = width / 2
    face = h * 0.5
    barrel = S.lathe([(rim_r - 0.01, -h + 0.03), (rim_r - 0.01, face), (rim_r * 0.86, face + 0.01)], 18, color,
                     smooth=False)
    hub = S.cylinder(rim_r * 0.22, 0.06, 10, color, axis='y', center=(0, face, 0), smooth=True)
    arms = []
    for i in range(spokes):
        arm = box((rim_r * 0.8, 0.035, 0.05), (rim_r * 0.5, face, 0), color)
        arms.append(S.transformed(arm, yaw_deg=360.0 * i / spokes))
    return S.merge(barrel, hub, *arms)


def lip_ring(rim_r, width, color=PAINT):
    h = width / 2
    face = h * 0.5
    return S.lathe([(rim_r * 0.86, face + 0.005), (rim_r * 1.0, face + 0.005), (rim_r * 1.03, face + 0.02),
                    (rim_r * 0.99, face + 0.03), (rim_r * 0.86, face + 0.02), (rim_r * 0.86, face + 0.005)], 20, color,
                   smooth=False)  # a closed loop: a solid ring


def wheel_node(r, width, rim_r, spokes, at):
    quarter = (0.0, 0.0, math.sin(math.pi / 4), math.cos(math.pi / 4))  # axle y turned to -x (left)
    return glb.Node('Wheel', None, translation=at, rotation=quarter, children=[
        glb.Node('Tyre', sport_tyre(r, width, rim_r, 20)),
        glb.Node('Rim', spoke_rim(rim_r, width, spokes)),
        glb.Node('Ring', lip_ring(rim_r, width))])


def car(name, half_w, length, arches, bottom, belt, roof, cabin, wheel, nose_drop, extras):
    """A low two-door body: a wedge from the nose to the tail with wheel arches, a cabin with a
    raked screen and a fastback, lamps at both ends. `cabin` is (screen foot z, roof front z,
    roof back z, back foot z); `wheel` is (radius, width, rim radius, spokes)."""
    front, back = length / 2, -length / 2
    sz, rf, rb, bz = cabin
    body = [
        S.slab_x(side_outline(front, back, bottom, belt, arches,
                              nose=[(front, belt - nose_drop), (front + 0.02, bottom + 0.1)],
                              tail=[(back - 0.02, bottom + 0.12)]), -half_w, half_w, PAINT, bevel=0.07),
        # bonnet falling to the nose, boot deck to the tail
        S.extrude_x([(sz, belt - 0.02), (front - 0.05, belt - nose_drop - 0.02), (front - 0.1, belt - nose_drop + 0.03),
                     (sz, belt + 0.06)], -half_w + 0.06, half_w - 0.06, PAINT),
        S.extrude_x([(back + 0.05, belt - 0.02), (bz, belt - 0.02), (bz, belt + 0.05), (back + 0.1, belt + 0.04)],
                    -half_w + 0.06, half_w - 0.06, PAINT),
        # cabin: raked screen, short roof, long fastback
        S.slab_x([(bz, belt - 0.02), (sz, belt - 0.02), (rf, roof), (rb, roof), (bz, belt + 0.04)],
                 -half_w + 0.14, half_w - 0.14, PAINT, bevel=0.08, smooth=20),
    ]
    trim = [
        box((half_w * 2 + 0.02, 0.05, 0.3), (0, bottom + 0.02, front - 0.1), BLACK, 0.015),  # splitter
        box((half_w * 2 - 0.3, 0.14, 0.06), (0, bottom + 0.16, front + 0.0), BLACK, 0.02),  # grille
        both_sides(box((0.06, 0.08, length - 1.9), (half_w - 0.01, bottom + 0.05, 0), BLACK)),  # sills
        box((half_w * 2 - 0.1, 0.16, 0.16), (0, bottom + 0.1, back + 0.05), DARK, 0.04),  # rear valance
        both_sides(S.cylinder(0.045, 0.16, 10, CHROME, axis='z', center=(half_w * 0.5, bottom + 0.08, back))),
        both_sides(box((0.07, 0.04, 0.05), (half_w - 0.1, belt - nose_drop - 0.08, front - 0.02), AMBER)),
        both_sides(box((0.06, 0.05, 0.14), (half_w - 0.08, roof - 0.28, rf - 0.05), DARK, 0.015)),  # mirrors
    ] + extras
    half_glass = half_w - 0.2
    windows = [
        slope_pane(sz + 0.04, belt + 0.06, rf + 0.03, roof - 0.02, half_glass),
        slope_pane(bz - 0.04, belt + 0.07, rb - 0.04, roof - 0.03, half_glass),
        pane_x([(sz - 0.08, belt + 0.08), (rf - 0.04, roof - 0.06), (rb + 0.1, roof - 0.06),
                (bz + 0.35, belt + 0.08)], half_w - 0.135),
    ]
    lamp_y = belt - nose_drop - 0.06
    lights = [both_sides(box((0.34, 0.08, 0.05), (half_w - 0.28, lamp_y, front - 0.04), PAINT, 0.02))]
    tail_y = belt - 0.1
    brake = [both_sides(box((0.36, 0.07, 0.03), (half_w - 0.3, tail_y, back - 0.025), GLOW_RED, 0.01))]
    reverse = [both_sides(box((0.1, 0.07, 0.03), (half_w - 0.58, tail_y, back - 0.025), GLOW_WHITE, 0.01))]
    r, width, rim_r, spokes = wheel
    front_arch = max(arches)
    nodes = [glb.Node('Body', S.merge(*body)), glb.Node('Trim', S.merge(*trim)),
             glb.Node('Windows', S.merge(*windows)), glb.Node('Lights', S.merge(*lights)),
             glb.Node('BrakeLights', S.merge(*brake)), glb.Node('ReverseLights', S.merge(*reverse)),
             wheel_node(r, width, rim_r, spokes, (-(half_w - width / 2 - 0.02), r, front_arch[0]))]
    return name, nodes


def comet():
    # A light coupe: narrow, short, a tall tail spoiler.
    half_w, r = 0.86, 0.33
    arches = [(1.3, r, r + 0.05), (-1.3, r, r + 0.05)]
    spoiler = [box((1.5, 0.03, 0.24), (0, 1.02, -1.93), BLACK, 0.01),
               both_sides(box((0.04, 0.2, 0.1), (0.6, 0.92, -1.9), BLACK))]
    return car('comet', half_w, 4.1, arches, 0.2, 0.72, 1.22, (0.75, 0.1, -0.45, -1.45), (r, 0.26, 0.22, 5), 0.2,
               spoiler)


def brute():
    # A wider, heavier muscle car: long bonnet with a scoop, squarer tail, fat rear tyres.
    half_w, r = 0.94, 0.36
    arches = [(1.45, r, r + 0.05), (-1.4, r, r + 0.06)]
    scoop = [box((0.5, 0.08, 0.7), (0, 0.86, 0.95), BLACK, 0.03),
             box((1.7, 0.05, 0.12), (0, 0.86, -2.2), BLACK, 0.01),  # duck-tail lip
             both_sides(box((0.05, 0.03, 2.2), (0.2, 0.8, 1.0), DARK))]  # bonnet stripes' edges
    return car('brute', half_w, 4.5, arches, 0.22, 0.8, 1.28, (0.45, -0.15, -0.75, -1.6), (r, 0.3, 0.24, 6), 0.12,
               scoop)


# What tells the two cars apart on the track: the Comet is light, grippy and quick to turn; the
# Brute heavier, stronger and looser.
CARS = {
    'comet': dict(mass=1050, box=(1.7, 0.7, 4.0), half_track=0.74, front_z=1.3, back_z=-1.3, radius=0.33,
                  wheel_mass=22, travel=0.2, springs=25000, dampers=1800, power=115, steer_torque=1500, top=150, shift_power=150, stiffness=2.3, steer=26,
                  paint=('BodyComet', 'BodyCometAI'), exhaust=(0.43, -0.35, -2.05)),
    'brute': dict(mass=1450, box=(1.86, 0.75, 4.4), half_track=0.8, front_z=1.45, back_z=-1.4, radius=0.36,
                  wheel_mass=28, travel=0.22, springs=32000, dampers=2400, power=150, steer_torque=2000, top=165, shift_power=200, stiffness=1.9, steer=23,
                  paint=('BodyBrute', 'BodyBruteAI'), exhaust=(0.47, -0.35, -2.25)),
}
MOUNT_Y = -0.05  # the wheels' mounts below the car's origin


def rest_drop(c):
    """How far below the car's origin the ground is with the car at rest on its springs."""
    load = c['mass'] * 9.81 / 4
    length = max(c['travel'] - load / c['springs'], 0.0)
    return -(MOUNT_Y - length - c['radius'])


def mesh(model, node, material, shadows=True):
    m = {'type': 'MeshRenderer', 'mesh': 'models/%s.glb#%s' % (model, node), 'material': '@material:' + material}
    if shadows:
        m['castShadows'] = True
    return m


def wheel_object(model, name, at, right):
    return {'name': name, 'position': list(at), 'children': [
        {'name': 'Spin', 'rotation': [0, 0, -90 if right else 90], 'children': [
            {'name': 'Tyre', 'components': [mesh(model, 'Tyre', 'Tyre')]},
            {'name': 'Rim', 'components': [mesh(model, 'Rim', 'ModelColours')]},
            {'name': 'Ring', 'components': [mesh(model, 'Ring', 'RingRace', False)]}]}]}


def sound(name, clip, volume=1.0, loop=True):
    return {'name': name, 'components': [{'type': 'AudioSource', 'clip': clip, 'volume': volume, 'loop': loop,
                                          'spatialBlend': 1, 'minDistance': 4, 'maxDistance': 120}]}


def boost_flame(name, at):
    return {'name': name, 'position': list(at), 'rotation': [0, 180, 0], 'components': [
        {'type': 'ParticleSystem', 'material': '@material:CarFlame', 'emitting': False, 'emissionRate': 0,
         'lifetime': 0.25, 'startSpeed': 5, 'startSize': 0.22, 'endSize': 0.05, 'startColor': [1, 0.85, 0.4, 1],
         'endColor': [1, 0.25, 0.05, 0], 'spread': 6, 'maxParticles': 40}]}


def template(model, player):
    c = CARS[model]
    drop = rest_drop(c)
    x, fz, bz, y = c['half_track'], c['front_z'], c['back_z'], MOUNT_Y
    ex, ey, ez = c['exhaust']
    car = {
        'type': 'VehicleControl',
        'vehicleMode': 0 if player else 1,
        'playerCar': player,
        'carWheels': {
            'wheels': {'frontWheelDrive': False, 'backWheelDrive': True, 'frontRight': '@WheelFR',
                       'frontLeft': '@WheelFL', 'backRight': '@WheelBR', 'backLeft': '@WheelBL'},
            'setting': {'Radius': c['radius'], 'Weight': c['wheel_mass'], 'Distance': c['travel']}},
        'carLights': {'brakeLights': ['@Model/BrakeLights'], 'reverseLights': ['@Model/ReverseLights']},
        'carSounds': {'IdleEngine': '@Sounds/IdleEngine', 'LowEngine': '@Sounds/LowEngine',
                      'HighEngine': '@Sounds/HighEngine', 'nitro': '@Sounds/Nitro', 'switchGear': '@Sounds/SwitchGear',
                      'brakeAudioMixer': 'Skids'},
        'carParticles': {'brakeParticleMaterial': '@material:CarSmoke', 'brakeParticlePerfab': '@template:cars/WheelSmoke',
                         'shiftParticle1': '@Boost1', 'shiftParticle2': '@Boost2'},
        'carSetting': {
            'hitGround': [
                {'tag': 'street', 'grounded': False, 'brakeSound': 'tyre_skid', 'groundSound': '',
                 'brakeColor': [0.85, 0.85, 0.85, 1]},
                {'tag': 'grass', 'grounded': True, 'brakeSound': 'tyre_dirt', 'groundSound': 'tyre_dirt',
                 'brakeColor': [0.55, 0.45, 0.3, 1]},
                {'tag': 'dirt', 'grounded': False, 'brakeSound': 'tyre_dirt', 'groundSound': 'tyre_dirt',
                 'brakeColor': [0.65, 0.5, 0.32, 1]}],
            'springs': c['springs'], 'dampers': c['dampers'], 'carPower': c['power'], 'shiftPower': c['shift_power'],
            'shiftCentre': [0, -0.3, 0], 'maxSteerAngle': c['steer'], 'stiffness': c['stiffness'],
            'steerTorque': c['steer_torque'], 'LimitForwardSpeed': c['top']},
        'cameraView': {'cameraSwitchView': ['@Views/Bonnet', '@Views/Wheel', '@Views/Roof'],
                       'distance': 8, 'height': 2.5, 'angle': 8},
    }
    name = model.capitalize() + ('' if player else 'AI')
    paint = c['paint'][0 if player else 1]
    return name, {
        'name': name, 'tag': 'Vehicle', 'layer': 8,
        'components': [
            {'type': 'RigidBody', 'mass': c['mass'], 'drag': 0.03, 'angularDrag': 0.1, 'centreOfMass': [0, -0.3, 0]},
            {'type': 'BoxCollider', 'size': list(c['box']), 'centre': [0, 0.1, 0]},
            car,
            {'type': 'AIVehicle', 'frontPoint': '@FrontPoint', 'nextNodeDistance': 5},
            # Dents the body, never the wheels: a knock at walking pace leaves a centimetre or two,
            # a wall at 25 km/h about ten, at 110 km/h and more the nose folds in by 40 cm.
            {'type': 'VehicleDamage', 'maxMoveDelta': 0.4, 'maxCollisionStrength': 30, 'demolutionRange': 0.6,
             'impactDirManipulator': 0.7, 'crashSound': '@Sounds/Crash',
             'optionalMeshList': ['@Model/' + n for n in ('Body', 'Trim', 'Windows', 'Lights', 'BrakeLights',
                                                          'ReverseLights')]},
        ],
        'children': [
            {'name': 'Model', 'position': [0, -round(drop, 3), 0], 'children': [
                {'name': 'Body', 'components': [mesh(model, 'Body', paint)]},
                {'name': 'Trim', 'components': [mesh(model, 'Trim', 'ModelColours')]},
                {'name': 'Windows', 'components': [mesh(model, 'Windows', 'Glass')]},
                {'name': 'Lights', 'components': [mesh(model, 'Lights', 'Lamp', False)]},
                {'name': 'BrakeLights', 'components': [mesh(model, 'BrakeLights', 'CarLamp', False)]},
                {'name': 'ReverseLights', 'components': [mesh(model, 'ReverseLights', 'CarLamp', False)]}]},
            wheel_object(model, 'WheelFR', (x, y, fz), True),
            wheel_object(model, 'WheelFL', (-x, y, fz), False),
            wheel_object(model, 'WheelBR', (x, y, bz), True),
            wheel_object(model, 'WheelBL', (-x, y, bz), False),
            {'name': 'FrontPoint', 'position': [0, 0, round(c['box'][2] / 2, 3)]},
            boost_flame('Boost1', (ex, ey, ez)),
            boost_flame('Boost2', (-ex, ey, ez)),
            {'name': 'Sounds', 'children': [
                sound('IdleEngine', 'engine'), sound('LowEngine', 'engine_load', 0.5),
                sound('HighEngine', 'engine_high', 0.0), sound('Nitro', 'nitro', 0.0),
                sound('SwitchGear', 'gear_shift', 0.8, False), sound('Crash', 'crash', 1.0, False)]},
            {'name': 'Views', 'children': [
                {'name': 'Bonnet', 'position': [0, 0.55, 0.6]},
                {'name': 'Wheel', 'position': [x + 0.35, 0.1, -0.3], 'rotation': [0, -8, 0]},
                {'name': 'Roof', 'position': [0, 1.6, -5.5], 'rotation': [12, 0, 0]}]},
        ]}


def smoke_template():
    return {'name': 'WheelSmoke', 'components': [
        {'type': 'ParticleSystem', 'material': '@material:CarSmoke', 'emitting': False, 'emissionRate': 0,
         'lifetime': 1.4, 'startSpeed': 0.8, 'startSize': 0.4, 'endSize': 2.2, 'startColor': [1, 1, 1, 0.6],
         'endColor': [1, 1, 1, 0], 'gravity': -0.04, 'spread': 40, 'maxParticles': 80},
        {'type': 'AudioSource', 'clip': 'tyre_skid', 'loop': True, 'volume': 0, 'spatialBlend': 1, 'maxDistance': 50}]}


def write_templates(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    files = [template(m, p) for m in CARS for p in (True, False)] + [('WheelSmoke', smoke_template())]
    for name, data in files:
        with open(os.path.join(out_dir, name + '.json'), 'w') as f:
            json.dump(data, f, indent=1)
            f.write('\n')
        print('cars/%s.json' % name)


def main(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for make in (comet, brute):
        name, nodes = make()
        glb.write(os.path.join(out_dir, name + '.glb'), nodes)
        wheel = next(n for n in nodes if n.name == 'Wheel')
        drawn = triangle_count([n for n in nodes if n is not wheel]) + 4 * triangle_count(wheel.children)
        print('%s.glb: %d triangles in the file, %d drawn with 4 wheels' % (name, triangle_count(nodes), drawn))


if __name__ == '__main__':
    if sys.argv[1:2] == ['--templates']:
        write_templates(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'assets', 'templates',
                                     'cars'))
        sys.exit(0)
    main(sys.argv[1] if len(sys.argv) > 1 else
         os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'assets', 'models'))
