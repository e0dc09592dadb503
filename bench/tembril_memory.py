#!/usr/bin/env python3
"""Peak memory of tembril's read, through pdrun: an ordinary table file, and one run of digits
of 1 GB (one number the reader must pass over whole). Each read runs in a pdrun of its own,
whose peak resident size GNU time (Debian's time) reports; writes the figures as JSON.
usage: tembril_memory.py PDRUN OUTPUT.json [GIGABYTES]"""
import json
import os
import subprocess
import sys
import tempfile

TIME = '/usr/bin/time'


def peak_kb(pdrun, script):
    """The peak resident size in kB of one pdrun of script. GNU time forks pdrun from a
    process of its own size, not of this interpreter's, which the child's peak would include."""
    run = subprocess.run([TIME, '-f', '%M', pdrun, script], stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True, check=True)
    return int(run.stderr.strip().splitlines()[-1])


def main(pdrun, out, gigabytes=1):
    if not os.access(TIME, os.X_OK):
        sys.stderr.write('tembril_memory.py: %s (Debian package time) is missing: memory not measured\n' % TIME)
        return 0
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, 'table.txt'), 'w') as f:
            for i in range(88):
                f.write('    1     2     3     4\n' * 88 + '\n')
        block = b'7' * (1 << 20)
        with open(os.path.join(tmp, 'digits.txt'), 'wb') as f:
            for i in range(int(gigabytes * 1024)):
                f.write(block)
        figures = {}
        for name in ('table', 'digits'):
            script = os.path.join(tmp, name + '.pd.txt')
            with open(script, 'w') as f:
                f.write('create t tembril\nsend t read %s.txt\n' % name)
            figures[name + '_kb'] = peak_kb(pdrun, script)
        figures['digits_bytes'] = os.path.getsize(os.path.join(tmp, 'digits.txt'))
    with open(out, 'w') as f:
        json.dump(figures, f)
    return 0


if __name__ == '__main__':
    if len(sys.argv) not in (3, 4):
        sys.stderr.write(__doc__.split('\n')[-1] + '\n')
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2], *(float(a) for a in sys.argv[3:])))
