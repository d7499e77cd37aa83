#!/usr/bin/env python3
"""Writes the hand-made seed inputs of the fuzz targets into fuzz/corpus/.

Each seed is an ordinary case that the fuzzer then mutates: realistic
settings and records (reader), whole runs of every kind (run), and the
saturation entry in every mode (saturation). Values are encoded the way
fuzz_input.hpp decodes them: a selector byte 200 followed by the eight bytes
of a double, or a small integer as selector byte (value + 3).
"""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))

BASALT = [0.492, 0.018, 0.158, 0.015, 0.085, 0.0017, 0.080, 0.110, 0.027, 0.005]
RHYOLITE = [0.770, 0.001, 0.125, 0.002, 0.008, 0.0005, 0.001, 0.008, 0.039, 0.045]


def real(v):
    return bytes([200]) + struct.pack('<d', v)


def small(i):
    return bytes([i + 3])


def write(target, name, data):
    d = os.path.join(here, 'corpus', target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), 'wb') as f:
        f.write(data)


def record(p, t, h2o, co2, oxides):
    return ' '.join(str(x) for x in [p, t, h2o, co2] + oxides)


# Reader: first byte splits the remaining bytes into settings and records.
reader_cases = {
    'decompression': ('0 0 1 0 0.0 0.0 0.0\n', record(2e8, 1473.15, 0.03, 0.005, BASALT) + '\n'),
    'exponents': ('0,0,-1,0,0.0D0,0.0E0,0.0\n', '2.0D8 1.47315d3 3.0E-2 5.0e-3 ' + ' '.join(map(str, BASALT)) + '\n'),
    'three_lines': ('0\n0\n0\n0\n0.0\n0.0\n0.0\n',
                    '1e8 1273.15 0.04\n0.001 0.58 0.009 0.17 0.02\n0.045 0.0012 0.035 0.07 0.037 0.015 99\n'),
    'repeat_null_slash': ('2*0 0 2 0.0 , 0.0 /\n0.002 2\n100 200\n0.5 0.25\n', '1e8 1073.15 0.05 0.0001 10*0.1\n1e8,,/\n'),
    'bad_value': ('0 0 0 0 0.0 0.0 0.0\n', '1e8 1273.15 abc\n'),
    'short_record': ('0 0 0 0 0 0 0\n', '1e8 1273.15 0.03 0.001 0.5 0.1\n'),
}
for name, (settings, records) in reader_cases.items():
    blob = (settings + records).encode()
    split = round(255 * len(settings) / max(len(blob), 1))
    write('reader', name, bytes([split]) + blob)


# Saturation entry: p, t, twelve weight fractions, mode, number of calls.
def saturation(p, t, h2o, co2, oxides, mode, calls=1):
    data = real(p) + real(t) + real(h2o) + real(co2) + b''.join(real(x) for x in oxides)
    return data + bytes([mode, calls - 1])


write('saturation', 'basalt_mode3', saturation(2e8, 1473.15, 0.03, 0.005, BASALT, 3))
write('saturation', 'rhyolite_mode0', saturation(0, 1073.15, 0.055, 0.0001, RHYOLITE, 0))
write('saturation', 'rhyolite_h2o_only_mode0', saturation(0, 1073.15, 0.055, 0.0, RHYOLITE, 0))
write('saturation', 'basalt_co2_only_mode0', saturation(0, 1473.15, 0.0, 0.001, BASALT, 0))
write('saturation', 'basalt_mode1', saturation(1e8, 1473.15, 0.03, 0.0, BASALT, 1, 2))
write('saturation', 'basalt_mode2', saturation(1e8, 1473.15, 0.0, 0.005, BASALT, 2))
write('saturation', 'no_oxides_mode3', saturation(1e8, 1273.15, 0.03, 0.001, [0.0] * 10, 3))
write('saturation', 'undersaturated_mode3', saturation(1e8, 1273.15, 0.001, 0.00001, RHYOLITE, 3))


# Whole run: kl irec1 irec2 kopen as small integers (in the order irec1 irec2 kl kopen),
# floss dtem tfin, frem nfac, three (ifac, fac) pairs, number of records - 1, records.
def run(kl, kopen, floss, dtem, tfin, records, frem=0.0, nfac=0):
    data = small(0) + small(0) + small(kl) + small(kopen)
    data += real(floss) + real(dtem) + real(tfin) + real(frem) + bytes([nfac])
    for i in range(3):
        data += small(1 + i) + real(0.5)
    data += bytes([len(records) - 1])
    for rec in records:
        data += b''.join(real(x) for x in rec)
    return data


write('run', 'decompression_closed', run(1, 0, 0.0, 0.0, 0.0, [[2.3e6, 1473.15, 0.03, 0.005] + BASALT]))
write('run', 'decompression_open', run(1, 1, 1.0, 0.0, 0.0, [[2e6, 1123.15, 0.05, 0.0005] + RHYOLITE]))
write('run', 'accumulated_removal', run(1, 2, 0.0, 0.0, 0.0, [[2e6, 1473.15, 0.03, 0.005] + BASALT], 0.002, 2))
write('run', 'temperature_path', run(2, 0, 0.0, -25.0, 1173.15, [[1e8, 1273.15, 0.04, 0.001] + RHYOLITE]))
write('run', 'saturation_pressures', run(-1, 0, 0.0, 0.0, 0.0, [[0, 1073.15, 0.055, 0.0001] + RHYOLITE,
                                                               [0, 1473.15, 0.025, 0.0] + BASALT]))
write('run', 'saturation_states', run(0, 1, 0.5, 0.0, 0.0, [[1e8, 1473.15, 0.03, 0.005] + BASALT,
                                                           [5e7, 1073.15, 0.05, 0.0001] + RHYOLITE]))
write('run', 'kl_out_of_range', run(3, 0, 0.0, 0.0, 0.0, [[1e8, 1473.15, 0.03, 0.005] + BASALT]))
write('run', 'pressure_out_of_range', run(0, 0, 0.0, 0.0, 0.0, [[0.5, 1473.15, 0.03, 0.005] + BASALT]))
