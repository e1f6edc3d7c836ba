#!/usr/bin/env python3
"""Writes tests/data/race1_lap.json: one lap of the first race as timed touches on the HUD's
driving buttons, for the lap test to play in one run.

A player looks and reacts: the binary is run headless from the menu with the script so far, the
scene it ends on says where the car is and how fast it goes, and the next look's worth of finger
moves is written (steering buttons held for a share of every five frames, the gas or the
brake by the speed the road ahead allows). Headless runs are the same frame for frame, so the
last replay is the lap, ending with the fingers coming off the frame after the look that saw the
results (the lap test takes the finish from that last step). Run it with a Release binary after a
change to the car, the track or the computer cars:

    tests/data/race1_lap.py build/release/tarnwick

LAP_PARAMS (JSON, over PARAMS below), LAP_LOOK, LAP_SLOT and LAP_OUT try other drivers without
touching the kept lap. A lap takes under a minute to find with a Release binary.
"""

import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

# The HUD's driving buttons on a 1280x720 screen, from the bottom left.
GAS, BRAKE, LEFT, RIGHT = (1170, 130), (1000, 110), (100, 110), (270, 110)
F_GAS, F_STEER, F_BRAKE = 1, 2, 4
MENU = ['Canvas/Title/PlayButton', 'Canvas/ModeSelect/NormalButton', 'Canvas/LevelList/Level6',
        'Canvas/LevelList/StartButton']
LOOK = int(os.environ.get('LAP_LOOK', 20))  # frames between looks
SLOT = int(os.environ.get('LAP_SLOT', 5))  # frames of one steering pulse (LOOK is a whole number of them)
GO = 640    # frames after which the countdown is surely running


def nodes():
    with open(os.path.join(ROOT, 'assets', 'scenes', 'race1.json')) as f:
        scene = json.load(f)
    path = next(o for o in scene['objects'] if o['name'] == 'Path')
    return [(c['position'][0], c['position'][2]) for c in path['children']]


class Driver:
    def __init__(self, binary, params):
        self.bin = binary
        self.p = params
        self.road = nodes()
        self.steps = []
        for k, b in enumerate(MENU):
            self.steps.append({'frame': 2 + k, 'click': '@' + b})
        self.gas = self.brake = False
        self.steer = 0  # the held button: -1 left, 1 right, 0 none
        self.tmp = tempfile.mkdtemp(prefix='race1lap-')
        self.journal = []

    def touch(self, frame, phase, finger, at):
        self.steps.append({'frame': frame, 'touch': phase, 'id': finger, 'x': at[0], 'y': at[1]})

    def run(self, frames):
        data = os.path.join(self.tmp, 'data')
        subprocess.run(['rm', '-rf', data])
        os.makedirs(data)
        subprocess.run([self.bin, 'prefs', 'set', 'CurrentLevelUnlocked', 'int', '5', '--data-dir', data],
                       check=True, stdout=subprocess.DEVNULL)
        script = os.path.join(self.tmp, 'script.json')
        dump = os.path.join(self.tmp, 'dump.json')
        with open(script, 'w') as f:
            json.dump(sorted(self.steps, key=lambda s: s['frame']), f)
        subprocess.run([self.bin, '--headless', '--frames', str(frames), '--script', script, '--dump-scene', dump,
                        '--data-dir', data], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(dump) as f:
            d = json.load(f)
        return d, {o['path']: o for o in d['objects']}

    @staticmethod
    def field(o, typ, name):
        for c in o.get('components', []):
            if c.get('type') == typ and name in c.get('fields', {}):
                return c['fields'][name]
        return None

    def nearest(self, x, z):
        best, at = 1e30, 0
        for i, (nx, nz) in enumerate(self.road):
            d = (nx - x) ** 2 + (nz - z) ** 2
            if d < best:
                best, at = d, i
        return at

    def ahead(self, i, x, z, dist):
        """The point `dist` metres on along the node chain from node i's neighbourhood."""
        n = len(self.road)
        # Start from the projection on the leg i -> i+1 (or i-1 -> i).
        px, pz = x, z
        k = i
        left = dist
        while True:
            ax, az = self.road[k % n]
            bx, bz = self.road[(k + 1) % n]
            ex, ez = bx - ax, bz - az
            ln = math.hypot(ex, ez)
            u = max(0.0, min(1.0, ((px - ax) * ex + (pz - az) * ez) / (ln * ln)))
            sx, sz = ax + ex * u, az + ez * u
            rest = (1 - u) * ln
            if left <= rest:
                return sx + ex / ln * left, sz + ez / ln * left
            left -= rest
            k += 1
            px, pz = bx, bz

    def bend(self, i, span):
        """The sharpest turn of the road (radians per metre) over the nodes from i to i + span."""
        n = len(self.road)
        total = 0
        for k in range(i, i + span):
            ax, az = self.road[k % n]
            bx, bz = self.road[(k + 1) % n]
            cx, cz = self.road[(k + 2) % n]
            a1 = math.atan2(bx - ax, bz - az)
            a2 = math.atan2(cx - bx, cz - bz)
            total = max(total, abs((a2 - a1 + math.pi) % (2 * math.pi) - math.pi) / math.hypot(cx - bx, cz - bz))
        return total

    def look(self, end, objs):
        car = objs['Cars/Player']
        x, _, z = car['position']
        h = math.radians(car['rotation'][1])
        speed = self.field(car, 'VehicleControl', 'speed') or 0  # km/h
        v = speed / 3.6
        i = self.nearest(x, z)
        # Where the road is ahead: the leg from the node before the nearest.
        i0 = (i - 1) % len(self.road)
        ax, az = self.ahead(i0, x, z, self.p['look'] + v * self.p['lookV'])
        dx, dz = ax - x, az - z
        side = math.cos(h) * dx - math.sin(h) * dz
        along = math.sin(h) * dx + math.cos(h) * dz
        alpha = math.atan2(side, along)
        duty = max(-1.0, min(1.0, alpha * self.p['kp']))
        # The speed the bends ahead allow.
        sharp = self.bend(i0, self.p['span'])
        limit = math.sqrt(self.p['lat'] / max(sharp, 1e-3)) * 3.6
        limit = min(limit, self.p['vmax'])
        want_gas = speed < limit
        want_brake = speed > limit + self.p['brakeMargin']
        self.journal.append(f'{end}: node {i + 1} at {x:.1f},{z:.1f} speed {speed:.0f} limit {limit:.0f} '
                            f'alpha {math.degrees(alpha):.0f} duty {duty:.2f}')
        f = end + 1
        if want_gas != self.gas:
            self.touch(f, 'down' if want_gas else 'up', F_GAS, GAS)
            self.gas = want_gas
        if want_brake != self.brake:
            self.touch(f, 'down' if want_brake else 'up', F_BRAKE, BRAKE)
            self.brake = want_brake
        # Steering pulses: the button held for |duty| of each slot.
        on = round(abs(duty) * SLOT)
        want = (1 if duty > 0 else -1) if on else 0
        for s in range(f, f + LOOK, SLOT):
            if on >= SLOT:
                self.hold(s, want)
            else:
                self.hold(s, want)
                self.hold(s + on, 0)
        return end + LOOK

    def hold(self, frame, want):
        if want == self.steer:
            return
        if self.steer != 0:
            self.touch(frame, 'up', F_STEER, LEFT if self.steer < 0 else RIGHT)
        if want != 0:
            self.touch(frame, 'down', F_STEER, LEFT if want < 0 else RIGHT)
        self.steer = want

    def drive(self, limit_frames=9000):
        end = GO
        while end < limit_frames:
            d, objs = self.run(end)
            if d.get('buildIndex') != 6:
                raise SystemExit(f'not in the race at frame {end}')
            fin = objs.get('HUD/GameFinish')
            if fin and fin.get('activeInHierarchy'):
                # Over the line: the fingers come off.
                for finger, at, down in ((F_GAS, GAS, self.gas), (F_BRAKE, BRAKE, self.brake)):
                    if down:
                        self.touch(end + 1, 'up', finger, at)
                self.hold(end + 1, 0)
                return end
            end = self.look(end, objs)
        raise SystemExit('no finish by frame %d\n%s' % (end, '\n'.join(self.journal[-30:])))


# Aim `look` + `lookV` x speed metres ahead, steer `kp` x the angle to it (radians, as a share of
# the button's time), and keep under the speed a sideways pull of `lat` m/s^2 allows in the sharpest
# bend of the next `span` nodes.
PARAMS = dict(look=10, lookV=0.6, kp=2.5, span=4, lat=8.0, vmax=120, brakeMargin=8)


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'build', 'release', 'tarnwick')
    params = dict(PARAMS, **json.loads(os.environ.get('LAP_PARAMS', '{}')))
    drv = Driver(binary, params)
    try:
        finish = drv.drive()
    finally:
        shutil.rmtree(drv.tmp, ignore_errors=True)
    print('\n'.join(drv.journal))
    print('finished by frame', finish)
    out = os.environ.get('LAP_OUT', os.path.join(HERE, 'race1_lap.json'))
    with open(out, 'w') as f:
        steps = sorted(drv.steps, key=lambda s: s['frame'])
        f.write('[\n' + ',\n'.join(json.dumps(s) for s in steps) + '\n]\n')


if __name__ == '__main__':
    main()
