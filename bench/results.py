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
    ('tembril_bench', 'BM_TickWithChoice', 'BM_TickFloor', 'tick: one note out, then a choice over a row of 88',
     'a stand-in tick making the same three outlet calls and clock call', 'tembril_tick'),
    ('tembril_bench', 'BM_TickAtDeadEnd', 'BM_TickFloor', 'tick at a dead end: one note out, one pass, restart',
     'a stand-in tick making the same three outlet calls and clock call', 'tembril_tick'),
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
              'is a few floating-point operations beside two calls into the host, which records every value '
              'sent (the host\'s own cost, the same in figure and floor).',
    'tembril_tick': 'A tembril tick makes three outlet calls and a clock call besides its choice; the stand-in makes '
                    'exactly those. The choice is the difference, set against the plain pass in the first line of '
                    'the table: it sums the row (one pass), walks it to the drawn weight (half a pass on average '
                    'with equal weights) and calls `random()`, which takes a lock in glibc.',
    'zarvel_pass': 'zarvel reads half of each input vector twice (the total power, then the scan), the plain pass all '
                   'of it once, so the memory traffic is alike. Beyond it, zarvel forms a windowed power per bin and '
                   'tests each centre against its four neighbours and the threshold; at small N the fixed cost of '
                   'the message (the host\'s dispatch, four array look-ups, two redraws: the smallest accepted '
                   'message below) is a large share.',
    'zarvel_pass_noise': 'With random bins about one centre in five qualifies and each one is refined and '
                         'gain-corrected (a division, a square root and three sines: {per_peak} per peak found at '
                         'N = 65536), which dominates. At N = 1048576 the threshold, a fixed fraction of the total '
                         'power, lets far fewer bins through, and the figure falls back towards the sinusoids\'.',
    'zarvel_fft': 'FFTW\'s planned, vectorised transform costs a few nanoseconds per point. The total power that '
                  'zarvel needs first is one chain of dependent double additions, in the fixed ascending order that '
                  'keeps every result exact to the bit (never rounded, no second accumulator), so it costs an addition\'s '
                  'latency per bin; the scan then adds the windowed power and the tests. Searching is thus of the '
                  'order of the FFT itself at small sizes and below it at large ones, where the FFT\'s N log N '
                  'grows faster than the search\'s N.',
    'zarvel_fft_noise': 'With random bins the refinement of the many peaks adds to the search (see the note on the '
                        'plain pass). The three sines of each gain correction could be one sine and one cosine '
                        '(sin(p ± π̃) expands into sin p and cos p), but the result would then differ from the '
                        'formula in its last bits now and then, and the slots must be exact to the bit.',
}


UNIT_NS = {'ns': 1, 'us': 1e3, 'ms': 1e6, 's': 1e9}


def load(paths):
    """Per (program, benchmark): the median CPU and wall time of its repetitions (or of its one
    run), their spread (coefficient of variation) and the peaks counter."""
    results, context = {}, {}
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        if 'benchmarks' not in data:
            continue
        context = context or data.get('context', {})
        program = os.path.basename(path).rsplit('.', 1)[0]
        for b in data['benchmarks']:
            kind = b.get('aggregate_name') if b.get('run_type') == 'aggregate' else 'single'
            if kind not in ('single', 'median', 'cv'):
                continue
            entry = results.setdefault((program, b['run_name']), {})
            if kind == 'cv':
                entry['cv'] = b['cpu_time']
                continue
            entry['ns'] = b['cpu_time'] * UNIT_NS[b['time_unit']]
            entry['real_ns'] = b['real_time'] * UNIT_NS[b['time_unit']]
            entry['peaks'] = b.get('peaks')
            if b.get('error_occurred'):
                entry['error'] = b.get('error_message', 'error')
    return results, context


def tembril_memory(paths):
    """The figures of bench/tembril_memory.py, if one of the paths holds them."""
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        if 'digits_kb' in data:
            return data
    return None


def pdrun_costs(paths):
    """The figures of bench/pdrun_bench.py, if one of the paths holds them."""
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        if 'slide' in data and 'spectrum' in data:
            return data
    return None


def pdrun_lines(costs):
    """The section on pdrun's own memory and time."""
    lines = ['', 'pdrun\'s own costs, each in a pdrun of its own (the whole process, as GNU time reports it; the '
             'transcript to /dev/null):', '', '| run | peak resident size | CPU time |', '|---|---|---|']
    for s in costs['slide']:
        lines.append('| 48 voices sliding, advanced %d ms (%d transcript lines) | %d kB | %.2f s |'
                     % (s['ms'], s['lines'], s['kb'], s['seconds']))
    for s in costs['spectrum']:
        lines.append('| `spectrum` of %d points, three sinusoids | %d kB | %.2f s |' % (s['n'], s['kb'], s['seconds']))
    lines += ['', 'Each transcript line is printed the moment the host records it and then forgotten, so a run\'s '
              'memory is the same however long its transcript; before, every line was kept to the end, and the '
              'run of 1,000,000 ms peaked at 903672 kB. The spectrum is the exact DFT of the sampled sinusoids in '
              'closed form, a few sines per bin and sinusoid at any size; before, a size that was not a power of '
              'two took a direct sum of N * N steps: 4.12 s for 40000 points, 3.99 s for 40001.']
    return lines


def show_bytes(n):
    return '%g GB' % (n / 2 ** 30) if n >= 2 ** 30 else '%g MB' % (n / 2 ** 20)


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


def measured(results, program, name):
    entry = results.get((program, name))
    return entry if entry and 'ns' in entry and 'error' not in entry else None


def spread(*entries):
    cvs = [e['cv'] for e in entries if 'cv' in e]
    return '%.0f%%' % (100 * max(cvs)) if cvs else '-'


def main(out, paths):
    results, context = load(paths)
    lines = ['# Benchmark results', '',
             'Written by `bench/run.sh` from one run of every benchmark program on this machine: %s, %s CPUs '
             '(load average %s when the run began), %s. Times are CPU time per iteration, the median of the '
             'repetitions, run interleaved so that a figure and its floor meet the same disturbances; the '
             'spread is the larger coefficient of variation of the two. Each ratio divides a figure by its floor '
             'from the same run.' % (
                 cpu_model(), context.get('num_cpus', '?'),
                 ', '.join('%.2f' % x for x in context.get('load_avg', [])) or '?', context.get('date', '')),
             '',
             '| plug-in | figure | time | floor | floor time | ratio | spread | note |',
             '|---|---|---|---|---|---|---|---|']
    notes_used, missing = [], []

    def row(program, what, figure, floor_what, floor, key):
        if key not in notes_used:
            notes_used.append(key)
        lines.append('| %s | %s | %s | %s | %s | %.2f | %s | [%d] |' % (
            program, what, show(figure['ns']), floor_what, show(floor['ns']), figure['ns'] / floor['ns'],
            spread(figure, floor), notes_used.index(key) + 1))

    tick, standin, plain = (measured(results, 'tembril_bench', n) for n in ('BM_TickWithChoice', 'BM_TickFloor', 'BM_RowPass'))
    if tick and standin and plain:
        choice = {'ns': tick['ns'] - standin['ns']}
        choice.update({'cv': max(tick.get('cv', 0), standin.get('cv', 0))})
        row('tembril', 'a choice: the tick with a choice less the stand-in tick below', choice,
            'one plain pass summing a row of 88 cells', plain, 'tembril_tick')
    else:
        missing.append('tembril_bench BM_TickWithChoice / BM_TickFloor / BM_RowPass')
    for program, figure, floor, what, floor_what, key in ROWS:
        a, b = measured(results, program, figure), measured(results, program, floor)
        if not a or not b:
            missing.append('%s %s / %s' % (program, figure, floor))
            continue
        row(program.replace('_bench', ''), what, a, floor_what, b, key)

    noise, sines = measured(results, 'zarvel_bench', 'BM_zarvel_noise/65536'), measured(results, 'zarvel_bench', 'BM_zarvel_sines/65536')
    per_peak = '?'
    if noise and sines and noise.get('peaks') and sines.get('peaks') is not None and noise['peaks'] > sines['peaks']:
        per_peak = show((noise['ns'] - sines['ns']) / (noise['peaks'] - sines['peaks']))
    lines += ['', 'Notes:', '']
    for i, key in enumerate(notes_used):
        lines.append('%d. %s' % (i + 1, NOTES[key].format(per_peak=per_peak)))
    lines += ['', 'Figures without a floor of their own, for scale:', '',
              '| plug-in | figure | time | wall time | spread |', '|---|---|---|---|---|']
    for program, figure, what in ALONE:
        a = measured(results, program, figure)
        if not a:
            missing.append('%s %s' % (program, figure))
            continue
        lines.append('| %s | %s | %s | %s | %s |' % (program.replace('_bench', ''), what, show(a['ns']),
                                                     show(a['real_ns']), spread(a)))
    lines += ['', 'The table file\'s write syncs the new file to disk before it replaces the old one, so that a '
              'failure never loses a saved table; its wall time beyond its CPU time is that wait. Its read is '
              'tembril\'s own number reader over 30976 numbers, through a buffer on the stack.']
    memory = tembril_memory(paths)
    if memory:
        lines += ['', 'Peak memory of tembril\'s `read`, each in a pdrun of its own (the whole process, as GNU '
                  'time reports it):', '', '| file read | peak resident size |', '|---|---|',
                  '| an ordinary table file (88 x 89 lines) | %d kB |' % memory['table_kb'],
                  '| one run of %d digits (%s) | %d kB |' % (memory['digits_bytes'], show_bytes(memory['digits_bytes']),
                                                           memory['digits_kb']),
                  '', 'The reader takes a number into a 128-byte buffer and passes over the rest of a longer one, '
                  'so its memory is the same whatever a file holds. With glibc\'s `fscanf`, which tembril read with '
                  'before, the run of 1 GB of digits peaked at 1052372 kB: `fscanf` '
                  'buffers a whole number on the heap.']
    costs = pdrun_costs(paths)
    if costs:
        lines += pdrun_lines(costs)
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
