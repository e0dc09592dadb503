#!/usr/bin/env python3
# Writes bench/RESULTS.md from the JSON output of the plug-in benchmarks: every figure beside
# its floor measured in the same run, and the ratio between them.
# usage: results.py OUTPUT.md RESULT.json...
import json
import os
import platform
import sys

# (program, figure, floor, what the figure is, what the floor is, note key)
ROWS = [
    ('vorlix_bench', 'BM_TickStaggered', 'BM_OutletFloor/48', 'staggered slide, one tick of 48 moving voices',
     'the same 48 pairs of outlet calls from a bare tick', 'vorlix'),
    ('vorlix_bench', 'BM_TickTogether', 'BM_OutletFloor/48', 'all-together slide, one tick of 48 voices',
     'the same 48 pairs of outlet calls from a bare tick', 'vorlix'),
    ('vorlix_bench', 'BM_TickVoiceByVoice', 'BM_OutletFloor/1', 'voice-by-voice slide, one tick (one voice moves)',
     'one pair of outlet calls from a bare tick', 'vorlix'),
    ('vorlix_bench', 'BM_TickSkew', 'BM_OutletFloorByMessage', 'skew message, 47 silent voices and the sounding one',
     'the same 48 pairs of outlet calls from a bare message', 'vorlix'),
    ('tembril_bench', 'BM_TickWithChoice', 'BM_RowPass', 'tick: one note out (3 outlet calls), then a choice over a row of 88',
     'one plain pass summing a row of 88 cells', 'tembril_tick'),
    ('tembril_bench', 'BM_TickAtDeadEnd', 'BM_RowPass', 'tick at a dead end: one note out, one pass over the row, restart',
     'one plain pass summing a row of 88 cells', 'tembril_tick'),
]
for n in (1024, 4096, 65536, 1048576):
    for kind, what in (('sines', 'eight sinusoids over noise, 16 slots'), ('noise', 'random bins, N/2 slots')):
        for floor, floor_what, key in (('BM_read_both_vectors', 'one plain pass reading both input vectors whole',
                                        'zarvel_pass'),
                                       ('BM_fftw_real', 'FFTW real forward FFT of the same size (FFTW_MEASURE)',
                                        'zarvel_fft')):
            ROWS.append(('zarvel_bench', 'BM_zarvel_%s/%d' % (kind, n), '%s/%d' % (floor, n),
                         'list message, N = %d: %s' % (n, what), floor_what, key + ('_noise' if kind == 'noise' else '')))

# Figures without a floor of their own: shown for scale.
ALONE = [
    ('tembril_bench', 'BM_NoteOnOff', 'a note-on and its note-off while recording (4 messages and a 10 ms advance)'),
    ('tembril_bench', 'BM_Write', 'write: the whole table to a file (88 x 89 lines), synced to disk'),
    ('tembril_bench', 'BM_Read', 'read: the whole table from a file'),
    ('zarvel_bench', 'BM_zarvel_host_path/8', 'the smallest accepted list message: the host\'s share of every zarvel figure'),
]

NOTES = {
    'vorlix': 'A vorlix tick costs little more than the outlet calls it must make: the glide arithmetic per voice '
              'is a few floating-point operations beside two calls into the host.',
    'tembril_tick': 'A tembril tick also makes three outlet calls and a clock call, which the plain row pass does '
                    'not. The choice itself is what the tick with a choice costs beyond the dead-end tick (which makes '
                    'the same calls and the same summing pass, but no draw and no walk), plus one pass: see the line '
                    '"choice alone" below, about two passes as the choice needs (the sum, then a walk that stops on '
                    'average half-way along a row of equal weights, and `random()`).',
    'zarvel_pass': 'Against the plain pass, zarvel also forms a windowed power per bin, tests each centre against its '
                   'four neighbours and the threshold, and refines and gain-corrects each peak it keeps (a division, '
                   'a square root and three sines); it reads only half of each input vector, the plain pass all of it.',
    'zarvel_pass_noise': 'With random bins about one centre in five qualifies and every one of them is refined: the '
                         'three sines of the gain correction per peak dominate ({per_peak} per peak found, at N = '
                         '65536). At N = 1048576 the threshold, a fixed fraction of the total power, lets far fewer '
                         'bins through, so the figure falls back towards that of the sinusoids.',
    'zarvel_fft': 'Finding the peaks costs a fraction of the FFT that made the spectrum.',
    'zarvel_fft_noise': 'Finding the peaks costs a fraction of the FFT that made the spectrum; with random bins the '
                        'many refined peaks bring it close to the FFT at small and middle sizes.',
}


def load(paths):
    results, context = {}, None
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        context = context or data.get('context', {})
        program = os.path.basename(path).rsplit('.', 1)[0]
        for b in data['benchmarks']:
            # the median of the repetitions where there are several, else the one run
            if b.get('run_type') == 'aggregate':
                if b.get('aggregate_name') != 'median':
                    continue
                name = b['run_name']
            else:
                name = b['name']
                if (program, name) in results and results[(program, name)].get('aggregate'):
                    continue
            entry = {'peaks': b.get('peaks'), 'ns': b['cpu_time'] * {'ns': 1, 'us': 1e3, 'ms': 1e6, 's': 1e9}[b['time_unit']],
                     'real_ns': b['real_time'] * {'ns': 1, 'us': 1e3, 'ms': 1e6, 's': 1e9}[b['time_unit']],
                     'aggregate': b.get('run_type') == 'aggregate'}
            if b.get('error_occurred'):
                entry['error'] = b.get('error_message', 'error')
            results[(program, name)] = entry
    return results, context or {}


def show(ns):
    if ns >= 1e6:
        return '%.3g ms' % (ns / 1e6)
    if ns >= 1e3:
        return '%.3g µs' % (ns / 1e3)
    return '%.3g ns' % ns


def cpu_model():
    try:
        with open('/proc/cpuinfo') as f:
            for line in f:
                if line.startswith('model name'):
                    return line.split(':', 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or 'unknown'


def main(out, paths):
    results, context = load(paths)
    lines = ['# Benchmark results', '',
             'Written by `bench/run.sh` from one run of every benchmark program on this machine: %s, %s CPUs '
             '(load average %s when the run began), %s. Times are CPU time per iteration, the median of the '
             'repetitions; each ratio divides a figure by its floor from the same run.' % (
                 cpu_model(), context.get('num_cpus', '?'),
                 ', '.join('%.2f' % x for x in context.get('load_avg', [])) or '?', context.get('date', '')),
             '',
             '| plug-in | figure | time | floor | floor time | ratio | note |',
             '|---|---|---|---|---|---|---|']
    notes_used = []
    missing = []
    for program, figure, floor, what, floor_what, key in ROWS:
        a, b = results.get((program, figure)), results.get((program, floor))
        if not a or not b or 'error' in a or 'error' in b:
            missing.append('%s %s / %s' % (program, figure, floor))
            continue
        if key not in notes_used:
            notes_used.append(key)
        lines.append('| %s | %s | %s | %s | %s | %.2f | [%d] |' % (
            program.replace('_bench', ''), what, show(a['ns']), floor_what, show(b['ns']), a['ns'] / b['ns'],
            notes_used.index(key) + 1))
    tick, dead, row = (results.get(('tembril_bench', n)) for n in ('BM_TickWithChoice', 'BM_TickAtDeadEnd', 'BM_RowPass'))
    if tick and dead and row:
        choice = tick['ns'] - dead['ns'] + row['ns']
        lines.append('| tembril | choice alone: tick with a choice, less the dead-end tick, plus one pass | %s | '
                     'one plain pass summing a row of 88 cells | %s | %.2f | [%d] |' % (
                         show(choice), show(row['ns']), choice / row['ns'], notes_used.index('tembril_tick') + 1))
    noise, sines = results.get(('zarvel_bench', 'BM_zarvel_noise/65536')), results.get(('zarvel_bench', 'BM_zarvel_sines/65536'))
    per_peak = '?'
    if noise and sines and noise.get('peaks') and sines.get('peaks') is not None and noise['peaks'] > sines['peaks']:
        per_peak = show((noise['ns'] - sines['ns']) / (noise['peaks'] - sines['peaks']))
    lines += ['', 'Notes:', '']
    for i, key in enumerate(notes_used):
        lines.append('%d. %s' % (i + 1, NOTES[key].format(per_peak=per_peak)))
    lines += ['', 'Figures without a floor of their own, for scale:', '', '| plug-in | figure | time | wall time |',
              '|---|---|---|---|']
    for program, figure, what in ALONE:
        a = results.get((program, figure))
        if not a or 'error' in a:
            missing.append('%s %s' % (program, figure))
            continue
        lines.append('| %s | %s | %s | %s |' % (program.replace('_bench', ''), what, show(a['ns']), show(a['real_ns'])))
    lines += ['', 'The table file\'s write syncs the new file to disk before it replaces the old one, so that a '
              'failure never loses a saved table; its wall time beyond its CPU time is that wait. Its read is '
              'the standard library\'s `fscanf` of 30976 numbers.']
    if missing:
        lines += ['', 'Not measured in this run: ' + '; '.join(missing) + '.']
    with open(out, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    return 1 if missing else 0


if __name__ == '__main__':
    if len(sys.argv) < 3:
        sys.stderr.write('usage: results.py OUTPUT.md RESULT.json...\n')
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2:]))
