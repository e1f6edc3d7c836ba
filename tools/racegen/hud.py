#!/usr/bin/env python3
# Writes the race HUD template (assets/templates/hud/Race.json) that every track places: the
# countdown, the in-race panel with the gauges and the driving buttons, the pause panel, the
# results panel, and the fade and loading bar over everything, and every track's star limits.
# Canvas units: 1280x720. The track generator (gen.py) writes the same file after its tracks, so
# either run alone leaves it as the other does.
import os, sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from scenewrite import ROOT, write_json  # noqa: E402
from centreline import closed_catmull  # noqa: E402
import tracks  # noqa: E402

PATH = os.path.join(ROOT, 'templates', 'hud', 'Race.json')

WHITE = [1, 1, 1, 1]
CLEAR = [0, 0, 0, 0]
GREY_STAR = [0.25, 0.25, 0.3, 1]


def rect(anchor=(0.5, 0.5), offset=(0, 0), size=(100, 100), **extra):
    r = {'type': 'RectTransform', 'anchor': list(anchor), 'offset': list(offset), 'size': list(size)}
    r.update(extra)
    return r


def full(inset=0):
    return {'type': 'RectTransform', 'stretch': True, 'inset': inset}


def image(color, sprite=None, **extra):
    i = {'type': 'Image', 'color': color}
    if sprite:
        i['sprite'] = sprite
    i.update(extra)
    return i


def text(t, size=28, color=WHITE, align=0):
    return {'type': 'Text', 'text': t, 'fontSize': size, 'color': color, 'align': align}


def obj(name, *components, children=(), active=True):
    o = {'name': name, 'components': list(components)}
    if children:
        o['children'] = list(children)
    if not active:
        o['active'] = False
    return o


def label(name, t, anchor, offset, size, font=28, color=WHITE, align=0):
    return obj(name, rect(anchor, offset, size), text(t, font, color, align))


def button(name, caption, anchor, offset, size, call, colour, key=None, arg=None):
    click = {'target': '@', 'call': call}
    if arg is not None:
        click['arg'] = arg
    comps = [rect(anchor, offset, size), image(colour, 'rounded'), {'type': 'Button', 'onClick': [click]}]
    if key:
        comps.append({'type': 'KeyShortcut', 'key': key})
    return obj(name, *comps, children=[obj('Label', full(), text(caption, 26))])


# The keys that hold each control on a desktop, as a finger would (one mouse pointer cannot hold
# the gas and a steering button at once).
KEYS = {'LeftButton': 'Left', 'RightButton': 'Right', 'Accelerator': 'Up', 'BrakePedal': 'Down',
        'HandbrakeButton': 'Space', 'NitroButton': 'LeftShift'}


def hold(name, caption, anchor, offset, size, colour, call, on, off):
    """A control held by a finger: its press and release work the player's car."""
    return obj(name, rect(anchor, offset, size), image(colour, 'rounded'),
               {'type': 'Button', 'onPress': [{'target': '@', 'call': 'MobileControl.' + call, 'arg': on}],
                'onRelease': [{'target': '@', 'call': 'MobileControl.' + call, 'arg': off}]},
               {'type': 'KeyShortcut', 'key': KEYS[name]},
               children=[obj('Label', full(), text(caption, 26))])


def toggle(path, name, caption, offset, call):
    return obj(name, rect((0.5, 0.5), offset, (44, 44)), image([0.2, 0.2, 0.2, 1]),
               {'type': 'Toggle', 'isOn': True, 'checkmark': '@%s/%s/Check' % (path, name),
                'onChange': [{'target': '@', 'call': call, 'arg': '@%s/%s' % (path, name)}]},
               children=[obj('Check', full(7), image([0.3, 0.85, 0.3, 1])),
                         obj('Caption', rect((0.5, 0.5), (110, 0), (160, 44)), text(caption, 26, align=-1))])


def driving(name, with_steering):
    kids = []
    if with_steering:
        kids += [hold('LeftButton', '<', (0, 0), (100, 110), (150, 150), [0.15, 0.15, 0.2, 0.75], 'CarSteer', -1, 0),
                 hold('RightButton', '>', (0, 0), (270, 110), (150, 150), [0.15, 0.15, 0.2, 0.75], 'CarSteer', 1, 0)]
    kids += [hold('Accelerator', 'GAS', (1, 0), (-110, 130), (150, 200), [0.2, 0.62, 0.25, 0.9],
                  'CarAccelForward', 1, 0),
             hold('BrakePedal', 'BRAKE', (1, 0), (-280, 110), (150, 150), [0.7, 0.2, 0.2, 0.9], 'CarAccelBack', -1, 0),
             hold('HandbrakeButton', 'HAND', (1, 0), (-280, 250), (120, 90), [0.3, 0.3, 0.35, 0.9],
                  'CarHandBrake', True, False),
             hold('NitroButton', 'NITRO', (1, 0), (-110, 300), (120, 90), [0.2, 0.45, 0.9, 0.9], 'CarShift', True, False)]
    return obj(name, full(), image(CLEAR, raycastTarget=False), children=kids, active=False)


def star_limits(total):
    """Lap times (s) for one, two and three stars: average speeds of 55, 70 and 85 km/h."""
    return [round(total / (v / 3.6)) for v in (55, 70, 85)]


def track_stars():
    """Every track's star limits by build index, from its lap length (its loop alone fixes it)."""
    rows = []
    for nm in sorted(tracks.TRACKS):
        T = tracks.TRACKS[nm]
        one, two, three = star_limits(closed_catmull(T['loop'])[1])
        rows.append({'buildIndex': T['buildIndex'], 'Star1Time': one, 'Star2Time': two, 'Star3Time': three})
    return rows


def hud():
    start = obj('GameStart', full(), image(CLEAR, raycastTarget=False), children=[
        obj('Countdown', rect((0.5, 0.5), (0, 60), (600, 260)), text('', 200, [1, 0.85, 0.2, 1]),
            {'type': 'AudioSource', 'clip': 'beep'}),
    ])
    play = obj('GamePlay', full(), image(CLEAR, raycastTarget=False), children=[
        label('Time', 'Time: 00:00.00', (0, 1), (170, -40), (320, 40), 30, align=-1),
        label('Best', 'Best: 00:00.00', (0, 1), (170, -80), (320, 36), 26, [0.85, 0.9, 1, 1], -1),
        label('Penalty', 'Penalty: 00:00.00', (0, 1), (170, -116), (320, 34), 24, align=-1),
        label('Place', '', (0.5, 1), (0, -45), (200, 60), 44, [1, 0.85, 0.2, 1]),
        label('DriftCoins', 'Drift Coins: 0', (0, 1), (170, -152), (320, 34), 24, [1, 0.85, 0.2, 1], -1),
        obj('DriftWheel', rect((0, 1), (70, -230), (90, 90)),
            image([1, 0.6, 0.1, 0.9], 'circle', fillMethod=2, fillAmount=0, raycastTarget=False)),
        label('DriftText', '', (0, 1), (175, -215), (120, 44), 36, [1, 0.85, 0.2, 1], -1),
        obj('DriftX', rect((0, 1), (175, -255), (120, 40)), text('1X', 32, [1, 0.4, 0.2, 1], -1),
            {'type': 'Animator'}, active=False),
        obj('WrongWay', rect((0.5, 0.5), (0, 140), (420, 110)), image([0.85, 0.1, 0.1, 0.9], 'rounded', raycastTarget=False),
            children=[obj('Label', full(), text('WRONG WAY', 48))], active=False),
        obj('BrakeWarning', rect((0.5, 1), (0, -110), (160, 50)), image([1, 1, 1, 0.2], 'rounded', raycastTarget=False),
            children=[obj('Label', full(), text('BRAKE', 30, [0.8, 0.1, 0.1, 1]))]),
        obj('Tachometer', rect((0.5, 0), (0, 95), (170, 170)), image([0.08, 0.08, 0.1, 0.8], 'circle', raycastTarget=False),
            children=[obj('Needle', rect((0.5, 0.5), (0, 0), (8, 150)), image([1, 0.25, 0.15, 1], raycastTarget=False)),
                      label('Speed', '0', (0.5, 0.5), (0, -30), (120, 44), 40),
                      label('Unit', 'km/h', (0.5, 0.5), (0, -62), (100, 24), 18),
                      label('Gear', 'N', (0.5, 0.5), (0, 35), (60, 40), 34)]),
        obj('ShiftBar', rect((0.5, 0), (-120, 12), (240, 14), pivot=[0, 0.5]),
            image([0.3, 0.8, 1, 0.9], fillMethod=1, fillAmount=0, raycastTarget=False)),
        button('PauseButton', 'II', (1, 1), (-70, -60), (100, 80), 'GameUI.PauseGame', [0.2, 0.45, 0.75, 1], 'Escape'),
        button('CameraButton', 'CAM', (1, 1), (-190, -60), (110, 80), 'GameUI.CameraSwitch',
               [0.3, 0.3, 0.35, 1], 'C'),
        driving('ButtonsUI', True),
        driving('AccelUI', False),
    ])
    pause = obj('GamePaused', full(), image([0, 0, 0, 0.55]), children=[
        obj('Card', rect((0.5, 0.5), (0, 0), (520, 520)), image([0.12, 0.14, 0.18, 0.95], 'rounded')),
        label('Title', 'PAUSED', (0.5, 0.5), (0, 200), (400, 60), 48),
        button('ResumeButton', 'RESUME', (0.5, 0.5), (0, 110), (300, 70), 'GameUI.ResumeGame', [0.2, 0.62, 0.25, 1]),
        button('RestartButton', 'RESTART', (0.5, 0.5), (0, 25), (300, 70), 'GameUI.RestartGame', [0.2, 0.45, 0.75, 1]),
        button('MenuButton', 'MENU', (0.5, 0.5), (0, -60), (300, 70), 'GameUI.MainMenu', [0.45, 0.45, 0.5, 1]),
        toggle('GamePaused', 'AudioToggle', 'SOUND', (-60, -150), 'GameUI.DisableAudio'),
        toggle('GamePaused', 'MusicToggle', 'MUSIC', (-60, -210), 'GameUI.DisableMusic'),
    ], active=False)
    stars = [obj('Star%d' % (k + 1), rect((0.5, 0.5), (-110 + 110 * k, 175 + (12 if k == 1 else 0)), (100, 100)),
                 image(GREY_STAR, 'star', raycastTarget=False)) for k in range(3)]
    lines = [('Yours', 'Current: 00:00.00', 95), ('PenaltyTime', 'Penalty: 00:00.00', 55), ('Best', 'Best: 00:00.00', 15),
             ('Place', '', -25), ('Track', 'Track: 0', -65), ('DriftPrize', 'Drift Coins: 0', -105),
             ('Total', 'Total: 0', -150)]
    finish = obj('GameFinish', full(), image([0, 0, 0, 0.55]), children=[
        obj('Card', rect((0.5, 0.5), (0, 0), (560, 640)), image([0.12, 0.14, 0.18, 0.95], 'rounded')),
        label('Title', 'FINISH', (0.5, 0.5), (0, 270), (400, 60), 48, [1, 0.85, 0.2, 1]),
    ] + stars + [label(n, t, (0.5, 0.5), (0, y), (460, 38), 36 if n == 'Total' else 28,
                       [1, 0.85, 0.2, 1] if n == 'Total' else WHITE) for n, t, y in lines] + [
        button('RestartButton', 'RESTART', (0.5, 0.5), (-130, -250), (230, 70), 'GameUI.RestartGame', [0.2, 0.45, 0.75, 1]),
        button('MenuButton', 'MENU', (0.5, 0.5), (130, -250), (230, 70), 'GameUI.MainMenu', [0.2, 0.62, 0.25, 1],
               'Return'),
    ], active=False)
    # Over everything: the fade to black and, once it is dark, the loading bar.
    fade = obj('Fade', full(), image([0, 0, 0, 0], raycastTarget=False), {'type': 'Animator', 'fadeSeconds': 1})
    loading = obj('Loading', full(), image([0.05, 0.06, 0.08, 1]), children=[
        label('Caption', 'LOADING', (0.5, 0.5), (0, 50), (400, 50), 36),
        obj('Track', rect((0.5, 0.5), (0, -10), (600, 24)), image([0.2, 0.2, 0.25, 1])),
        obj('Bar', rect((0.5, 0.5), (0, -10), (600, 24)), image([0.3, 0.8, 1, 1], fillMethod=1, fillAmount=0)),
    ], active=False)

    ui = {
        'type': 'GameUI',
        'panels': {
            'gameStart': {'root': '@GameStart', 'startTimeUI': '@GameStart/Countdown', 'loading': '@Loading',
                          'loadingBar': '@Loading/Bar', 'FadeBackGround': '@Fade'},
            'gamePlay': {'root': '@GamePlay', 'buttonsUI': '@GamePlay/ButtonsUI', 'accelUI': '@GamePlay/AccelUI',
                         'wrongWay': '@GamePlay/WrongWay', 'driftWheel': '@GamePlay/DriftWheel',
                         'brakeWarning': '@GamePlay/BrakeWarning', 'currentTime': '@GamePlay/Time',
                         'bestTime': '@GamePlay/Best', 'driftCoins': '@GamePlay/DriftCoins',
                         'driftText': '@GamePlay/DriftText', 'driftXText': '@GamePlay/DriftX',
                         'penaltyText': '@GamePlay/Penalty', 'placeText': '@GamePlay/Place'},
            'gamePuased': {'root': '@GamePaused', 'audioToggle': '@GamePaused/AudioToggle',
                           'musicToggle': '@GamePaused/MusicToggle'},
            'gameFinish': {'root': '@GameFinish', 'yourTime': '@GameFinish/Yours', 'penaltyTime': '@GameFinish/PenaltyTime',
                           'bestTime': '@GameFinish/Best', 'racePrize': '@GameFinish/Track',
                           'driftPrize': '@GameFinish/DriftPrize', 'totalPrize': '@GameFinish/Total',
                           'placeText': '@GameFinish/Place',
                           'stars': {'Star1': '@GameFinish/Star1', 'Star2': '@GameFinish/Star2', 'Star3': '@GameFinish/Star3'}},
        },
        'carUI': {'tachometerNeedle': '@GamePlay/Tachometer/Needle', 'barShiftGUI': '@GamePlay/ShiftBar',
                  'speedText': '@GamePlay/Tachometer/Speed', 'GearText': '@GamePlay/Tachometer/Gear'},
        'sounds': {'music': '@', 'countDown': 'beep', 'countStart': 'beep', 'countStartPitch': 2},
        'trackStars': track_stars(),
    }
    return {'name': 'HUD', 'components': [{'type': 'Canvas'}, ui, {'type': 'MobileControl'},
                                          {'type': 'AudioSource', 'clip': 'menu_music', 'loop': True,
                                           'playOnAwake': True, 'volume': 0.5}],
            'children': [start, play, pause, finish, fade, loading]}


if __name__ == '__main__':
    write_json(PATH, hud())
    print(PATH)
