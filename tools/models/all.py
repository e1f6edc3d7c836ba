# Reruns every model script of tools/models, each writing its files into assets/models/:
#   python3 tools/models/all.py
# The scripts are deterministic, so a rerun with no change to them leaves the files as they are.
import os
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
skip = {'all.py', 'glb.py', 'shapes.py'}
status = 0
for script in sorted(f for f in os.listdir(here) if f.endswith('.py') and f not in skip):
    print('--', script)
    status |= subprocess.call([sys.executable, os.path.join(here, script)])
sys.exit(status)
