#!/usr/bin/env bash
# What a drawn frame of each mission level costs, this tree's renderer beside the base one's, in
# one run: both are built (release) and played in a 1280x720 window under Xvfb on Mesa's software
# renderer at the highest quality. Each level (scenes 1-5 and 9-13 the missions, 6-8 the race
# tracks) is started directly (`--scene`) and left for the menu, and the menu closed, by a
# script after a fixed number of frames; it is played twice, for
# SHORT and for LONG frames, and the difference of the two runs' CPU time (user + system, every
# thread, from wait4) over the difference of frames is the cost of one level frame, start-up,
# loading and the way out left out. Wall time the same way says whether a level keeps its 60
# frames a second (the game sleeps out the rest of a frame, so a level that keeps up shows about
# 16.7 ms). Peak memory is the process's largest resident set (the same figure as VmHWM) over
# the longer run.
#
# The machine is shared, and one run of a level can differ from the next by a quarter. So each
# level is measured REPEATS times, base and this tree taking turns (which goes first alternates),
# and the median of each side is reported, with the ratio of the medians. Base level 1 is
# measured the same way, among the others, as the bar every level's CPU cost is held to.
# NOSHADOW=1 adds a third side: this tree with the sun's shadow map turned off at the highest
# quality (built from a copy of the committed tree), to tell the shadows' share.
#
#   bench/frame_cost.sh [BASE_COMMIT]        # default 4a03767
#   LEVELS="1 9" SHORT=150 LONG=450 REPEATS=5 NOSHADOW=1 bench/frame_cost.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
base=${1:-4a03767}
levels=${LEVELS:-"1 2 3 4 5 6 9 10 11 12 13"}
short=${SHORT:-200}
long=${LONG:-500}
repeats=${REPEATS:-3}
noshadow=${NOSHADOW:-0}
jobs=${JOBS:-4}

mkdir -p build
checkout() { # directory, commit
    if [ ! -d "$1" ]; then
        git worktree add --detach "$1" "$2" >/dev/null
    else
        git -C "$1" checkout --quiet --force --detach "$2"
    fi
}
checkout build/frame-cost-base "$base"
# The base game starts a level at its default quality, whatever is saved; started at the highest
# it draws what its menu would have it draw at Ultra. Nothing of its renderer is changed.
sed -i 's/static inline int current = [0-9];/static inline int current = 4;/' build/frame-cost-base/platform/system/Quality.h
sides="base current"
if [ "$noshadow" = 1 ]; then
    checkout build/frame-cost-noshadow HEAD
    # The highest level as it is, but with no shadow map: the last field of its settings.
    sed -i 's/\(default: return {.*\), [0-9]*};/\1, 0};/' build/frame-cost-noshadow/platform/render/QualitySettings.cpp
    grep -q 'default: return {.*, 0};' build/frame-cost-noshadow/platform/render/QualitySettings.cpp ||
        { echo "frame_cost.sh: platform/render/QualitySettings.cpp: cannot turn the highest level's shadow map off" >&2; exit 1; }
    sides="$sides noshadow"
fi
for side in $sides; do
    src=$root
    [ "$side" != current ] && src=$root/build/frame-cost-$side
    cmake -S "$src" -B "build/frame-cost-$side-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BENCH=OFF \
        >/dev/null
    cmake --build "build/frame-cost-$side-release" -j "$jobs" --target tarnwick >/dev/null
done

export LEVELS="$levels" SHORT="$short" LONG="$long" ROOT="$root" REPEATS="$repeats" SIDES="$sides"
exec xvfb-run -a -s "-screen 0 1280x720x24" python3 - <<'EOF'
import json, os, shutil, statistics, subprocess, sys, tempfile, time

root = os.environ['ROOT']
levels = [int(x) for x in os.environ['LEVELS'].split()]
short, long_ = int(os.environ['SHORT']), int(os.environ['LONG'])
repeats = max(1, int(os.environ['REPEATS']))
sides = os.environ['SIDES'].split()
env = dict(os.environ, LIBGL_ALWAYS_SOFTWARE='1', GALLIUM_DRIVER='llvmpipe', SDL_AUDIODRIVER='dummy')

def run(side, level, frames):
    exe = '%s/build/frame-cost-%s-release/tarnwick' % (root, side)
    data = tempfile.mkdtemp(prefix='frame-cost-')
    try:
        for key, kind, value in (('QualitySettings', 'int', '4'), ('CurrentLevelUnlocked', 'int', '20'),
                                 ('CurrentLevelUnlocked2', 'int', '20')):
            subprocess.run([exe, 'prefs', '--data-dir', data, 'set', key, kind, value], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # A race track's HUD has its own way back to the menu, and the menu takes longer to come
        # up after a track (a window does not wait for the menu's background read).
        race = 6 <= level <= 8
        leave = '@HUD:GameUI.MainMenu' if race else '@HUD:CanvasControl.MainMenu'
        script = [{'frame': frames, 'call': leave},
                  {'frame': frames + (400 if race else 200), 'call': '@Menu:MainMenu.ClickExitButton'}]
        path = os.path.join(data, 'script.json')
        with open(path, 'w') as f: json.dump(script, f)
        t0 = time.monotonic()
        p = subprocess.Popen([exe, '--data-dir', data, '--scene', str(level), '--script', path],
                             env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.monotonic() - t0
        err = p.stderr.read().decode(errors='replace')
        if status != 0:
            raise SystemExit('%s level %d: the run failed (%d): %s' % (side, level, status, err.strip()))
        return usage.ru_utime + usage.ru_stime, wall, usage.ru_maxrss / 1024.0
    finally:
        shutil.rmtree(data, ignore_errors=True)

def cost(side, level):
    c1, w1, _ = run(side, level, short)
    c2, w2, peak = run(side, level, long_)
    n = long_ - short
    return (c2 - c1) / n * 1000, (w2 - w1) / n * 1000, peak

# Every level's samples, base level 1's among them (measured once even when not asked for).
todo = levels if 1 in levels else [1] + levels
samples = {(s, l): [] for s in sides for l in todo}
for rep in range(repeats):
    for level in todo:
        order = sides if rep % 2 == 0 else list(reversed(sides))
        for side in order:
            if level == 1 and 1 not in levels and side != 'base': continue
            # The base's race tracks have no way back to the menu a script can take: only this
            # tree plays them, held to base level 1.
            if 6 <= level <= 8 and side == 'base': continue
            samples[(side, level)].append(cost(side, level))
            print('turn %d, %s level %d: cpu %.1f ms, wall %.1f ms' % ((rep + 1, side, level) + samples[(side, level)][-1][:2]),
                  file=sys.stderr, flush=True)

def med(side, level, k):
    xs = [x[k] for x in samples[(side, level)]]
    return statistics.median(xs) if xs else float('nan')

def spread(side, level):
    xs = [x[0] for x in samples[(side, level)]]
    return (max(xs) - min(xs)) / statistics.median(xs) * 100 if len(xs) > 1 and statistics.median(xs) > 0 else 0

base1 = med('base', 1, 0)
print('1280x720, quality 4, Mesa llvmpipe; per level frame over %d frames; median of %d turns' % (
    long_ - short, repeats))
head = '%-5s | %9s %9s %7s | %9s %9s %7s %6s' % ('level', 'base cpu', 'base wall', 'base MB', 'cpu ms', 'wall ms',
                                                   'peak MB', 'spread')
if 'noshadow' in sides: head += ' | %9s %9s %7s' % ('noshd cpu', 'noshd wll', 'shadows')
head += ' | %7s %9s %6s' % ('vs base', 'vs base 1', '60 fps')
print(head)
ok = []
for level in levels:
    b = [med('base', level, k) for k in range(3)]
    c = [med('current', level, k) for k in range(3)]
    line = '%-5d | %9.1f %9.1f %7.0f | %9.1f %9.1f %7.0f %5.0f%%' % (
        level, b[0], b[1], b[2], c[0], c[1], c[2], spread('current', level))
    if 'noshadow' in sides:
        n = [med('noshadow', level, k) for k in range(2)]
        line += ' | %9.1f %9.1f %7.1f' % (n[0], n[1], c[0] - n[0])
    line += ' | %7.2f %9.2f %6s' % (c[0] / b[0] if b[0] == b[0] else float('nan'), c[0] / base1,
                                     'yes' if c[1] < 17.5 else 'no')
    print(line, flush=True)
    if c[0] <= base1 and c[1] < 17.5 and c[2] < 250: ok.append(level)
print('spread: (largest - smallest) / median of this tree\'s CPU figures; shadows: cpu ms minus noshd cpu')
print('levels at 60 fps, no dearer than base level 1 (%.1f ms) and under 250 MB: %s' % (
    base1, ' '.join(map(str, ok)) or 'none'))
EOF
