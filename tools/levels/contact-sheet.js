#!/usr/bin/env node
// A review sheet (PNG) of a range of built-in levels: answer, clue and the four photos in
// the order the game shows them (the level id's arrangement row).
//   node levels/contact-sheet.js FROM TO OUT.png [COLUMNS]
'use strict';

const {execFileSync} = require('child_process');
const fs = require('fs');
const path = require('path');
const L = require('./lib');

//   node levels/contact-sheet.js --review OUT.png [COLUMNS]   the levels a reviewer doubted
const table = L.readJson(path.join(L.ROOT, 'assets', 'levels.json'));
let ids;
let title;
let args = process.argv.slice(2);
// --blind: no answer and no clue, only the answer's letter slots, for guessing from the pictures.
const blind = args[0] === '--blind';
if (blind) args = args.slice(1);
if (args[0] === '--review') {
    ids = L.readListFile(path.join(L.TOOLS, 'out', 'doubts.tsv')).map((l) => Number(l.split('\t')[0]));
    if (!ids.length) {
        console.error('no level is doubted (out/doubts.tsv)');
        process.exit(1);
    }
    title = `Vizbo: ${ids.length} levels a reviewer doubted`;
    args = ['', '', ...args.slice(1)];
} else if (args[0] === '--levels') {
    //   node levels/contact-sheet.js --levels 34,36,42 OUT.png [COLUMNS]   a list of levels
    ids = String(args[1] || '').split(',').map(Number);
    if (!ids.every((id) => Number.isInteger(id) && id >= 1 && id <= table.length)) {
        console.error(`levels ${args[1]}: the table holds 1..${table.length}`);
        process.exit(1);
    }
    title = `Vizbo: levels ${ids.join(', ')}`;
    args = ['', '', ...args.slice(2)];
} else {
    const [from, to] = [Number(args[0] || 1), Number(args[1] || 40)];
    if (!(from >= 1 && to <= table.length && from <= to)) {
        console.error(`levels ${from}..${to}: the table holds 1..${table.length}`);
        process.exit(1);
    }
    ids = Array.from({length: to - from + 1}, (_, k) => from + k);
    title = `Vizbo: levels ${from} to ${to}`;
}
const outFile = path.resolve(args[2] || path.join(L.TOOLS, 'out', `contact-${ids[0]}-${ids[ids.length - 1]}.png`));
const columns = Number(args[3] || 2);
const TOUR_TITLES = ['Bulmaca', 'Sorgu', 'Çizgiler', 'İptal işareti'];

const PHOTO = 112;
const GAP = 10;
const TEXT_W = 250;
const CELL_W = TEXT_W + 4 * (PHOTO + GAP) + 20;
const CELL_H = PHOTO + 46;

const esc = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

function dataUri(name) {
    const file = path.join(L.ROOT, 'assets', 'photos', `${name}@2x.jpg`);
    if (!fs.existsSync(file)) return null;
    return `data:image/jpeg;base64,${fs.readFileSync(file).toString('base64')}`;
}

const count = ids.length;
const rows = Math.ceil(count / columns);
const width = columns * CELL_W + 20;
const height = rows * CELL_H + 60;
const parts = [];
parts.push(`<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}">`);
parts.push(`<rect width="100%" height="100%" fill="#f4f1ea"/>`);
parts.push(`<text x="20" y="36" font-family="DejaVu Sans" font-size="22" font-weight="bold" fill="#333">` +
           `${esc(title)}</text>`);
ids.forEach((id, k) => {
    const x0 = 10 + (k % columns) * CELL_W;
    const y0 = 56 + Math.floor(k / columns) * CELL_H;
    const rec = table[id - 1];
    const row = L.arrangementRow(id);
    const order = L.PHOTO_ORDERS[row - 1];
    parts.push(`<rect x="${x0}" y="${y0}" width="${CELL_W - 10}" height="${CELL_H - 8}" rx="10" fill="#fff" stroke="#ddd"/>`);
    parts.push(`<text x="${x0 + 14}" y="${y0 + 28}" font-family="DejaVu Sans" font-size="14" fill="#888">` +
               `#${id} · row ${row}</text>`);
    // The answer broken where the game's answer row breaks it.
    const answerLines = L.answerRowText(rec[1]).map((l) => (blind ? [...l].map((c) => (c === ' ' ? '  ' : '_')).join(' ') : l));
    const longest = Math.max(...answerLines.map((l) => [...l].length));
    const size = longest > 13 ? 16 : 22;
    answerLines.forEach((line, i) => {
        parts.push(`<text x="${x0 + 14}" y="${y0 + 56 + i * (size + 2)}" font-family="DejaVu Sans" font-size="${size}" font-weight="bold" fill="#222">` +
                   `${esc(line)}</text>`);
    });
    const clueTop = y0 + 70 + answerLines.length * (size + 2);
    // The clue wraps on two lines at most.
    const words = (blind ? '' : rec[7]).split(' ');
    const lines = [''];
    for (const w of words) {
        if ((lines[lines.length - 1] + ' ' + w).trim().length > 30) lines.push(w);
        else lines[lines.length - 1] = (lines[lines.length - 1] + ' ' + w).trim();
    }
    lines.slice(0, 3).forEach((line, i) => {
        parts.push(`<text x="${x0 + 14}" y="${clueTop + i * 17}" font-family="DejaVu Sans" font-size="13" fill="#555">` +
                   `${esc(line)}</text>`);
    });
    order.forEach((p, i) => {
        const px = x0 + TEXT_W + i * (PHOTO + GAP);
        const py = y0 + 8;
        const uri = dataUri(rec[2 + p]);
        if (uri) {
            parts.push(`<image x="${px}" y="${py}" width="${PHOTO}" height="${PHOTO}" href="${uri}"/>`);
        } else {
            parts.push(`<rect x="${px}" y="${py}" width="${PHOTO}" height="${PHOTO}" fill="#f33"/>`);
        }
        const label = id === 1 ? `${i + 1}: ${TOUR_TITLES[i]} (${p})` : `${i + 1} · photo ${p}`;
        parts.push(`<text x="${px + PHOTO / 2}" y="${py + PHOTO + 16}" text-anchor="middle" font-family="DejaVu Sans" font-size="11" fill="#777">` +
                   `${esc(label)}</text>`);
    });
});
parts.push('</svg>');

fs.mkdirSync(path.dirname(outFile), {recursive: true});
const svgFile = outFile.replace(/\.png$/, '') + '.svg';
fs.writeFileSync(svgFile, parts.join('\n'));
execFileSync('rsvg-convert', [svgFile, '-o', outFile]);
fs.unlinkSync(svgFile);
console.log(`contact sheet: ${outFile}`);
