// The library's frozen cases (the records of tests/golden/cases and the
// path of tests/golden/library) calculated by the WebAssembly build, line by
// line as the native golden test writes them, against (1) the native library
// through the Python package on glibc's plain exp, log and pow (the libm
// WebAssembly's matches: no fused multiply-add), held to 1e-11 with
// identical statuses and messages (seen: every line bit-identical but one
// step of a path, 2.7e-12 in its dissolved CO2, where the path's solve
// stops at its tolerance), and (2) the frozen files themselves,
// written by the native build on a CPU whose glibc chose its FMA variants,
// whose last bits differ: the largest difference from them is reported.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const frozen = path.join(root, 'build-web', 'cmake', 'web', 'frozen.js');
const TOLERANCE = 1e-11;

const python = '/usr/bin/python3';
const PLAIN_LIBM = 'glibc.cpu.hwcaps=-AVX2_Usable,-FMA_Usable,-AVX2,-FMA';

// The frozen cases by the native library, through the Python package, in the golden test's lines.
const NATIVE = `
import sys
from kemtrav import _kemtrav as k
golden, out = sys.argv[1], sys.argv[2]
OX = ["SiO2", "TiO2", "Al2O3", "Fe2O3", "FeO", "MnO", "MgO", "CaO", "Na2O", "K2O"]
def records(name):
    v = [float(x) for x in open(f"{golden}/cases/{name}/kt.data").read().split()]
    for i in range(0, len(v) - 13, 14):
        yield v[i], v[i + 1], v[i + 2], v[i + 3], k.Melt.from_weight_fractions(dict(zip(OX, v[i + 4:i + 14])))
def put(pairs, status, messages):
    return "".join(" %s=%.17g" % p for p in pairs) + " status=" + status + " messages=" + messages.replace("\\n", "|") + "\\n"
def fluid(f):
    return [("xh2o", f.h2o_mole_fraction), ("xco2", f.co2_mole_fraction), ("wh2o", f.h2o_weight_fraction), ("wco2", f.co2_weight_fraction)]
def props(p):
    return [("fluid_wt", p.fluid_weight_fraction), ("fluid_vol", p.fluid_volume_fraction), ("rho_melt", p.melt_density_kg_m3),
            ("rho_fluid", p.fluid_density_kg_m3), ("rho_mix", p.mixture_density_kg_m3), ("eta_melt", p.melt_viscosity_Pa_s),
            ("eta_magma", p.magma_viscosity_Pa_s)]
text = ""
for p, t, h, c, melt in records("pressures"):
    if h + c <= 0: continue
    s = k.saturation_pressure(melt, t, h, c)
    text += put([("P", s.pressure_Pa), ("h2o", s.h2o_dissolved_wt_fraction), ("co2", s.co2_dissolved_wt_fraction)] + fluid(s.fluid) + props(s.properties), s.status, s.messages)
open(f"{out}/saturation_pressure.txt", "w").write(text)
text = ""
for p, t, h, c, melt in records("states-closed"):
    if not (k.MIN_PRESSURE_PA <= p <= k.MAX_PRESSURE_PA): continue
    s = k.saturation_state(melt, p, t, h, c)
    text += put([("h2o", s.h2o_dissolved_wt_fraction), ("co2", s.co2_dissolved_wt_fraction)] + fluid(s.fluid) + props(s.properties), s.status, s.messages)
open(f"{out}/saturation_state.txt", "w").write(text)
text = ""
for n, (p, t, h, c, melt) in enumerate(records("states-open-half")):
    d = k.dissolved_at_fluid(melt, p, t, (n % 11) / 10.0)
    text += put([("h2o", d.h2o_dissolved_wt_fraction), ("co2", d.co2_dissolved_wt_fraction), ("xh2o_melt", d.h2o_dissolved_mole_fraction),
                 ("xco2_melt", d.co2_dissolved_mole_fraction), ("check_P", d.check_pressure_Pa), ("check_x", d.check_fluid_h2o_mole_fraction)] + fluid(d.fluid), d.status, d.messages)
open(f"{out}/dissolved_at_fluid.txt", "w").write(text)
text = ""
melt = k.Melt.from_wt_percent(dict(zip(OX, [50.2, 1.6, 15.1, 1.2, 8.9, 0.18, 7.6, 11.3, 2.8, 0.2])))
for o in (0.0, 0.5, 1.0):
    for s in k.decompression_path(melt, 1473.15, 0.04, 0.0012, k.standard_decompression_pressures(150e6), o):
        text += put([("open", o), ("P", s.pressure_Pa), ("h2o_total", s.h2o_total_wt_fraction), ("co2_total", s.co2_total_wt_fraction),
                     ("h2o", s.h2o_dissolved_wt_fraction), ("co2", s.co2_dissolved_wt_fraction)] + fluid(s.fluid) + props(s.properties), s.status, s.messages)
open(f"{out}/paths.txt", "w").write(text)
`;

const fields = (line) => {
  const [before, messages] = line.split(' messages=');
  return [...before.trim().split(' ').map((f) => f.split('=')), ['messages', messages]];
};

// The largest relative difference of two files of such lines; statuses,
// messages and field names must be the same.
function compareLines(expectedText, gotText, what) {
  const expected = expectedText.split('\n'), got = gotText.split('\n');
  assert.equal(got.length, expected.length, what);
  let worst = 0, differ = 0;
  expected.forEach((line, i) => {
    if (line === got[i]) return;
    differ++;
    const a = fields(line), b = fields(got[i]);
    assert.deepEqual(b.map((f) => f[0]), a.map((f) => f[0]), `${what} line ${i + 1}`);
    a.forEach(([key, x], k) => {
      const y = b[k][1];
      if (x === y) return;
      const u = Number(x), v = Number(y);
      assert.ok(key !== 'status' && key !== 'messages' && Number.isFinite(u) && Number.isFinite(v),
        `${what} line ${i + 1}, ${key}: ${y} where the native build has ${x}`);
      worst = Math.max(worst, Math.abs(u - v) / Math.max(Math.abs(u), Math.abs(v)));
    });
  });
  return { lines: expected.length - 1, lines_not_identical: differ, largest_relative_difference: worst };
}

test('the frozen cases of the library: the WebAssembly build gives the native numbers and texts', (t) => {
  assert.ok(fs.existsSync(frozen), `${frozen}: run scripts/web first`);
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'kemtrav-frozen-'));
  try {
    const golden = path.join(root, 'tests', 'golden');
    fs.mkdirSync(path.join(out, 'wasm'));
    fs.mkdirSync(path.join(out, 'native'));
    const run = spawnSync('node', [frozen, golden, path.join(out, 'wasm')], { encoding: 'utf8' });
    assert.equal(run.status, 0, run.stderr);
    const native = spawnSync(python, ['-c', NATIVE, golden, path.join(out, 'native')], {
      encoding: 'utf8',
      env: { ...process.env, PYTHONPATH: path.join(root, 'build-python', 'python'), GLIBC_TUNABLES: PLAIN_LIBM },
    });
    assert.equal(native.status, 0, native.stderr);
    const report = {};
    for (const name of ['saturation_pressure', 'saturation_state', 'dissolved_at_fluid', 'paths']) {
      const wasm = fs.readFileSync(path.join(out, 'wasm', `${name}.txt`), 'utf8');
      const plain = compareLines(fs.readFileSync(path.join(out, 'native', `${name}.txt`), 'utf8'), wasm, name);
      assert.ok(plain.largest_relative_difference <= TOLERANCE, `${name}: ${JSON.stringify(plain)}`);
      const files = compareLines(fs.readFileSync(path.join(golden, 'library', `${name}.txt`), 'utf8'), wasm, name);
      report[name] = { against_native_plain_libm: plain, against_frozen_files: files };
    }
    t.diagnostic(JSON.stringify(report));
    fs.mkdirSync(path.join(root, 'build-web', 'test'), { recursive: true });
    fs.writeFileSync(path.join(root, 'build-web', 'test', 'frozen.json'), JSON.stringify(report, null, 2) + '\n');
  } finally {
    fs.rmSync(out, { recursive: true, force: true });
  }
});
