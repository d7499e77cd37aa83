// The sheets of an Excel workbook (.xlsx, .xlsm) as rows of cell texts, read
// with what the browser has: the workbook is a zip archive of XML files,
// unpacked with DecompressionStream and read with DOMParser.  A number is
// its text as the workbook stores it (the shortest that reads back, or 17
// digits), a string its text; the page's table layer reads the cells as it
// reads a CSV file's fields.
'use strict';

async function unzip(buffer) {
  const bytes = new Uint8Array(buffer);
  const view = new DataView(buffer);
  let end = -1;
  for (let i = bytes.length - 22; i >= Math.max(0, bytes.length - 65558); i--) {
    if (view.getUint32(i, true) === 0x06054b50) { end = i; break; }
  }
  if (end < 0) throw new Error('not a workbook (no zip directory)');
  const count = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  const files = new Map();
  const decoder = new TextDecoder();
  for (let k = 0; k < count; k++) {
    if (view.getUint32(at, true) !== 0x02014b50) throw new Error('not a workbook (bad zip directory)');
    const method = view.getUint16(at + 10, true);
    const size = view.getUint32(at + 20, true);
    const nameLength = view.getUint16(at + 28, true), extra = view.getUint16(at + 30, true), comment = view.getUint16(at + 32, true);
    const local = view.getUint32(at + 42, true);
    const name = decoder.decode(bytes.subarray(at + 46, at + 46 + nameLength));
    files.set(name, { method, size, local });
    at += 46 + nameLength + extra + comment;
  }
  return async (name) => {
    const f = files.get(name);
    if (!f) return null;
    const start = f.local + 30 + view.getUint16(f.local + 26, true) + view.getUint16(f.local + 28, true);
    const data = bytes.subarray(start, start + f.size);
    if (f.method === 0) return decoder.decode(data);
    if (f.method !== 8) throw new Error(`${name}: compression ${f.method} is not read`);
    const stream = new Blob([data]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
    return new Response(stream).text();
  };
}

const xml = (text) => new DOMParser().parseFromString(text, 'application/xml');
const byTag = (node, tag) => Array.from(node.getElementsByTagNameNS('*', tag));

// The text of a string item: its runs, without phonetic readings.
function itemText(si) {
  return byTag(si, 't').filter((t) => !t.closest || !t.closest('rPh')).map((t) => t.textContent).join('');
}

function columnIndex(ref) {
  let n = 0;
  for (const c of ref.replace(/\d+$/, '')) n = n * 26 + (c.charCodeAt(0) - 64);
  return n - 1;
}

// {sheets: names, read(sheet): rows of cell texts ('' for an empty cell)}.
async function readWorkbook(buffer) {
  const file = await unzip(buffer);
  const book = await file('xl/workbook.xml');
  if (!book) throw new Error('not a workbook (no xl/workbook.xml)');
  const rels = xml((await file('xl/_rels/workbook.xml.rels')) || '<Relationships/>');
  const targets = new Map(byTag(rels, 'Relationship').map((r) => [r.getAttribute('Id'), r.getAttribute('Target')]));
  const sheets = byTag(xml(book), 'sheet').map((s) => {
    const id = s.getAttribute('r:id') || s.getAttributeNS('http://schemas.openxmlformats.org/officeDocument/2006/relationships', 'id');
    const target = targets.get(id) || '';
    return { name: s.getAttribute('name'), path: target.startsWith('/') ? target.slice(1) : `xl/${target.replace(/^\.\//, '')}` };
  });
  const sharedText = await file('xl/sharedStrings.xml');
  const shared = sharedText ? byTag(xml(sharedText), 'si').map(itemText) : [];
  return {
    sheets: sheets.map((s) => s.name),
    async read(index) {
      const text = await file(sheets[index].path);
      if (text === null) throw new Error(`no sheet ${sheets[index].name}`);
      const rows = [];
      for (const row of byTag(xml(text), 'row')) {
        const r = Number(row.getAttribute('r')) - 1;
        const cells = [];
        let next = 0;
        for (const c of byTag(row, 'c')) {
          const ref = c.getAttribute('r');
          const k = ref ? columnIndex(ref) : next;
          next = k + 1;
          const type = c.getAttribute('t');
          const v = byTag(c, 'v')[0];
          let value = '';
          if (type === 's') value = v ? shared[Number(v.textContent)] ?? '' : '';
          else if (type === 'inlineStr') value = byTag(c, 'is').map(itemText).join('');
          else if (type === 'b') value = v ? (v.textContent === '1' ? 'True' : 'False') : '';
          else value = v ? v.textContent : '';
          cells[k] = value;
        }
        rows[Number.isFinite(r) ? r : rows.length] = Array.from(cells, (x) => x ?? '');
      }
      return Array.from(rows, (x) => x ?? []);
    },
  };
}

window.kemtravWorkbook = { readWorkbook };
