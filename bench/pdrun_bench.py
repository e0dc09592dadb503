#!/usr/bin/env python3
"""pdrun's own costs, each in a pdrun of its own: the peak memory of long runs (48 voices
sliding back and forth, advanced 10,000 and 1,000,000 ms: 3.84 million transcript lines for the
longer), which stays the same however long the transcript, and the time of the spectrum command
at sizes that are not a power of two and at the largest it takes. Peak resident size and CPU
time as GNU time (Debian's time) reports them for the whole process; the transcript goes to
/dev/null. Writes the figures as JSON.
usage: pdrun_bench.py PDRUN OUTPUT.json [PLUGINDIR]"""
import json
import os
import subprocess
import sys
import tempfile

TIME = '/usr/bin/time'
SLIDE_MS = (10000, 1000000)
SPECTRUM_SIZES = (40000, 40001, 1000000, 1048576)


def measure(pdrun, script, plugindir):
    """(peak resident kB, user + system seconds) of one pdrun of script."""
    args = [TIME, '-f', '%M %U %S', pdrun] + (['-p', plugindir] if plugindir else []) + [script]
    run = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    kb, user, system = run.stderr.strip().splitlines()[-1].split()
    return int(kb), float(user) + float(system)


def slide_script(ms):
    """48 voices gliding between two chords every 500 ms, each voice out every 25 ms."""
    lines = ['create v vorlix 48', 'send v set ' + ' '.join(str(40 + i) for i in range(48))]
    lines += ['send v slide 3 %d %s' % (ms, ' '.join(str(41 + i) for i in range(48))), 'advance %d' % ms]
    return '\n'.join(lines) + '\n'


def spectrum_script(n):
    """A spectrum of three sinusoids between bins, as the zarvel demo writes one."""
    return 'array re %d\narray im %d\nspectrum re im %d 40 1 0 100.3 0.5 1 230.7 0.25 -0.5\n' % (n, n, n)


def main(pdrun, out, plugindir=None):
    if not os.access(TIME, os.X_OK):
        sys.stderr.write('pdrun_bench.py: %s (Debian package time) is missing: nothing measured\n' % TIME)
        return 0
    figures = {'slide': [], 'spectrum': []}
    with tempfile.TemporaryDirectory() as tmp:
        def script(name, text):
            path = os.path.join(tmp, name)
            with open(path, 'w') as f:
                f.write(text)
            return path
        for ms in SLIDE_MS:
            kb, seconds = measure(pdrun, script('slide.pdrun', slide_script(ms)), plugindir)
            figures['slide'].append({'ms': ms, 'lines': ms // 25 * 96, 'kb': kb, 'seconds': seconds})
        for n in SPECTRUM_SIZES:
            kb, seconds = measure(pdrun, script('spectrum.pdrun', spectrum_script(n)), plugindir)
            figures['spectrum'].append({'n': n, 'kb': kb, 'seconds': seconds})
    with open(out, 'w') as f:
        json.dump(figures, f)
    return 0


if __name__ == '__main__':
    if len(sys.argv) not in (3, 4):
        sys.stderr.write(__doc__.split('\n')[-1] + '\n')
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
