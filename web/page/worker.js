// The page's worker: the library's module computes here, so that the page
// stays responsive.  The table arrives as text; the results leave as the
// CSV of the result table.  Rows are calculated a part at a time, each part
// a fraction of a second, with the progress reported after each.
/* global createKemtrav */
'use strict';

let module_ = null;
const ready = createKemtrav().then((m) => {
  module_ = m;
  postMessage({ type: 'ready', models: m.modelNames().split('\n'), version: m.version() });
});

function optional(x) {
  return x === null || x === undefined || x === '' ? NaN : Number(x);
}

function runTable(job) {
  const started = performance.now();
  const text = job.cells ? job.cells.map((row) => row.join('\x1f')).join('\x1e') : job.text;
  const run = new module_.TableRun(job.calculation || 'satp', text, job.name, job.sheet || '',
    (job.sheets || []).join('\x1e'), job.model, optional(job.T_C), optional(job.T_K), optional(job.P_MPa),
    optional(job.P_bar), optional(job.xh2o), optional(job.open_fraction), job.isobars || '', !!job.isobars_bar,
    optional(job.points),
    optional(job.fe3), job.ignore || '', !!job.bar, !!job.kelvin);
  try {
    const error = run.error();
    if (error) {
      postMessage({ type: 'error', message: error });
      return;
    }
    const rows = run.rows();
    let done = 0;
    let part = 16;
    let calculating = 0;
    postMessage({ type: 'progress', done, rows });
    while (done < rows) {
      const stop = Math.min(rows, done + part);
      const t0 = performance.now();
      run.calculate(done, stop);
      if (run.error()) {
        postMessage({ type: 'error', message: run.error() });
        return;
      }
      const spent = performance.now() - t0;
      calculating += spent;
      done = stop;
      postMessage({ type: 'progress', done, rows });
      // Parts of about a tenth of a second.
      if (spent < 50) part *= 2;
      else if (spent > 200 && part > 1) part = Math.ceil(part / 2);
    }
    const csv = run.csv();
    const summary = run.summary();
    const seconds = (performance.now() - started) / 1000;
    postMessage({ type: 'done', csv, summary: summary ? summary.split('\n') : [], rows, seconds,
      calculating_ms_per_row: rows ? calculating / rows : 0 });
  } finally {
    run.delete();
  }
}

onmessage = (event) => {
  ready.then(() => {
    try {
      if (event.data.type === 'table') runTable(event.data);
      if (event.data.type === 'analysis') {
        const a = event.data;
        postMessage({ type: 'analysis', result: JSON.parse(module_.analysis(a.oxides, a.T_K, a.h2o, a.co2,
          a.isobars_Pa.join(','), a.open_fraction, a.model, a.state_Pa, a.fluid_x)) });
      }
    } catch (e) {
      postMessage({ type: 'error', message: String(e && e.message ? e.message : e) });
    }
  });
};
