// The page's figures, drawn as SVG by hand: axes with round ticks, lines and
// points, a legend; saved as SVG or PNG.  They draw the numbers the worker
// sends; nothing here computes a model.
'use strict';

const SVG_NS = 'http://www.w3.org/2000/svg';
const COLOURS = ['#1f77b4', '#d62728', '#2ca02c', '#9467bd', '#ff7f0e', '#8c564b', '#e377c2', '#17becf'];

// Round tick values covering lo..hi.
function ticks(lo, hi, count = 5) {
  if (!(hi > lo)) { hi = lo + 1; }
  const raw = (hi - lo) / count;
  const power = 10 ** Math.floor(Math.log10(raw));
  const step = [1, 2, 2.5, 5, 10].map((m) => m * power).find((s) => s >= raw);
  const out = [];
  const first = Math.floor(lo / step + 1e-9), last = Math.ceil(hi / step - 1e-9);
  for (let k = first; k <= last; k++) out.push(Number((k * step).toPrecision(12)));
  return out;
}

function el(name, attrs = {}, text) {
  const e = document.createElementNS(SVG_NS, name);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, String(v));
  if (text !== undefined) e.textContent = text;
  return e;
}

// A panel: series [{label, points: [[x, y]], colour, dots}], axes from 0 (or
// the data) to a round number above the data.
function panel(svg, box, { series, xLabel, yLabel, title, yDown = false }) {
  const finite = (p) => Number.isFinite(p[0]) && Number.isFinite(p[1]);
  const all = series.flatMap((s) => s.points.filter(finite));
  const xs = all.map((p) => p[0]), ys = all.map((p) => p[1]);
  const xt = ticks(Math.min(0, ...xs), Math.max(...xs, 1e-12));
  const yt = ticks(Math.min(0, ...ys), Math.max(...ys, 1e-12));
  const [x0, x1, y0, y1] = [xt[0], xt[xt.length - 1], yt[0], yt[yt.length - 1]];
  const left = box.x + 58, right = box.x + box.w - 12, top = box.y + 28, bottom = box.y + box.h - 42;
  const X = (v) => left + (v - x0) / (x1 - x0) * (right - left);
  const Y = (v) => (yDown ? top + (v - y0) / (y1 - y0) * (bottom - top) : bottom - (v - y0) / (y1 - y0) * (bottom - top));
  const g = el('g', { class: 'panel' });
  g.appendChild(el('text', { x: (left + right) / 2, y: box.y + 16, 'text-anchor': 'middle', 'font-size': 13, 'font-weight': 'bold' }, title));
  g.appendChild(el('rect', { x: left, y: top, width: right - left, height: bottom - top, fill: 'none', stroke: '#333' }));
  for (const v of xt) {
    g.appendChild(el('line', { x1: X(v), x2: X(v), y1: bottom, y2: bottom + 4, stroke: '#333' }));
    g.appendChild(el('text', { x: X(v), y: bottom + 16, 'text-anchor': 'middle', 'font-size': 11 }, String(v)));
  }
  for (const v of yt) {
    g.appendChild(el('line', { x1: left - 4, x2: left, y1: Y(v), y2: Y(v), stroke: '#333' }));
    g.appendChild(el('text', { x: left - 6, y: Y(v) + 4, 'text-anchor': 'end', 'font-size': 11 }, String(v)));
  }
  g.appendChild(el('text', { x: (left + right) / 2, y: bottom + 34, 'text-anchor': 'middle', 'font-size': 12 }, xLabel));
  g.appendChild(el('text', { x: box.x + 14, y: (top + bottom) / 2, 'text-anchor': 'middle', 'font-size': 12,
    transform: `rotate(-90 ${box.x + 14} ${(top + bottom) / 2})` }, yLabel));
  let labelled = 0;
  // The legend inside the panel's upper right, as wide as its longest label.
  const legendX = right - 30 - 6.2 * Math.max(0, ...series.map((s) => (s.label || '').length));
  series.forEach((s, k) => {
    const colour = s.colour || COLOURS[k % COLOURS.length];
    const pts = s.points.filter(finite);
    if (s.dots) {
      for (const p of pts) {
        g.appendChild(el('circle', { cx: X(p[0]), cy: Y(p[1]), r: s.r || 5, fill: colour, stroke: s.r ? 'none' : '#000', class: 'point' }));
      }
    } else if (pts.length > 1) {
      g.appendChild(el('polyline', { points: pts.map((p) => `${X(p[0]).toFixed(2)},${Y(p[1]).toFixed(2)}`).join(' '),
        fill: 'none', stroke: colour, 'stroke-width': s.dotted ? 1.2 : 1.8,
        'stroke-dasharray': s.dashed ? '6 4' : s.dotted ? '2 3' : 'none', class: s.dotted ? 'curve isopleth' : 'curve' }));
    }
    if (s.label) {
      const ly = top + 14 + 16 * labelled++;
      g.appendChild(el('line', { x1: legendX, x2: legendX + 18, y1: ly - 4, y2: ly - 4, stroke: colour, 'stroke-width': s.dots ? 8 : 2 }));
      g.appendChild(el('text', { x: legendX + 24, y: ly, 'font-size': 11, class: 'legend' }, s.label));
    }
  });
  svg.appendChild(g);
}

// A figure of panels side by side.
function figure(panels, { width = 520, height = 380, id } = {}) {
  const svg = el('svg', { xmlns: SVG_NS, width: width * panels.length, height, viewBox: `0 0 ${width * panels.length} ${height}`, id });
  svg.appendChild(el('rect', { x: 0, y: 0, width: width * panels.length, height, fill: '#fff' }));
  panels.forEach((p, k) => panel(svg, { x: k * width, y: 0, w: width, h: height }, p));
  return svg;
}

function saveAs(blob, name) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

function svgBlob(svg) {
  return new Blob([new XMLSerializer().serializeToString(svg)], { type: 'image/svg+xml' });
}

// The SVG drawn at twice its size into a canvas, saved as PNG.
function savePng(svg, name) {
  const image = new Image();
  const url = URL.createObjectURL(svgBlob(svg));
  image.onload = () => {
    const canvas = document.createElement('canvas');
    canvas.width = 2 * Number(svg.getAttribute('width'));
    canvas.height = 2 * Number(svg.getAttribute('height'));
    const c = canvas.getContext('2d');
    c.scale(2, 2);
    c.drawImage(image, 0, 0);
    URL.revokeObjectURL(url);
    canvas.toBlob((blob) => saveAs(blob, name), 'image/png');
  };
  image.src = url;
}

window.kemtravFigures = { figure, saveAs, svgBlob, savePng, ticks };
