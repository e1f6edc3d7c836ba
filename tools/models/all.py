# Reruns every model script of tools/models:
#   python3 tools/models/all.py [OUT_DIR]
# Each script takes the folder to write into as its one argument (assets/models/ without one).
# The scripts are deterministic, so a rerun with no change to them leaves the files as they are;
# the ModelFiles test reruns them into a scratch folder and compares with what is committed.
import os
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
skip = {'all.py', 'glb.py', 'shapes.py'}
out = sys.argv[1:2]
status = 0
for script in sorted(f for f in os.listdir(here) if f.endswith('.py') and f not in skip):
    print('--', script)
    status |= subprocess.call([sys.executable, os.path.join(here, script)] + out)
sys.exit(status)
