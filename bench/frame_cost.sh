#!/usr/bin/env bash
# What a drawn frame of each mission level costs, this tree's renderer beside the base one's, in
# one run: both are built (release) and played in a 1280x720 window under Xvfb on Mesa's software
# renderer at the highest quality. Each level is started directly (`--scene`) and left for the
# menu, and the menu closed, by a script after a fixed number of frames; it is played twice, for
# SHORT and for LONG frames, and the difference of the two runs' CPU time (user + system, every
# thread, from wait4) over the difference of frames is the cost of one level frame, start-up,
# loading and the way out left out. Wall time
# the same way says whether a level keeps its 60 frames a second (the game sleeps out the rest of
# a frame, so a level that keeps up shows about 16.7 ms). Peak memory is the process's largest
# resident set (the same figure as VmHWM) over the longer run.
#
#   bench/frame_cost.sh [BASE_COMMIT]        # default 4a03767
#   LEVELS="1 9" SHORT=150 LONG=450 bench/frame_cost.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
base=${1:-4a03767}
levels=${LEVELS:-"1 2 3 4 5 9 10 11 12 13"}
short=${SHORT:-200}
long=${LONG:-500}
jobs=${JOBS:-6}

mkdir -p build
if [ ! -d build/frame-cost-base ]; then
    git worktree add --detach build/frame-cost-base "$base" >/dev/null
else
    git -C build/frame-cost-base checkout --quiet --force --detach "$base"
fi
# The base game starts a level at its default quality, whatever is saved; started at the highest
# it draws what its menu would have it draw at Ultra. Nothing of its renderer is changed.
sed -i 's/static inline int current = [0-9];/static inline int current = 4;/' build/frame-cost-base/platform/system/Quality.h
for side in base current; do
    src=$root
    [ "$side" = base ] && src=$root/build/frame-cost-base
    cmake -S "$src" -B "build/frame-cost-$side-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BENCH=OFF \
        >/dev/null
    cmake --build "build/frame-cost-$side-release" -j "$jobs" --target tarnwick >/dev/null
done

export LEVELS="$levels" SHORT="$short" LONG="$long" ROOT="$root"
exec xvfb-run -a -s "-screen 0 1280x720x24" python3 - <<'EOF'
import json, os, shutil, subprocess, tempfile, time

root = os.environ['ROOT']
levels = [int(x) for x in os.environ['LEVELS'].split()]
short, long_ = int(os.environ['SHORT']), int(os.environ['LONG'])
env = dict(os.environ, LIBGL_ALWAYS_SOFTWARE='1', GALLIUM_DRIVER='llvmpipe', SDL_AUDIODRIVER='dummy')

def run(side, level, frames):
    exe = '%s/build/frame-cost-%s-release/tarnwick' % (root, side)
    data = tempfile.mkdtemp(prefix='frame-cost-')
    try:
        for key, kind, value in (('QualitySettings', 'int', '4'), ('CurrentLevelUnlocked', 'int', '20'),
                                 ('CurrentLevelUnlocked2', 'int', '20')):
            subprocess.run([exe, 'prefs', '--data-dir', data, 'set', key, kind, value], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        script = [{'frame': frames, 'call': '@HUD:CanvasControl.MainMenu'},
                  {'frame': frames + 200, 'call': '@Menu:MainMenu.ClickExitButton'}]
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

print('1280x720, quality 4, Mesa llvmpipe; per level frame over %d frames' % (long_ - short))
print('%-6s | %10s %10s %8s | %10s %10s %8s | %8s %9s %8s' % (
    'level', 'base cpu', 'base wall', 'base MB', 'cpu ms', 'wall ms', 'peak MB', 'vs base', 'vs base 1', '60 fps'))
base1 = None
rows = []
for level in levels:
    b = cost('base', level)
    c = cost('current', level)
    if level == levels[0] and level == 1: base1 = b[0]
    if base1 is None: base1 = cost('base', 1)[0]
    rows.append((level, b, c))
    print('%-6d | %10.1f %10.1f %8.0f | %10.1f %10.1f %8.0f | %8.2f %9.2f %8s' % (
        level, b[0], b[1], b[2], c[0], c[1], c[2], c[0] / b[0], c[0] / base1, 'yes' if c[1] < 17.5 else 'no'),
        flush=True)
ok = [l for l, b, c in rows if c[0] <= base1 and c[1] < 17.5 and c[2] < 250]
print('levels at 60 fps, no dearer than base level 1 (%.1f ms) and under 250 MB: %s' % (
    base1, ' '.join(map(str, ok)) or 'none'))
EOF
