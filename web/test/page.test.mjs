// The page in a real browser: Debian's Chromium (chromium on PATH),
// headless, driven by playwright-core.  The page is served from build-web/ on 127.0.0.1 (and
// opened as a file); tables are uploaded through its file input, and the
// CSV it offers for download is compared with the Python package's command
// line on the same table (`python3 -m kemtrav satp TABLE --model NAME -o`):
// the same columns, identical text cells, numbers within 1e-12 relative.
// Needs build-web/ (scripts/web) and build-python/ (scripts/build-python).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = path.join(root, 'build-web');
const work = path.join(site, 'test');
const python = '/usr/bin/python3';

// glibc chooses, on a CPU with FMA, variants of exp, log and pow whose last
// bits differ from the plain ones; WebAssembly has no FMA and its C library
// computes them as glibc's plain variants do.  The 1e-12 comparison is with
// the command line on glibc's plain variants; the one with the command line
// as it runs by default is reported (and held to 1e-10).
const PLAIN_LIBM = 'glibc.cpu.hwcaps=-AVX2_Usable,-FMA_Usable,-AVX2,-FMA';
const TOLERANCE = 1e-12;
const DEFAULT_LIBM_TOLERANCE = 1e-10;

let server, browser, base;
const timing = {};

function kemtrav(args, env = {}) {
  const r = spawnSync(python, ['-m', 'kemtrav', ...args], {
    cwd: work, encoding: 'utf8',
    env: { ...process.env, PYTHONPATH: path.join(root, 'build-python', 'python'), PYTHONNOUSERSITE: '1', ...env },
  });
  return r;
}

// The cells of a CSV file (quoted cells, doubled quotes).
function parseCsv(text) {
  const rows = [];
  let row = [], cell = '', quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"') {
        if (text[i + 1] === '"') { cell += '"'; i++; } else quoted = false;
      } else cell += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') { row.push(cell); cell = ''; }
    else if (c === '\n') { row.push(cell); rows.push(row); row = []; cell = ''; }
    else if (c !== '\r') cell += c;
  }
  if (cell || row.length) { row.push(cell); rows.push(row); }
  return rows;
}

const NUMBER = /^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$|^[-+]?inf$/;

// The coverage distance of an analysis at an experiment is close to 0, and
// the difference of two nearly equal points keeps only the absolute
// precision of their coordinates (about 1e-15 units): it is compared
// relative to the larger of the distance and 1 unit.
const isDistance = (column) => column === 'coverage_distance' || column.startsWith('coverage_distance_');

// The largest relative difference of the numbers of two result tables, per
// column (`relative`; `checked`: held to the tolerance, the distances as
// above); a difference of columns, rows or text is an assertion failure.
function compareTables(expected, actual, what) {
  const a = parseCsv(expected), b = parseCsv(actual);
  assert.deepEqual(b[0], a[0], `${what}: the columns`);
  assert.equal(b.length, a.length, `${what}: the rows`);
  const worst = {}, relative = {};
  for (let r = 1; r < a.length; r++) {
    for (let k = 0; k < a[0].length; k++) {
      const x = a[r][k], y = b[r][k];
      if (x === y) continue;
      const numeric = NUMBER.test(x) && NUMBER.test(y);
      assert.ok(numeric, `${what}: row ${r}, column ${a[0][k]}: ${JSON.stringify(y)} where the command line has ${JSON.stringify(x)}`);
      const u = Number(x.replace('inf', 'Infinity')), v = Number(y.replace('inf', 'Infinity'));
      const larger = Math.max(Math.abs(u), Math.abs(v));
      const name = a[0][k];
      relative[name] = Math.max(relative[name] || 0, Math.abs(u - v) / larger);
      worst[name] = Math.max(worst[name] || 0, Math.abs(u - v) / (isDistance(name) ? Math.max(larger, 1) : larger));
    }
  }
  Object.defineProperty(worst, 'relative', { value: relative, enumerable: false });
  return worst;
}

const largest = (worst) => Math.max(0, ...Object.values(worst));

function serve(dir) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.csv': 'text/csv' };
  return new Promise((resolve) => {
    const s = http.createServer((req, res) => {
      const file = path.join(dir, decodeURIComponent(new URL(req.url, 'http://x').pathname));
      if (!file.startsWith(dir) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
        const index = path.join(file, 'index.html');
        if (fs.existsSync(index)) {
          res.writeHead(200, { 'Content-Type': 'text/html' });
          res.end(fs.readFileSync(index));
          return;
        }
        res.writeHead(404);
        res.end();
        return;
      }
      res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
      res.end(fs.readFileSync(file));
    });
    s.listen(0, '127.0.0.1', () => resolve(s));
  });
}

// Tables made from the published experiments: every row with the oxides, H2O,
// CO2 and T_K (an empty H2O or CO2 read as 0), without and with P2O5.
function writeTables() {
  fs.mkdirSync(work, { recursive: true });
  const rows = parseCsv(fs.readFileSync(path.join(root, 'data', 'experiments.csv'), 'utf8'));
  const head = rows[0];
  const col = (name) => head.indexOf(name);
  const oxides = ['SiO2', 'TiO2', 'Al2O3', 'Fe2O3', 'FeO', 'MnO', 'MgO', 'CaO', 'Na2O', 'K2O'];
  const body = rows.slice(1).filter((r) => r.length > 1);
  const line = (r, p2o5) => [r[col('exp_id')], ...oxides.map((o) => r[col(o)]), ...(p2o5 ? [r[col('P2O5')] || '0'] : []),
    r[col('H2O_wt')] || '0', r[col('CO2_ppm')] || '0', r[col('T_K')]].join(',');
  const header = (p2o5) => ['Sample', ...oxides, ...(p2o5 ? ['P2O5'] : []), 'H2O', 'CO2', 'T_K'].join(',');
  fs.writeFileSync(path.join(work, 'experiments.csv'), [header(false), ...body.map((r) => line(r, false))].join('\n') + '\n');
  fs.writeFileSync(path.join(work, 'experiments_p2o5.csv'),
    [header(true), ...body.map((r) => line(r, true))].join('\n') + '\n');
  // A long table: the experiments over and over, 20,000 analyses.
  const long = [header(false)];
  for (let i = 0; long.length <= 20000; i++) long.push(line(body[i % body.length], false));
  fs.writeFileSync(path.join(work, 'long.csv'), long.join('\n') + '\n');
  return body.length;
}

// The browser: KEMTRAV_CHROMIUM, else chromium on PATH.
function chromiumPath() {
  if (process.env.KEMTRAV_CHROMIUM) return process.env.KEMTRAV_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const file = path.join(dir, 'chromium');
    if (dir && fs.existsSync(file)) return file;
  }
  throw new Error('no chromium on PATH (scripts/install-deps-web installs Debian\'s; or set KEMTRAV_CHROMIUM)');
}

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'index.html')), 'build-web/index.html: run scripts/web first');
  writeTables();
  server = await serve(site);
  base = `http://127.0.0.1:${server.address().port}/`;
  // Debian's Chromium (or KEMTRAV_CHROMIUM), without the background connections a closed network refuses.
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  browser = await chromium.launch({ executablePath: chromiumPath(), headless: true, args });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  fs.writeFileSync(path.join(work, 'timing.json'), JSON.stringify(timing, null, 2) + '\n');
});

async function openPage(url = base) {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  // Anything the page asks of the network beyond its own files fails the test.
  const foreign = [];
  page.on('request', (r) => {
    const u = r.url();
    if (!(u.startsWith(base) || u.startsWith('file:') || u.startsWith('blob:') || u.startsWith('data:'))) foreign.push(u);
  });
  await page.goto(url);
  await page.waitForSelector('#run:not([disabled])');
  return { page, context, foreign };
}

// Runs a table through the page: the result CSV, or the error text.
async function runTable(page, file, model, options = {}) {
  await page.setInputFiles('#file', file);
  await page.getByLabel('Calculation', { exact: true }).selectOption(options.calculation || 'satp');
  await page.getByLabel('Model').selectOption(model);
  if (options.temperature !== undefined) await page.fill('#temperature', String(options.temperature));
  // The fields of the calculation (the others hidden, and cleared here).
  const set = (id, v) => page.$eval(id, (e, value) => { e.value = value; }, v === undefined ? '' : String(v));
  await set('#pressure', options.pressure);
  await set('#xh2o', options.xh2o);
  await set('#open-fraction', options.openFraction);
  await set('#isobars', options.isobars);
  await set('#points', options.points);
  if (options.isobarsUnit) await page.selectOption('#isobars-unit', options.isobarsUnit);
  if (options.pressureUnit) await page.selectOption('#pressure-unit', options.pressureUnit);
  await page.getByRole('button', { name: 'Run' }).click();
  const done = await Promise.race([
    page.waitForSelector('#download:not([hidden])', { timeout: 300000 }).then(() => 'download'),
    page.waitForFunction(() => document.getElementById('error').textContent !== '', null, { timeout: 300000 })
      .then(() => 'error'),
  ]);
  if (done === 'error') return { error: await page.textContent('#error') };
  const [download] = await Promise.all([page.waitForEvent('download'), page.getByText('Download CSV').click()]);
  const csv = fs.readFileSync(await download.path(), 'utf8');
  const msPerRow = Number(await page.getAttribute('#status', 'data-ms-per-row'));
  const summary = await page.$$eval('#summary li', (items) => items.map((li) => li.textContent));
  return { csv, msPerRow, name: download.suggestedFilename(), summary };
}

// The command line's summary of the warnings (standard error), without the
// hints about its own options that it adds to some lines.
function summaryOf(stderr) {
  return stderr.split('\n').filter((l) => l.startsWith('kemtrav: warning: '))
    .map((l) => l.slice('kemtrav: warning: '.length).replace(/ \((give a temperature [^)]*|--sd [^)]*)\)$/, ''));
}

test('the Model list offers every model of the library by name, and all', async () => {
  const { page, context } = await openPage();
  const options = await page.getByLabel('Model').locator('option').evaluateAll((o) => o.map((x) => x.value));
  const expected = kemtrav(['satp', '--help']).stdout;
  for (const name of ['kemtrav', 'dixon-1997', 'iacono-marziano-2012', 'liu-2005', 'shishkina-2014']) {
    assert.ok(options.includes(name), `${name} among ${options}`);
    assert.ok(expected.includes(name));
  }
  assert.equal(options[0], 'kemtrav');
  assert.equal(options[options.length - 1], 'all');
  await context.close();
});

test('the CSV of every model equals the command line\'s on the 578 experiments', async (t) => {
  const { page, context, foreign } = await openPage();
  const models = await page.getByLabel('Model').locator('option').evaluateAll((o) => o.map((x) => x.value));
  const report = {};
  for (const model of models) {
    const table = model === 'all' ? 'experiments_p2o5.csv' : 'experiments.csv';
    const file = path.join(work, table);
    const out = `expected_${model.replaceAll('/', '_')}.csv`;
    const plain = kemtrav(['satp', table, '--model', model, '-o', out], { GLIBC_TUNABLES: PLAIN_LIBM });
    assert.equal(plain.status, 0, plain.stderr);
    const byDefault = kemtrav(['satp', table, '--model', model, '-o', `default_${out}`]);
    assert.equal(byDefault.status, 0, byDefault.stderr);
    const got = await runTable(page, file, model);
    assert.equal(got.error, undefined, `${model}: ${got.error}`);
    assert.equal(got.name, `${table.replace('.csv', '')}_satp.csv`);
    const worst = compareTables(fs.readFileSync(path.join(work, out), 'utf8'), got.csv, model);
    const worstDefault = compareTables(fs.readFileSync(path.join(work, `default_${out}`), 'utf8'), got.csv, model);
    report[model] = {
      plain_libm: largest(worst.relative), default_libm: largest(worstDefault.relative),
      columns_plain_libm: worst.relative, columns_default_libm: worstDefault.relative,
    };
    assert.ok(largest(worst) <= TOLERANCE, `${model}: ${JSON.stringify(worst)}`);
    assert.ok(largest(worstDefault) <= DEFAULT_LIBM_TOLERANCE, `${model}: ${JSON.stringify(worstDefault)}`);
    if (model === 'kemtrav') timing.chromium_ms_per_row = got.msPerRow;
    // Several models: the comparison figure, a point per analysis and model with a pressure; its legend
    // the models "all" names, those of the command line's column sets (P_MPa_<model>), in their order.
    if (model === 'all') {
      const figure = page.locator('#comparison-figure');
      const named = parseCsv(fs.readFileSync(path.join(work, out), 'utf8'))[0]
        .filter((n) => n.startsWith('P_MPa_')).map((n) => n.slice('P_MPa_'.length));
      assert.ok(named.length > 1);
      assert.deepEqual(await figure.locator('text.legend').allTextContents(), named);
      const rows = parseCsv(got.csv);
      const pressures = rows[0].map((n, k) => (/^P_MPa_/.test(n) ? k : -1)).filter((k) => k >= 0);
      const expected = pressures.reduce((sum, k) => sum + rows.slice(1).filter((r) => r[k] !== '').length, 0);
      assert.equal(await figure.locator('circle.point').count(), expected);
      await page.locator('#comparison').screenshot({ path: path.join(work, 'comparison.png') });
    } else {
      assert.ok(await page.locator('#comparison').isHidden());
    }
  }
  timing.largest_relative_difference = report;
  t.diagnostic(`largest relative difference per model: ${JSON.stringify(report)}`);
  assert.deepEqual(foreign, []);
  await context.close();
});

test('the saturation pressures of the 578 experiments: time per row in Chromium against the native library', async (t) => {
  const { page, context } = await openPage();
  const chromiumRuns = [];
  for (let i = 0; i < 3; i++) chromiumRuns.push((await runTable(page, path.join(work, 'experiments.csv'), 'kemtrav')).msPerRow);
  const native = spawnSync(python, ['-c', `
import time, numpy as np, pandas as pd
from kemtrav import _kemtrav, tables
a = tables.Analyses(tables.read_table("experiments.csv"))
t = a.temperature(None, "K")[0]
h, c = a.volatile_fractions()
best = 1e9
for _ in range(3):
    s = time.perf_counter()
    _kemtrav.saturation_pressure_arrays(a.oxide_matrix(), t, h, c, threads=1)
    best = min(best, (time.perf_counter() - s) / a.n)
print(best * 1000)
`], { cwd: work, encoding: 'utf8', env: { ...process.env, PYTHONPATH: path.join(root, 'build-python', 'python') } });
  assert.equal(native.status, 0, native.stderr);
  timing.chromium_ms_per_row = Math.min(...chromiumRuns);
  timing.native_ms_per_row = Number(native.stdout);
  timing.ratio = timing.chromium_ms_per_row / timing.native_ms_per_row;
  t.diagnostic(`ms per row: Chromium ${timing.chromium_ms_per_row.toFixed(3)}, native ${timing.native_ms_per_row.toFixed(3)}` +
    ` (${timing.ratio.toFixed(2)}x)`);
  await context.close();
});

// Bad tables: the page shows the command line's message, word for word.
const BAD = {
  'unknown_oxide.csv': 'SiO2,TiO2,Al2O3,Fe2O3,FeO,MnO,MgO,CaO,Na20,K2O,H2O,CO2,T_C\n50.5,1.5,15.5,1.0,8.5,0.17,7.8,11.5,2.7,0.15,2.0,500,1200\n',
  'negative.csv': 'Sample,SiO2,TiO2,Al2O3,Fe2O3,FeO,MnO,MgO,CaO,Na2O,K2O,H2O,CO2,T_C\nA1,50.5,1.5,15.5,1.0,8.5,0.17,7.8,11.5,2.7,0.15,2.0,500,1200\n\nA2,50.5,1.5,15.5,1.0,8.5,0.17,7.8,11.5,2.7,0.15,-2.0,500,1200\n',
  'text_cell.csv': 'SiO2,TiO2,Al2O3,Fe2O3,FeO,MnO,MgO,CaO,Na2O,K2O,H2O,CO2,T_C\n50.5,1.5,15.5,1.0,8.5,0.17,7.8,11.5,2.7,0.15,2.0,n.d.,1200\n',
  'total_iron.csv': 'SiO2,TiO2,Al2O3,FeOT,MnO,MgO,CaO,Na2O,K2O,H2O,CO2,T_C\n50.5,1.5,15.5,9.4,0.17,7.8,11.5,2.7,0.15,2.0,500,1200\n',
  'no_temperature.csv': 'SiO2,TiO2,Al2O3,Fe2O3,FeO,MnO,MgO,CaO,Na2O,K2O,H2O,CO2\n50.5,1.5,15.5,1.0,8.5,0.17,7.8,11.5,2.7,0.15,2.0,500\n',
  'decimal_comma.csv': 'SiO2;TiO2;Al2O3;Fe2O3;FeO;MnO;MgO;CaO;Na2O;K2O;H2O;CO2;T_C\n50,5;1,5;15,5;1;8,5;0,17;7,8;11,5;2,7;0,15;2;500;x\n',
  'wrong_unit.csv': 'SiO2,TiO2,Al2O3,Fe2O3,FeO,MnO,MgO,CaO,Na2O,K2O,H2O (mol%),CO2,T_C\n50.5,1.5,15.5,1.0,8.5,0.17,7.8,11.5,2.7,0.15,2.0,500,1200\n',
  // Another iron ratio than the ferric share of the iron.
  'iron_ratio.csv': 'SiO2,TiO2,Al2O3,FeOT,MnO,MgO,CaO,Na2O,K2O,H2O,CO2,T_C,Fe3+/Fe2+\n50.5,1.5,15.5,9.4,0.17,7.8,11.5,2.7,0.15,2.0,500,1200,0.2\n',
};

test('a bad table shows the command line\'s error text', async () => {
  const { page, context } = await openPage();
  for (const [name, text] of Object.entries(BAD)) {
    fs.writeFileSync(path.join(work, name), text);
    const cli = kemtrav(['satp', name, '-o', 'bad_out.csv']);
    assert.equal(cli.status, 1, `${name}: the command line takes it`);
    const expected = cli.stderr.trim().replace(/^kemtrav: /, '');
    const got = await runTable(page, path.join(work, name), 'kemtrav');
    assert.equal(got.error, expected, name);
    assert.ok(await page.locator('#download').isHidden());
  }
  await context.close();
});

test('a table of 20,000 analyses: progress while the page stays responsive, then cancel, then a new run', async (t) => {
  const { page, context } = await openPage();
  await page.setInputFiles('#file', path.join(work, 'long.csv'));
  await page.getByLabel('Model').selectOption('kemtrav');
  await page.getByRole('button', { name: 'Run' }).click();
  await page.waitForFunction(() => Number(document.getElementById('progress').value) > 500);
  // The page answers at once while the worker computes.
  const lags = [];
  for (let i = 0; i < 5; i++) {
    const s = Date.now();
    await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
    lags.push(Date.now() - s);
  }
  t.diagnostic(`page round trips while computing: ${lags.join(' ')} ms`);
  assert.ok(Math.max(...lags) < 250, `${lags}`);
  const before = Number(await page.getAttribute('#progress', 'value'));
  await page.waitForFunction((b) => Number(document.getElementById('progress').value) > b, before);
  assert.match(await page.textContent('#status'), /^\d+ of 20000 rows$/);
  await page.getByRole('button', { name: 'Cancel' }).click();
  assert.equal(await page.textContent('#status'), 'cancelled');
  assert.ok(await page.locator('#download').isHidden());
  assert.ok(await page.locator('#cancel').isHidden());
  // A new worker takes the next table.
  await page.waitForSelector('#run:not([disabled])');
  const got = await runTable(page, path.join(work, 'experiments.csv'), 'dixon-1997');
  assert.equal(got.error, undefined);
  assert.equal(parseCsv(got.csv).length, 579);
  await context.close();
});

test('the whole table of 20,000 analyses finishes', async (t) => {
  const { page, context } = await openPage();
  const s = Date.now();
  const got = await runTable(page, path.join(work, 'long.csv'), 'kemtrav');
  assert.equal(got.error, undefined);
  assert.equal(parseCsv(got.csv).length, 20001);
  timing.long_table_seconds = (Date.now() - s) / 1000;
  t.diagnostic(`20,000 analyses in ${timing.long_table_seconds} s`);
  await context.close();
});

test('a table dropped on the page is the table run', async () => {
  const { page, context } = await openPage();
  const text = fs.readFileSync(path.join(work, 'experiments.csv'), 'utf8');
  const transfer = await page.evaluateHandle((t) => {
    const d = new DataTransfer();
    d.items.add(new File([t], 'dropped.csv', { type: 'text/csv' }));
    return d;
  }, text);
  await page.dispatchEvent('body', 'drop', { dataTransfer: transfer });
  assert.equal(await page.$eval('#file', (e) => e.files[0].name), 'dropped.csv');
  await page.getByRole('button', { name: 'Run' }).click();
  await page.waitForSelector('#download:not([hidden])');
  assert.equal(await page.getAttribute('#download', 'download'), 'dropped_satp.csv');
  await context.close();
});

test('the page works opened as a file', async () => {
  const { page, context, foreign } = await openPage(pathToFileURL(path.join(site, 'index.html')).href);
  const got = await runTable(page, path.join(work, 'experiments.csv'), 'liu-2005');
  assert.equal(got.error, undefined);
  assert.equal(parseCsv(got.csv).length, 579);
  assert.deepEqual(foreign, []);
  await context.close();
});

// Workbooks made with openpyxl, as a user's spreadsheet program would save them.
function writeWorkbooks() {
  const r = spawnSync(python, ['-c', `
import csv, openpyxl
rows = list(csv.reader(open("experiments.csv")))
def sheet(ws, rows):
    for k, r in enumerate(rows):
        ws.append([r[0]] + [float(x) if k else x for x in r[1:]])
wb = openpyxl.Workbook(); ws = wb.active; ws.title = "analyses"
sheet(ws, rows[:40]); ws.append([]); sheet(ws, rows[40:41])
wb.create_sheet("notes").append(["a note"])
wb.save("book.xlsx")
wb = openpyxl.Workbook(); ws = wb.active; ws.title = "notes"; ws.append(["a note"])
sheet(wb.create_sheet("analyses"), rows[:10])
wb.save("notes_first.xlsx")
wb = openpyxl.Workbook(); ws = wb.active; ws.title = "analyses"
bad = [r[:] for r in rows[:6]]; bad[5][11] = "-1.5"
sheet(ws, bad[:4]); ws.append([]); sheet(ws, bad[4:])
wb.save("bad_book.xlsx")
`], { cwd: work, encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
}

test('an Excel workbook: the CSV equals the command line\'s, any sheet, and its errors name the sheet and row', async () => {
  writeWorkbooks();
  const { page, context } = await openPage();
  const cli = kemtrav(['satp', 'book.xlsx', '-o', 'book_expected.csv'], { GLIBC_TUNABLES: PLAIN_LIBM });
  assert.equal(cli.status, 0, cli.stderr);
  let got = await runTable(page, path.join(work, 'book.xlsx'), 'kemtrav');
  assert.equal(got.error, undefined, got.error);
  assert.ok(largest(compareTables(fs.readFileSync(path.join(work, 'book_expected.csv'), 'utf8'), got.csv, 'book.xlsx')) <= TOLERANCE);
  for (const name of ['bad_book.xlsx', 'notes_first.xlsx']) {
    const bad = kemtrav(['satp', name, '-o', 'bad_out.csv']);
    assert.equal(bad.status, 1);
    got = await runTable(page, path.join(work, name), 'kemtrav');
    assert.equal(got.error, bad.stderr.trim().replace(/^kemtrav: /, ''), name);
  }
  // The sheet the message names, chosen in the page.
  await page.selectOption('#sheet', 'analyses');
  await page.getByRole('button', { name: 'Run' }).click();
  await page.waitForSelector('#download:not([hidden])');
  const [download] = await Promise.all([page.waitForEvent('download'), page.getByText('Download CSV').click()]);
  const sheet = kemtrav(['satp', 'notes_first.xlsx', '--sheet', 'analyses', '-o', 'sheet_expected.csv'],
    { GLIBC_TUNABLES: PLAIN_LIBM });
  assert.equal(sheet.status, 0, sheet.stderr);
  assert.ok(largest(compareTables(fs.readFileSync(path.join(work, 'sheet_expected.csv'), 'utf8'),
    fs.readFileSync(await download.path(), 'utf8'), 'notes_first.xlsx, sheet analyses')) <= TOLERANCE);
  await context.close();
});

test('one analysis in the form: the library\'s saturation pressure, state and dissolved contents, the diagram and the path figure as SVG and PNG', async () => {
  const { page, context } = await openPage();
  await page.setViewportSize({ width: 1300, height: 1000 });
  for (const model of ['kemtrav', 'dixon-1997']) {
    await page.getByLabel('Model').selectOption(model);
    await page.getByRole('button', { name: 'Calculate' }).click();
    await page.waitForFunction((m) => document.getElementById('an-result').textContent.startsWith(`${m}:`), model);
    const shown = Number(await page.getAttribute('#an-result', 'data-pressure-pa'));
    const library = spawnSync(python, ['-c', `
import kemtrav
from kemtrav import _kemtrav
import numpy as np
ox = np.array([[50.5, 1.5, 15.5, 1.0, 8.5, 0.17, 7.8, 11.5, 2.7, 0.15]])
if "${model}" == "kemtrav":
    r = _kemtrav.saturation_pressure_arrays(ox, 1473.15, 0.03, 0.001, threads=1)
else:
    r = _kemtrav.model_saturation_pressure_arrays("${model}", np.hstack([ox, [[0.0]]]), 1473.15, 0.03, 0.001, threads=1)
print(repr(float(r["pressure_Pa"][0])))
`], { encoding: 'utf8', env: { ...process.env, PYTHONPATH: path.join(root, 'build-python', 'python'), GLIBC_TUNABLES: PLAIN_LIBM } });
    assert.equal(library.status, 0, library.stderr);
    const expected = Number(library.stdout);
    assert.ok(Math.abs(shown - expected) <= TOLERANCE * expected, `${model}: ${shown} against ${expected}`);
    // The diagram: an isobar per pressure, four isopleths, the degassing path, the analysis.
    const diagram = page.locator('#diagram');
    assert.equal(await diagram.locator('polyline.curve').count(), 9);
    assert.equal(await diagram.locator('polyline.isopleth').count(), 4);
    assert.equal(await diagram.locator('circle.point').count(), 1);
    assert.deepEqual(await diagram.locator('text.legend').allTextContents(),
      ['50 MPa', '100 MPa', '200 MPa', '300 MPa', 'isopleths, XH2O 0.2 0.4 0.6 0.8', 'degassing path', 'the analysis']);
    const box = await diagram.boundingBox();
    assert.ok(box.width > 400 && box.height > 300);
    // The path figure: three panels, one curve each, from the saturation pressure down to 0.1 MPa.
    const figure = page.locator('#path-figure');
    assert.equal(await figure.locator('g.panel').count(), 3);
    assert.equal(await figure.locator('polyline.curve').count(), 3);
    assert.ok(Number(await page.getAttribute('#an-result', 'data-path-steps')) > 100);
  }
  // The saturation state of the contents as totals at 100 MPa, and the dissolved contents there with XH2O 0.5.
  await page.getByLabel('Model').selectOption('kemtrav');
  await page.fill('#an-P', '100');
  await page.fill('#an-x', '0.5');
  await page.getByRole('button', { name: 'Calculate' }).click();
  await page.waitForFunction(() => document.getElementById('an-more').dataset.dissolved !== undefined &&
    document.getElementById('an-more').dataset.dissolved !== 'null');
  const state = JSON.parse(await page.getAttribute('#an-more', 'data-state'));
  const dissolved = JSON.parse(await page.getAttribute('#an-more', 'data-dissolved'));
  const library = spawnSync(python, ['-c', `
from kemtrav import _kemtrav
import numpy as np
ox = np.array([[50.5, 1.5, 15.5, 1.0, 8.5, 0.17, 7.8, 11.5, 2.7, 0.15]])
s = _kemtrav.saturation_state_arrays(ox, 1e8, 1473.15, 0.03, 0.001, threads=1)
d = _kemtrav.dissolved_at_fluid_arrays(ox, 1e8, 1473.15, 0.5, threads=1)
print(repr([float(s[k][0]) for k in ("h2o_dissolved_wt_fraction", "co2_dissolved_wt_fraction", "fluid_h2o_mole_fraction", "fluid_volume_fraction")]
           + [float(d[k][0]) for k in ("h2o_dissolved_wt_fraction", "co2_dissolved_wt_fraction")]))
`], { encoding: 'utf8', env: { ...process.env, PYTHONPATH: path.join(root, 'build-python', 'python'), GLIBC_TUNABLES: PLAIN_LIBM } });
  assert.equal(library.status, 0, library.stderr);
  const expected = JSON.parse(library.stdout);
  const shown = [state.h2o, state.co2, state.x, state.gas_vol, dissolved.h2o, dissolved.co2];
  shown.forEach((v, k) => assert.ok(Math.abs(v - expected[k]) <= TOLERANCE * Math.abs(expected[k]), `${k}: ${v} against ${expected[k]}`));
  assert.match(await page.textContent('#an-more'), /^saturation state at 100 MPa \(ok\)/);
  await page.fill('#an-P', '');
  await page.fill('#an-x', '');
  const [svg] = await Promise.all([page.waitForEvent('download'), page.getByText('Diagram as SVG').click()]);
  const text = fs.readFileSync(await svg.path(), 'utf8');
  assert.match(text, /^<svg [^>]*xmlns="http:\/\/www.w3.org\/2000\/svg"/);
  assert.equal((text.match(/<polyline /g) || []).length, 9);
  const [png] = await Promise.all([page.waitForEvent('download'), page.getByText('Path as PNG').click()]);
  const bytes = fs.readFileSync(await png.path());
  assert.equal(bytes.subarray(1, 4).toString(), 'PNG');
  assert.equal(bytes.readUInt32BE(16), 2 * 3 * 340);
  // The whole page with a result table and both figures.
  await runTable(page, path.join(work, 'experiments.csv'), 'kemtrav');
  await page.getByRole('button', { name: 'Calculate' }).click();
  await page.waitForFunction(() => document.getElementById('an-result').textContent.startsWith('kemtrav:'));
  await page.screenshot({ path: path.join(work, 'page.png'), fullPage: true });
  await context.close();
});

test('saturation states and dissolved contents at a fluid: the CSV equals the command line\'s state and fluid', async (t) => {
  // The experiments with their pressures and fluids (a fluid not measured: 0.5).
  const rows = parseCsv(fs.readFileSync(path.join(work, 'experiments.csv'), 'utf8'));
  const source = parseCsv(fs.readFileSync(path.join(root, 'data', 'experiments.csv'), 'utf8'));
  const P = source[0].indexOf('P_MPa'), X = source[0].indexOf('XH2O_fluid');
  const lines = [[...rows[0], 'P_MPa', 'XH2O_fluid'].join(',')];
  for (let r = 1; r < rows.length; r++) lines.push([...rows[r], source[r][P], source[r][X] || '0.5'].join(','));
  fs.writeFileSync(path.join(work, 'conditions.csv'), lines.join('\n') + '\n');
  const { page, context } = await openPage();
  const report = {};
  const cases = [
    ['state', 'kemtrav', {}], ['state', 'dixon-1997', {}], ['state', 'all', {}],
    ['fluid', 'kemtrav', {}], ['fluid', 'iacono-marziano-2012', {}], ['fluid', 'all', {}],
    // Conditions typed in the page, as the flags give them: 1500 bar is 150 MPa.
    ['state', 'kemtrav', { pressure: 1500, pressureUnit: 'bar' }, ['--P-bar', '1500']],
    ['fluid', 'liu-2005', { pressure: 150, pressureUnit: 'MPa', xh2o: 0.3 }, ['--P-MPa', '150', '--xh2o', '0.3']],
  ];
  for (const [calculation, model, options, flags = []] of cases) {
    const table = Object.keys(options).length ? 'experiments.csv' : 'conditions.csv';
    const out = `expected_${calculation}_${model}.csv`;
    const cli = kemtrav([calculation, table, '--model', model, ...flags, '-o', out], { GLIBC_TUNABLES: PLAIN_LIBM });
    assert.equal(cli.status, 0, cli.stderr);
    const got = await runTable(page, path.join(work, table), model, { calculation, ...options });
    assert.equal(got.error, undefined, `${calculation} ${model}: ${got.error}`);
    assert.equal(got.name, `${table.replace('.csv', '')}_${calculation}.csv`);
    const worst = compareTables(fs.readFileSync(path.join(work, out), 'utf8'), got.csv, `${calculation} ${model}`);
    report[`${calculation} ${model} ${flags.join(' ')}`.trim()] = largest(worst.relative);
    assert.ok(largest(worst) <= TOLERANCE, `${calculation} ${model}: ${JSON.stringify(worst)}`);
  }
  // A table without pressures: the command line's message.
  const cli = kemtrav(['state', 'experiments.csv', '-o', 'bad_out.csv']);
  const got = await runTable(page, path.join(work, 'experiments.csv'), 'kemtrav', { calculation: 'state' });
  assert.equal(got.error, cli.stderr.trim().replace(/^kemtrav: /, ''));
  timing.state_and_fluid = report;
  t.diagnostic(`largest relative difference: ${JSON.stringify(report)}`);
  await context.close();
});

// Tables whose rows draw every warning about the inputs: CO2 below 5 ppm and
// above 3 wt %, H2O above 15 wt % (and, in the second, below 0.1 wt % on
// every row), oxide totals outside 90-102, temperatures in the wrong unit.
const WARNED = {
  'warned.csv': ['Sample,SiO2,TiO2,Al2O3,Fe2O3,FeO,MnO,MgO,CaO,Na2O,K2O,P2O5,H2O,CO2,T_C',
    'low CO2,50.5,1.5,15.5,1.0,8.5,0.17,7.8,11.5,2.7,0.15,0.2,2.0,3,1200',
    'high CO2,50.5,1.5,15.5,1.0,8.5,0.17,7.8,11.5,2.7,0.15,0.2,2.0,40000,1200',
    'wet,50.5,1.5,15.5,1.0,8.5,0.17,7.8,11.5,2.7,0.15,0,16,500,1200',
    'short total,40.5,1.5,15.5,1.0,8.5,0.17,7.8,1.5,2.7,0.15,0.2,2.0,500,1200',
    'kelvin,50.5,1.5,15.5,1.0,8.5,0.17,7.8,11.5,2.7,0.15,0.2,2.0,500,1473.15',
    'cold,50.5,1.5,15.5,1.0,8.5,0.17,7.8,11.5,2.7,0.15,0.2,2.0,500,400',
    'K as C,50.5,1.5,15.5,1.0,8.5,0.17,7.8,11.5,2.7,0.15,0.2,2.0,500,1700'].join('\n') + '\n',
  'fractions.csv': ['Sample;SiO2;TiO2;Al2O3;FeOT;MnO;MgO;CaO;Na2O;K2O;H2O;CO2 (wt%);T_K;Fe3+/FeT',
    'A;50,5;1,5;15,5;9,4;0,17;7,8;11,5;2,7;0,15;0,02;0,05;1473,15;0,15',
    '',
    'B;59,5;0,8;17,2;6,0;0,12;3,4;6,6;3,7;1,4;0,035;0,1;1323,15;0,2'].join('\n') + '\n',
  // A basalt's 1150 typed into a T_K column: 877 °C, far below every experiment on a basalt.
  'kelvin.csv': ['Sample,SiO2,TiO2,Al2O3,Fe2O3,FeO,MnO,MgO,CaO,Na2O,K2O,H2O,CO2,T_K',
    'C as K,48.9,0.95,16.5,1.2,7.6,0.16,6.4,12.1,2.35,1.95,3.1,1850,1150',
    'C as K too,48.9,0.95,16.5,1.2,7.6,0.16,6.4,12.1,2.35,1.95,2.2,900,1200'].join('\n') + '\n',
};

test('warnings about the inputs: the command line\'s texts, row by row', async () => {
  const { page, context } = await openPage();
  for (const [name, text] of Object.entries(WARNED)) {
    fs.writeFileSync(path.join(work, name), text);
    for (const model of ['kemtrav', 'dixon-1997', 'all']) {
      const extra = name === 'warned.csv' && model === 'kemtrav' ? ['--ignore', 'P2O5'] : [];
      const cli = kemtrav(['satp', name, '--model', model, ...extra, '-o', 'warned_expected.csv'],
        { GLIBC_TUNABLES: PLAIN_LIBM });
      assert.equal(cli.status, 0, cli.stderr);
      await page.fill('#ignore', extra.length ? 'P2O5' : '');
      const got = await runTable(page, path.join(work, name), model);
      assert.equal(got.error, undefined, `${name} ${model}: ${got.error}`);
      const expected = fs.readFileSync(path.join(work, 'warned_expected.csv'), 'utf8');
      assert.ok(largest(compareTables(expected, got.csv, `${name} ${model}`)) <= TOLERANCE);
      // The summary of the warnings, line by line.
      assert.deepEqual(got.summary, summaryOf(cli.stderr), `${name} ${model}`);
      // Every row has its warnings.
      const rows = parseCsv(got.csv);
      const warnings = rows[0].map((n, k) => (n.startsWith('warnings') ? k : -1)).filter((k) => k >= 0);
      assert.ok(rows.slice(1).every((r) => warnings.some((k) => r[k] !== '')), `${name} ${model}`);
    }
  }
  await page.fill('#ignore', '');
  await context.close();
});

// Further components no model has a term for (Cr2O3, P2O5 for the library's
// own model) are left out, columns of analytical errors kept as they are, and
// a text cell or header a spreadsheet would read
// as a formula is written after a single quote: as the command line does.
test('accompanying columns left out, columns of errors kept, the ferric share by its other names, formula-like text kept as text, as the command line', async () => {
  const { page, context } = await openPage();
  const name = 'accompanying.csv';
  fs.writeFileSync(path.join(work, name), ['Sample,SiO2,TiO2,Al2O3,Fe2O3,FeO,MnO,MgO,CaO,Na2O,K2O,Cr2O3,P2O5,H2O,CO2,T_C,note,=label',
    '=SUM(A1),50.5,1.5,15.5,1.0,8.5,0.17,7.8,11.5,2.7,0.15,0.1,0.2,2.0,500,1200,+cmd,x',
    '-1.5,50.5,1.5,15.5,1.0,8.5,0.17,7.8,11.5,2.7,0.15,0,0,2.0,500,1200,@here,-inf'].join('\n') + '\n');
  // The columns of the analytical errors are kept as they are; the ferric share of the iron under another name.
  const other = 'errors.csv';
  fs.writeFileSync(path.join(work, other), ['Sample,SiO2,SiO2_err,TiO2,Al2O3,FeOT,MnO,MgO,CaO,Na2O,K2O,H2O,H2O (1σ),CO2,CO2_ppm_err,T_C,Fe3+/SumFe',
    'A,50.5,0.3,1.5,15.5,9.4,0.17,7.8,11.5,2.7,0.15,2.0,0.1,500,20,1200,0.15'].join('\n') + '\n');
  for (const [table, model] of [[name, 'kemtrav'], [name, 'dixon-1997'], [other, 'kemtrav'], [other, 'dixon-1997']]) {
    const cli = kemtrav(['satp', table, '--model', model, '-o', 'accompanying_expected.csv'], { GLIBC_TUNABLES: PLAIN_LIBM });
    assert.equal(cli.status, 0, cli.stderr);
    const got = await runTable(page, path.join(work, table), model);
    assert.equal(got.error, undefined, `${table} ${model}: ${got.error}`);
    const expected = fs.readFileSync(path.join(work, 'accompanying_expected.csv'), 'utf8');
    const worst = compareTables(expected, got.csv, `${table} ${model}`);
    assert.ok(largest(worst) <= TOLERANCE, `${model}: ${JSON.stringify(worst)}`);
    // The components left out are said once, in the summary.
    assert.deepEqual(got.summary, summaryOf(cli.stderr), model);
  }
  await context.close();
});

test('decompression paths of a table, of every kind of model: the long table equals the command line\'s path', async () => {
  const rows = fs.readFileSync(path.join(work, 'experiments.csv'), 'utf8').split('\n');
  fs.writeFileSync(path.join(work, 'twenty.csv'), rows.slice(0, 21).join('\n') + '\n');
  const { page, context } = await openPage();
  // The library's own model, and published models by the engine (a two-volatile model, a water model,
  // a mixed fluid), from the saturation pressure and from a start, closed and open.
  const cases = [
    ['kemtrav', {}, []],
    ['kemtrav', { pressure: 300, pressureUnit: 'MPa', openFraction: 0.5 }, ['--P-start-MPa', '300', '--open-fraction', '0.5']],
    ['dixon-1997', {}, []],
    ['dixon-1997', { openFraction: 1 }, ['--open-fraction', '1']],
    ['moore-1998', { pressure: 300, pressureUnit: 'MPa', openFraction: 0.5 }, ['--P-start-MPa', '300', '--open-fraction', '0.5']],
    ['moore-1998+allison-2019', { openFraction: 1 }, ['--open-fraction', '1']],
  ];
  for (const [model, options, flags] of cases) {
    const what = `path ${model} ${flags.join(' ')}`;
    const cli = kemtrav(['path', 'twenty.csv', '--model', model, ...flags, '-o', 'path_expected.csv'],
      { GLIBC_TUNABLES: PLAIN_LIBM });
    assert.equal(cli.status, 0, cli.stderr);
    const got = await runTable(page, path.join(work, 'twenty.csv'), model, { calculation: 'path', ...options });
    assert.equal(got.error, undefined, `${what}: ${got.error}`);
    assert.equal(got.name, 'twenty_path.csv');
    const expected = fs.readFileSync(path.join(work, 'path_expected.csv'), 'utf8');
    assert.ok(parseCsv(expected).length > 1000, what);
    assert.ok(largest(compareTables(expected, got.csv, what)) <= TOLERANCE, what);
    assert.deepEqual(got.summary, summaryOf(cli.stderr), what);
  }
  // An open fraction the library refuses: the command line's message, naming the first analysis.
  const cli = kemtrav(['path', 'twenty.csv', '--open-fraction', '1.5', '-o', 'bad_out.csv']);
  assert.equal(cli.status, 1);
  const got = await runTable(page, path.join(work, 'twenty.csv'), 'kemtrav', { calculation: 'path', openFraction: 1.5 });
  assert.equal(got.error, cli.stderr.trim().replace(/^kemtrav: /, ''));
  await context.close();
});

test('isobars of a table: the long table equals the command line\'s isobars', async () => {
  const { page, context } = await openPage();
  const cases = [
    [{ isobars: '50,100,200', isobarsUnit: 'MPa', points: 21 }, ['--P-MPa', '50,100,200']],
    // Typed in bar, written in MPa: 1001 bar is 100.1 MPa, as the command line converts it.
    [{ isobars: '1001,2000', isobarsUnit: 'bar', points: 5 }, ['--P-bar', '1001,2000', '--points', '5']],
  ];
  for (const [options, flags] of cases) {
    const cli = kemtrav(['isobars', 'twenty.csv', ...flags, '-o', 'isobars_expected.csv'], { GLIBC_TUNABLES: PLAIN_LIBM });
    assert.equal(cli.status, 0, cli.stderr);
    const got = await runTable(page, path.join(work, 'twenty.csv'), 'kemtrav', { calculation: 'isobars', ...options });
    assert.equal(got.error, undefined, got.error);
    const expected = fs.readFileSync(path.join(work, 'isobars_expected.csv'), 'utf8');
    assert.equal(parseCsv(expected).length, 1 + 20 * options.points * options.isobars.split(',').length);
    assert.ok(largest(compareTables(expected, got.csv, `isobars ${flags.join(' ')}`)) <= TOLERANCE);
  }
  await context.close();
});
