// The page: the user's table to the worker, the worker's progress and
// results to the page.  Nothing here computes; the worker runs the library.
/* global KEMTRAV_WORKER */
'use strict';

const $ = (id) => document.getElementById(id);
const SHOWN_ROWS = 1000;
let worker = null;
let running = false;
let downloadUrl = null;
const figures = {};

// The worker from the module and its script (a Blob: it works from a local
// server and from a file opened in the browser alike).
function startWorker() {
  const url = URL.createObjectURL(new Blob([KEMTRAV_WORKER], { type: 'text/javascript' }));
  const w = new Worker(url);
  w.onmessage = (event) => onMessage(event.data);
  w.onerror = (event) => {
    finish();
    showError(`the calculation stopped: ${event.message}`);
  };
  return w;
}

function onMessage(m) {
  if (m.type === 'ready') {
    const select = $('model');
    const chosen = select.value;
    select.innerHTML = '';
    for (const name of [...m.models, 'all']) {
      const option = document.createElement('option');
      option.value = name;
      option.textContent = name === 'all' ? 'all (one column set per model)' : name;
      select.appendChild(option);
    }
    if ([...m.models, 'all'].includes(chosen)) select.value = chosen;
    select.disabled = false;
    $('run').disabled = false;
    $('calculate').disabled = false;
    document.body.dataset.version = m.version;
  } else if (m.type === 'analysis') {
    $('calculate').disabled = false;
    showAnalysis(m.result);
  } else if (m.type === 'progress') {
    $('progress').max = Math.max(m.rows, 1);
    $('progress').value = m.done;
    $('status').textContent = `${m.done} of ${m.rows} rows`;
  } else if (m.type === 'error') {
    finish();
    showError(m.message);
  } else if (m.type === 'done') {
    finish();
    const perRow = m.rows ? (1000 * m.seconds / m.rows).toPrecision(3) : '0';
    $('status').textContent = `${m.rows} rows in ${m.seconds.toFixed(2)} s (${perRow} ms a row)`;
    $('status').dataset.msPerRow = String(m.calculating_ms_per_row);
    showResults(m.csv);
    showSummary(m.summary || []);
  }
}

// The warnings of the table, one line per kind ("3 of 8 rows: ..."), as the
// command line writes them after its table; each row's are in its warnings.
function showSummary(lines) {
  const list = $('summary');
  list.innerHTML = '';
  for (const line of lines) {
    const li = document.createElement('li');
    li.textContent = line;
    list.appendChild(li);
  }
  list.hidden = lines.length === 0;
}

function showError(text) {
  $('error').textContent = text;
}

function finish() {
  running = false;
  $('run').disabled = false;
  $('cancel').hidden = true;
  $('progress').hidden = true;
}

// The cells of CSV text (the result table: commas, quoted cells).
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
    else cell += c;
  }
  if (cell || row.length) { row.push(cell); rows.push(row); }
  return rows;
}

function stem(name) {
  return name.replace(/\.[^.]*$/, '') || 'table';
}

function showResults(csv) {
  const rows = parseCsv(csv);
  const header = rows[0] || [];
  const table = $('results');
  table.innerHTML = '';
  const head = table.createTHead().insertRow();
  for (const name of header) {
    const th = document.createElement('th');
    th.textContent = name;
    head.appendChild(th);
  }
  const statusColumns = header.map((n, k) => (n === 'status' || n.startsWith('status_') ? k : -1)).filter((k) => k >= 0);
  const body = table.createTBody();
  const data = rows.slice(1);
  for (const cells of data.slice(0, SHOWN_ROWS)) {
    const tr = body.insertRow();
    if (statusColumns.some((k) => !String(cells[k]).startsWith('ok'))) tr.className = 'not-ok';
    cells.forEach((cell, k) => {
      const td = tr.insertCell();
      td.textContent = cell;
      const name = header[k];
      if (name === 'status' || name.startsWith('status_')) td.className = 'status text';
      else if (name === 'warnings' || name.startsWith('warnings_')) td.className = 'warnings';
      else if (Number.isNaN(Number(cell))) td.className = 'text';
    });
  }
  $('shown').textContent = data.length > SHOWN_ROWS
    ? `the first ${SHOWN_ROWS} of ${data.length} rows are shown; the CSV has every row` : '';
  showComparison(header, data);
  if (downloadUrl) URL.revokeObjectURL(downloadUrl);
  downloadUrl = URL.createObjectURL(new Blob([csv], { type: 'text/csv' }));
  const link = $('download');
  link.href = downloadUrl;
  const file = $('file').files[0];
  link.download = `${stem(file ? file.name : 'table')}_${$('calculation').value}.csv`;
  link.hidden = false;
}

// The sheets of a workbook in the Sheet list; the one chosen (the first for a new workbook).
function fillSheets(names) {
  const select = $('sheet');
  const same = select.options.length === names.length && names.every((n, k) => select.options[k].value === n);
  if (!same) {
    select.innerHTML = '';
    for (const n of names) select.appendChild(new Option(n, n));
  }
  $('sheet-row').hidden = false;
  return Math.max(0, select.selectedIndex);
}

// The saturation pressure of every analysis by each model of a table of
// several (columns P_MPa_<model> or P_bar_<model>), one colour per model.
function showComparison(header, data) {
  const columns = header.map((name, k) => [name, k]).filter(([name]) => /^P_(MPa|bar)_/.test(name));
  $('comparison').hidden = columns.length < 2;
  if (columns.length < 2) return;
  const unit = columns[0][0].startsWith('P_MPa') ? 'MPa' : 'bar';
  const series = columns.map(([name, k]) => ({
    label: name.replace(/^P_(MPa|bar)_/, ''), dots: true, r: 2.5,
    points: data.map((cells, i) => [i + 1, cells[k] === '' ? NaN : Number(cells[k])]),
  }));
  figures.comparison = window.kemtravFigures.figure([{
    title: 'Saturation pressure of each analysis by each model', xLabel: 'analysis (row of the table)',
    yLabel: `saturation pressure, ${unit}`, series,
  }], { id: 'comparison-figure', width: 900, height: 420 });
  $('comparison-box').replaceChildren(figures.comparison);
}

function number(id) {
  const text = $(id).value.trim();
  return text === '' ? null : Number(text);
}

async function run() {
  const file = $('file').files[0];
  showError('');
  $('download').hidden = true;
  $('results').innerHTML = '';
  $('shown').textContent = '';
  showSummary([]);
  if (!file) {
    showError('choose a table of analyses first');
    return;
  }
  let table;
  if (/\.(xlsx|xlsm)$/i.test(file.name)) {
    try {
      const book = await window.kemtravWorkbook.readWorkbook(await file.arrayBuffer());
      const chosen = fillSheets(book.sheets);
      table = { cells: await book.read(chosen), sheet: book.sheets[chosen], sheets: book.sheets };
    } catch (e) {
      showError(`${file.name}: ${e.message}`);
      return;
    }
  } else if (/\.xls$/i.test(file.name)) {
    showError(`${file.name}: the old Excel format .xls is not read; save the sheet as .xlsx or CSV`);
    return;
  } else {
    table = { text: await file.text() };
  }
  const temperature = number('temperature');
  const kelvinGiven = $('temperature-unit').value === 'K';
  running = true;
  $('run').disabled = true;
  $('cancel').hidden = false;
  $('progress').hidden = false;
  $('progress').value = 0;
  $('status').textContent = 'reading the table…';
  worker.postMessage({
    type: 'table', ...table, name: file.name, model: $('model').value, calculation: $('calculation').value,
    P_MPa: $('pressure-unit').value === 'MPa' ? number('pressure') : null,
    P_bar: $('pressure-unit').value === 'bar' ? number('pressure') : null,
    xh2o: number('xh2o'), open_fraction: number('open-fraction'),
    isobars: $('isobars').value, isobars_bar: $('isobars-unit').value === 'bar', points: number('points'),
    T_C: kelvinGiven ? null : temperature, T_K: kelvinGiven ? temperature : null,
    fe3: number('fe3'), ignore: $('ignore').value, bar: $('bar').checked, kelvin: $('kelvin').checked,
  });
}

// Cancelling ends the worker at once, whatever it is calculating, and starts a new one.
function cancel() {
  if (!running) return;
  worker.terminate();
  finish();
  $('status').textContent = 'cancelled';
  $('model').disabled = true;
  $('run').disabled = true;
  $('calculate').disabled = true;
  worker = startWorker();
}

const OXIDES = ['SiO2', 'TiO2', 'Al2O3', 'Fe2O3', 'FeO', 'MnO', 'MgO', 'CaO', 'Na2O', 'K2O', 'P2O5'];

function calculate() {
  $('an-error').textContent = '';
  const values = OXIDES.map((o) => Number($(`ox-${o}`).value));
  const h2o = Number($('an-H2O').value), co2 = Number($('an-CO2').value), t = Number($('an-T').value);
  const isobars = $('an-isobars').value.split(',').map((v) => v.trim()).filter((v) => v).map(Number);
  const open = Number($('an-open').value || 0);
  const stateP = $('an-P').value.trim() === '' ? 0 : Number($('an-P').value) * 1e6;
  const fluidX = $('an-x').value.trim() === '' ? -1 : Number($('an-x').value);
  const bad = [...values, h2o, co2, t, open, stateP, fluidX, ...isobars].some((v) => !Number.isFinite(v));
  if (bad) {
    $('an-error').textContent = 'every field needs a number';
    return;
  }
  $('calculate').disabled = true;
  $('an-result').textContent = 'calculating…';
  worker.postMessage({ type: 'analysis', oxides: values, T_K: t + 273.15, h2o, co2,
    isobars_Pa: isobars.map((p) => p * 1e6), open_fraction: open, state_Pa: stateP, fluid_x: fluidX, model: $('model').value === 'all' ? 'kemtrav' : $('model').value });
}

function showAnalysis(r) {
  if (r.error) {
    $('an-result').textContent = '';
    $('an-error').textContent = r.error;
    $('figures').hidden = true;
    return;
  }
  const s = r.saturation;
  const p = s.P === null ? 'none' : `${(s.P / 1e6).toPrecision(5)} MPa`;
  const x = s.x === null ? '' : `, fluid XH2O ${s.x.toPrecision(4)}`;
  $('an-result').dataset.pressurePa = String(s.P);
  $('an-result').dataset.pathSteps = String(r.path.length);
  $('an-result').textContent = `${r.model}: saturation pressure ${p}${x} (${s.status})` +
    (s.warnings.length ? `; ${s.warnings.join('; ')}` : '');
  const lines = [];
  const g = (v, digits = 4) => (v === null ? 'none' : Number(v.toPrecision(digits)));
  if (r.state) {
    const st = r.state;
    lines.push(`saturation state at ${g(st.P / 1e6, 6)} MPa (${st.status}): dissolved H2O ${g(st.h2o * 100)} wt %, ` +
      `CO2 ${g(st.co2 * 1e6)} ppm; fluid XH2O ${g(st.x)}, ${g(st.gas_wt === null ? null : st.gas_wt * 100)} wt %` +
      (st.gas_vol === null ? '' : `, ${g(st.gas_vol * 100)} vol %`) + (st.warnings.length ? `; ${st.warnings.join('; ')}` : ''));
  }
  if (r.dissolved) {
    const d = r.dissolved;
    lines.push(`dissolved at ${g(d.P / 1e6, 6)} MPa with a fluid of XH2O ${g(d.x)} (${d.status}): H2O ${g(d.h2o * 100)} wt %, ` +
      `CO2 ${g(d.co2 * 1e6)} ppm` + (d.warnings.length ? `; ${d.warnings.join('; ')}` : ''));
  }
  $('an-more').dataset.state = JSON.stringify(r.state || null);
  $('an-more').dataset.dissolved = JSON.stringify(r.dissolved || null);
  $('an-more').replaceChildren(...lines.map((text) => Object.assign(document.createElement('div'), { textContent: text, className: 'row' })));
  const { figure } = window.kemtravFigures;
  const isobars = r.isobars.map((b) => ({
    label: `${Number((b.P / 1e6).toPrecision(6))} MPa`,
    points: b.points.map((q) => [q.h2o * 100, q.co2 * 1e6]),
  }));
  const isopleths = r.isopleths.map((c, k) => ({
    label: k === 0 ? `isopleths, XH2O ${r.isopleths.map((i) => i.x).join(' ')}` : '',
    points: [[0, 0], ...c.points.map((q) => [q.h2o * 100, q.co2 * 1e6])], colour: '#999', dotted: true,
  }));
  const path = r.path.map((q) => [q.h2o * 100, q.co2 * 1e6]);
  const sample = [[Number($('an-H2O').value), Number($('an-CO2').value)]];
  figures.diagram = figure([{
    title: `H2O–CO2 of the melt, ${$('an-T').value} °C (${r.model})`, xLabel: 'H2O dissolved, wt %', yLabel: 'CO2 dissolved, ppm',
    series: [...isobars, ...isopleths, { label: 'degassing path', points: path, colour: '#000', dashed: true },
      { label: 'the analysis', points: sample, colour: '#ffbf00', dots: true }],
  }], { id: 'diagram', width: 620, height: 440 });
  const P = (q) => q.P / 1e6;
  const panels = [
    { title: 'H2O in the melt', xLabel: 'H2O dissolved, wt %', yLabel: 'pressure, MPa', yDown: true,
      series: [{ points: r.path.map((q) => [q.h2o * 100, P(q)]) }] },
    { title: 'CO2 in the melt', xLabel: 'CO2 dissolved, ppm', yLabel: 'pressure, MPa', yDown: true,
      series: [{ points: r.path.map((q) => [q.co2 * 1e6, P(q)]), colour: COLOURS_PATH[1] }] },
  ];
  if (r.path.some((q) => q.gas_vol !== null)) {
    panels.push({ title: 'Fluid in the magma', xLabel: 'fluid, vol %', yLabel: 'pressure, MPa', yDown: true,
      series: [{ points: r.path.map((q) => [q.gas_vol === null ? NaN : q.gas_vol * 100, P(q)]), colour: COLOURS_PATH[2] }] });
  } else {
    panels.push({ title: 'Fluid composition', xLabel: 'XH2O of the fluid', yLabel: 'pressure, MPa', yDown: true,
      series: [{ points: r.path.map((q) => [q.x === null ? NaN : q.x, P(q)]), colour: COLOURS_PATH[2] }] });
  }
  figures.path = figure(panels, { id: 'path-figure', width: 340, height: 380 });
  $('diagram-box').replaceChildren(figures.diagram);
  $('path-box').replaceChildren(figures.path);
  $('figures').hidden = false;
}
const COLOURS_PATH = ['#1f77b4', '#d62728', '#2ca02c'];

for (const button of document.querySelectorAll('button.save')) {
  button.addEventListener('click', () => {
    const svg = figures[button.dataset.figure];
    const name = `kemtrav_${button.dataset.figure}.${button.dataset.kind}`;
    if (button.dataset.kind === 'svg') window.kemtravFigures.saveAs(window.kemtravFigures.svgBlob(svg), name);
    else window.kemtravFigures.savePng(svg, name);
  });
}

// The fields each calculation takes.
function showFields() {
  const c = $('calculation').value;
  $('pressure-row').hidden = c === 'satp' || c === 'isobars';
  $('isobars-row').hidden = c !== 'isobars';
  $('fluid-row').hidden = c !== 'fluid';
  $('open-row').hidden = c !== 'path';
  $('pressure-label').textContent = c === 'path'
    ? "Start of every path (else each analysis' saturation pressure)"
    : 'Pressure of every analysis (else the column P_MPa or P_bar)';
}
$('calculation').addEventListener('change', showFields);
showFields();

// A table dropped anywhere on the page is the table chosen.
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dropping');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dropping');
  if (!event.dataTransfer || event.dataTransfer.files.length === 0) return;
  $('file').files = event.dataTransfer.files;
  $('file').dispatchEvent(new Event('change'));
});

// A new file: its sheets, if a workbook, are listed again.
$('file').addEventListener('change', () => {
  $('sheet').innerHTML = '';
  $('sheet-row').hidden = true;
});

worker = startWorker();
$('calculate').addEventListener('click', calculate);
$('run').addEventListener('click', run);
$('cancel').addEventListener('click', cancel);
