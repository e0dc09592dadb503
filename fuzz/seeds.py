#!/usr/bin/env python3
# Writes the hand-made seed inputs of the fuzz targets into fuzz/corpus/<target>/seed-*: each a
# short scenario in the byte encoding the targets read (fuzz_support.cpp and each fuzz_*.cpp).
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# ---- atoms, as fuzz::number_atom / fuzz::any_atom / fuzz::atoms read them ----

def num(v):
    """A number atom: a small integer, a quarter step, a 16-bit integer or raw float bits."""
    if isinstance(v, int) and -128 <= v <= 127:
        return [0, v & 0xFF]
    if isinstance(v, int) and -32768 <= v <= 32767:
        return [4] + list(struct.pack('<h', v))
    if v >= 0 and v * 4 == int(v * 4) and v * 4 < 256:
        return [3, int(v * 4)]
    return [2] + list(struct.pack('<f', v))

BOUNDARY = {'nan': 0, 'inf': 1, '-inf': 2, '-0': 3, '1e12': 26, '2^31': 28, 'FLT_MAX': 31, 'denormal': 34}

def boundary(name):
    return [1, BOUNDARY[name]]

def anum(v):
    """A number through fuzz::any_atom (its first byte says: not a symbol)."""
    return [1] + (boundary(v) if isinstance(v, str) else num(v))

def asym(index):
    return [0, index]

def atoms(*items):
    out = [len(items)]
    for a in items:
        out += a
    return out

def word(n):
    return list(struct.pack('<H', n))

# ---- vorlix: fuzz_vorlix.cpp ----

V_SEL = ['bang', 'float', 'print', 'stop', 'set', 'slide', 'mode', 'skew']

def v_msg(sel, *args):
    return [0, V_SEL.index(sel)] + atoms(*args)

def v_slide(mode, ms, base, steps):
    out = [3] + num(mode) + num(ms) + [len(steps)] + num(base)
    return out + [s if s < 160 else 160 for s in steps]

def v_set(base, steps, zeros=()):
    out = [4, len(steps)] + num(base)
    return out + [160 if i in zeros else s for i, s in enumerate(steps)]

def v_advance(ms):
    return [5, 0, ms] if ms < 256 else [5, 2] + word(ms)

def v_float(v):
    return [6] + atoms(anum(v))

def v_reenter(outlet, sel, *args):
    return [7, outlet, V_SEL.index(sel)] + atoms(*args)

VORLIX = {
    'together': num(3) + v_set(60, [0]) + v_slide(3, 100, 70, [0]) + v_advance(25) * 5,
    'staggered': num(2) + v_set(60, [0, 2]) + v_slide(1, 100, 70, [0, 2]) + v_advance(25) * 10,
    'voicewise': num(5) + v_set(60, [0, 1, 2, 0, 4], zeros=(3,)) + v_slide(2, 10, 70, [0, 1, 2, 3, 4])
                 + v_advance(15) * 5,
    'allocate': num(2) + v_msg('mode', anum(1)) + v_float(60) + v_float(60) + v_float(64) + v_float(67)
                + v_msg('print') + v_msg('bang'),
    'skew': num(3) + v_set(60, [0, 2, 4]) + v_msg('skew', anum(12.5)) + v_advance(13) * 4,
    'interrupted': num(8) + v_set(40, list(range(8))) + v_reenter(0, 'stop') + v_slide(1, 50, 60, list(range(8)))
                   + v_advance(25) * 3 + v_reenter(1, 'slide', anum(3), anum(100), anum(80)) + v_msg('bang')
                   + v_slide(3, 100, 70, [0]) + v_advance(25) * 6,
    'odd-values': num(48) + v_msg('set', anum('nan'), anum('inf'), anum('-inf'), anum('-0'))
                + v_msg('slide', anum('nan'), anum('inf'), anum('FLT_MAX'), anum('-inf'))
                + v_advance(25) * 2 + v_msg('skew', anum('inf')) + v_advance(200) + v_msg('mode', anum(2))
                + v_msg('print') + v_msg('slide', asym(1), anum(10), anum(60)),
}

# ---- tembril: fuzz_tembril.cpp ----

T_SEL = ['bang', 'float', 'print', 'clear', 'record', 'stoprec', 'stop', 'resttime', 'set', 'maxdiff',
         'restart', 'write', 'read']
T_STEER = ['record', 'stoprec', 'bang', 'stop', 'clear', 'restart']
T_FILES = ['t1', 't2', 'sub/t3', '.', '', '/nonexistent-dir/t4', 'link', 'loop', 'junk', 'absolute', 'long']

def t_msg(sel, *args):
    return [0, T_SEL.index(sel)] + atoms(*args)

def t_note(note, velocity):
    return [2, velocity, note - 21]

def t_steer(sel, restart=None):
    return [7, T_STEER.index(sel)] + (num(restart) if sel == 'restart' else [])

def t_advance(ms):
    return [5, 0, ms] if ms < 256 else [5, 2] + word(ms)

def t_file(op, name):
    return [6, 1 if op == 'write' else 0, T_FILES.index(name)]

def t_limited_write(name, limit):
    return [6, 2] + word(limit // 4) + [T_FILES.index(name)]

def t_velocity(v):
    return [4] + anum(v)

def t_note_with(note, velocity):
    """A note whose velocity is any number atom (fuzz_tembril's keyboard() past 200)."""
    return [2, 200] + (boundary(velocity) if isinstance(velocity, str) else num(velocity)) + [note - 21]

def t_played(pairs):
    out = t_steer('record')
    for note, gap in pairs:
        out += t_note(note, 90) + t_advance(gap) + t_note(note, 0)
    return out + t_steer('stoprec')

# The first byte: 't' lets a scenario save and load whole tables, anything else (0) keeps its
# file messages to names that reach no table.
T_QUICK, T_TABLES = [0], [ord('t')]

TEMBRIL = {k: (T_TABLES if k in ('files', 'failed_writes', 'file_errors') else T_QUICK) + v for k, v in {
    'phrase': t_steer('record') + t_note(60, 80) + t_advance(250) + t_advance(50) + t_note(60, 0) + t_advance(200)
              + t_note(64, 90) + t_advance(200) + t_note(64, 0) + t_note(67, 70) + t_advance(100) + t_note(67, 0)
              + t_steer('stoprec') + t_steer('bang') + t_advance(0) + t_advance(255) * 4,
    'chords': t_steer('record') + t_note(60, 100) + t_note(64, 100) + t_note(60, 100) + t_note(64, 100)
              + t_steer('stoprec') + t_steer('bang') + t_advance(0) + [5, 2] + word(1200),
    'restart': t_played([(60, 40), (62, 40)]) + t_steer('restart', 1) + t_steer('bang') + [5, 2] + word(3000),
    'files': t_played([(60, 30), (64, 60), (67, 90)]) + t_file('write', 't1') + t_steer('clear')
             + t_file('read', 't1') + t_steer('bang') + t_note(60, 50) + t_steer('record') + t_note(62, 50)
             + t_steer('bang') + t_advance(255) + t_file('write', 'absolute') + t_file('read', 't2'),
    'failed_writes': t_played([(60, 30), (64, 60)]) + t_file('write', 't1') + t_played([(67, 30)])
                     + t_limited_write('t1', 4000) + t_limited_write('link', 0) + t_limited_write('t2', 100000)
                     + t_limited_write('t2', 200000) + t_file('read', 't1'),
    'file_errors': t_file('write', 'sub/t3') + t_file('read', '/nonexistent-dir/t4') + t_file('write', '.')
                   + t_file('read', '') + t_file('write', '/nonexistent-dir/t4') + t_msg('read')
                   + t_file('write', 'loop') + t_file('write', 'long') + t_file('read', 'long')
                   + t_file('read', 'junk') + t_file('write', 'link') + t_file('read', 'link'),
    'strange_velocities': t_steer('record') + t_note_with(60, 'nan') + t_note_with(62, 'inf')
                          + t_note_with(64, -20) + t_note_with(60, 1e12) + [9] + atoms(anum(60), anum(-0.5)) + [2, 0, 39]
                          + t_steer('bang') + t_advance(0) + t_advance(255) * 3,
    'parameters': t_msg('print') + t_msg('resttime', anum(300)) + t_msg('set', anum('nan'))
                  + t_msg('maxdiff', anum('-inf')) + t_msg('restart', anum(-1.5)) + t_msg('print')
                  + t_msg('resttime') + t_msg('maxdiff', asym(0)) + t_msg('bang') + [9] + atoms(anum(60), anum(80)),
    'reentry': t_played([(60, 60), (64, 60), (60, 60)]) + [8, 0, T_SEL.index('stop')] + atoms() + t_steer('bang')
               + t_advance(255) + [8, 1, T_SEL.index('clear')] + atoms() + t_steer('bang') + t_advance(255),
}.items()}

# ---- zarvel: fuzz_zarvel.cpp ----

Z_NAMES = ['re', 'im', 'f', 'a', 'x']
Z_SIZES = [0, 1, 7, 8, 9, 11, 12, 13, 16, 17, 31, 32, 33, 64, 100, 128, 255, 256, 1000, 1024, 2048]

def z_size(n):
    return [Z_SIZES.index(n)] if n in Z_SIZES else [255] + word(n)

def z_array(name, n, floats=True):
    return [5, Z_NAMES.index(name)] + z_size(n) + [0 if floats else 250]

def z_delete(name):
    return [6, Z_NAMES.index(name)]

def z_spectrum(*sines):
    out = [7, 0, 4, len(sines) - 1] + word(1234)
    for bin_, amp, phase in sines:
        out += word(int(bin_ * 16)) + [int((amp - 0.01) * 16), int(phase * 40)]
    return out

def z_spike(name, k, v):
    return [7, Z_NAMES.index(name), 1] + word(k) + num(v)

def z_boundaries(name, *picks):
    out = [7, Z_NAMES.index(name), 5, len(picks)]
    for k, which in picks:
        out += word(k) + [BOUNDARY[which]]
    return out

def z_list(n, re, im, npeak, f, a, shape=255):
    # counts as plain numbers (kind 2 of count(): a size from the table, or kind 3: 0..20)
    count = lambda v: [2] + z_size(v) if v in Z_SIZES or v > 20 else [3, v]
    name = lambda s: [0, Z_NAMES.index(s)]
    tail = anum(99) if 24 <= shape < 40 else []
    return [0] + count(n) + name(re) + name(im) + count(npeak) + name(f) + name(a) + [shape] + tail

def z_sr(i):
    return [9, i]

ZARVEL = {
    'sines': z_array('re', 64) + z_array('im', 64) + z_array('f', 4) + z_array('a', 4)
             + z_spectrum((10.3, 1, 0), (20.6, 0.5, 1)) + z_list(64, 're', 'im', 4, 'f', 'a'),
    'spike': z_array('re', 32) + z_array('im', 32) + z_array('f', 2) + z_array('a', 2) + z_spike('re', 8, 0.5)
             + z_list(32, 're', 'im', 2, 'f', 'a') + z_sr(1) + z_list(32, 're', 'im', 2, 'f', 'a'),
    'short': z_array('re', 12) + z_array('im', 12) + z_array('f', 16) + z_array('a', 16) + z_spike('re', 2, 1)
             + z_list(12, 're', 'im', 3, 'f', 'a') + z_list(8, 're', 'im', 3, 'f', 'a')
             + z_list(7, 're', 'im', 3, 'f', 'a') + z_list(11, 're', 'im', 0, 'f', 'a'),
    'arrays': z_array('re', 1024) + z_array('im', 1000) + z_array('f', 8) + z_array('a', 8, floats=False)
              + z_list(1024, 're', 'im', 8, 'f', 'a') + z_array('im', 1024) + z_list(1024, 're', 'im', 8, 'f', 'a')
              + z_delete('a') + z_array('a', 7) + z_list(1024, 're', 'im', 8, 'f', 'a') + z_array('a', 8)
              + z_spectrum((100.5, 2, 0.3), (200.25, 1, 0), (300, 0.5, 2)) + z_list(1024, 're', 'im', 8, 'f', 'a')
              + z_list(1024, 're', 'im', 8, 'f', 'x') + z_list(1024, 're', 'im', 6, 'a', 'a'),
    'odd-values': z_array('re', 256) + z_array('im', 256) + z_array('f', 32) + z_array('a', 32)
                + z_spectrum((30.5, 1, 0)) + z_boundaries('re', (31, 'nan'), (40, 'inf'), (0, '-inf'))
                + z_boundaries('im', (0, 'nan'), (60, 'FLT_MAX')) + z_list(256, 're', 'im', 32, 'f', 'a'),
    'truncated': z_array('re', 16) + z_array('im', 16) + z_array('f', 1) + z_array('a', 1)
                 + z_list(16, 're', 'im', 1, 'f', 'a', shape=3) + z_list(16, 're', 'im', 1, 'f', 'a', shape=30)
                 + [4, 0] + atoms(anum(16), asym(0), asym(1), anum(1), anum(1), asym(3)),
}

# ---- tembril's table file: fuzz_tembril_file.cpp reads the bytes as a file ----

def table(cell, rows=88):
    lines = []
    for i in range(rows):
        lines += ['%5d %5d %5d %5d' % cell(i, j) for j in range(88)] + ['']
    return ('\n'.join(lines) + '\n').encode()

def compact(cell, rows=88, sep=' '):
    return (sep.join('%s %s %s %s' % cell(i, j) for i in range(rows) for j in range(88)) + '\n').encode()

# The first byte: 'w' has the table that was read written and read back as well, anything else
# (0) has it only read.
F_READ, F_ROUND_TRIP = b'\0', b'w'

TEMBRIL_FILE = {k: (F_ROUND_TRIP if k in ('written', 'odd-values', 'float_range', 'tabs') else F_READ) + v for k, v in {
    'written': table(lambda i, j: (120, 250, 100, 90) if (i + j) % 7 == 0 else (0, 0, 0, 0), rows=12),
    'one_line': compact(lambda i, j: (i, j, 1, 2), rows=3),
    'tabs': compact(lambda i, j: (0, 80.7, -20.9, 1e3), rows=2, sep='\t\n\n'),
    'letters': b'1 2 3 4\n5 6 x 8\n9 10 11 12\n',
    'odd-values': b'nan inf -inf 1e39\n-0 0x1p4 1e-45 2147483648\n-2147483649 99.9 -1.5 -0.5\n',
    'empty': b'',
    'long_number': b'0' * 2000 + b'1 2 3 4\n',
    # numbers of 127, 128 and 129 characters, at the reader's bound
    'bound': b'0' * 126 + b'1 ' + b'0' * 127 + b'2 ' + b'0' * 128 + b'3 4 5\n',
    # either side of the largest float, where a number stops being finite
    'float_range': b'3.4028234e38 3.40282357e38 3.4028236e38 0x1.fffffep127 0x1.ffffffp127 -0x1p128\n',
    # a number that fits no float in the middle of a block, and the next block read in place
    'bad_block': b'1 2 3 4\n' * 40 + b'5 nan 7 8\n' + b'9 10 11 12\n' * (88 * 2 - 41),
}.items()}

TARGETS = {'fuzz_vorlix': VORLIX, 'fuzz_tembril': TEMBRIL, 'fuzz_zarvel': ZARVEL, 'fuzz_tembril_file': TEMBRIL_FILE}


def main():
    for target, seeds in TARGETS.items():
        folder = os.path.join(HERE, 'corpus', target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, 'seed-' + name), 'wb') as f:
                f.write(bytes(data))
    return 0


if __name__ == '__main__':
    sys.exit(main())
