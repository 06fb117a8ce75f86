#!/usr/bin/env node
// The material of the review by eye, outside the repository:
//   node levels/review-kit.js OUTDIR [FROM TO]
// writes OUTDIR/sheets/levels-NNN-MMM.png (12 levels a sheet, numbered, no answers),
// OUTDIR/answers.tsv (the key: level, answer, the four pictures as the game shows them,
// the clue) and, for every range of RANGE levels that has none yet, a verdict file
// tools/levels/review/NNN-MMM.tsv with one unjudged row a level (see REVIEW.md).
// FROM TO renders only the sheets of that range (a reviewer's re-render after a fix).
'use strict';

const {execFileSync} = require('child_process');
const fs = require('fs');
const path = require('path');
const L = require('./lib');

const PER_SHEET = 12;
const RANGE = 120;
const [outDir, fromArg, toArg] = process.argv.slice(2);
if (!outDir) {
    console.error('usage: node levels/review-kit.js OUTDIR [FROM TO]');
    process.exit(1);
}
const table = L.readJson(path.join(L.ROOT, 'assets', 'levels.json'));
const plan = L.readJson(path.join(L.TOOLS, 'out', 'photo-plan.json'));
const from = Number(fromArg || 1);
const to = Number(toArg || table.length);
if (!(from >= 1 && to <= table.length && from <= to)) {
    console.error(`levels ${from}..${to}: the table holds 1..${table.length}`);
    process.exit(1);
}

const pad = (n) => String(n).padStart(3, '0');
// The pictures of a level in the order the game shows them.
const shown = (id) => L.displayOrder(id).map((p) => plan[id - 1].photos[p - 1].emoji);

const sheets = path.join(path.resolve(outDir), 'sheets');
fs.mkdirSync(sheets, {recursive: true});
const sheetStart = Math.floor((from - 1) / PER_SHEET) * PER_SHEET + 1;
for (let a = sheetStart; a <= to; a += PER_SHEET) {
    const b = Math.min(a + PER_SHEET - 1, table.length);
    const ids = Array.from({length: b - a + 1}, (_, k) => a + k).join(',');
    execFileSync('node', [path.join(__dirname, 'contact-sheet.js'), '--blind', '--levels', ids,
                          path.join(sheets, `levels-${pad(a)}-${pad(b)}.png`), '2'], {stdio: 'ignore'});
}

const key = ['# level\tanswer\tpictures (as shown)\tclue'];
table.forEach((r, i) => key.push(`${i + 1}\t${r[1]}\t${shown(i + 1).join(' ')}\t${r[7]}`));
fs.writeFileSync(path.join(path.resolve(outDir), 'answers.tsv'), key.join('\n') + '\n');

// Verdict files: level 1 is the tutorial's and is not reviewed.
const reviewDir = path.join(__dirname, 'review');
fs.mkdirSync(reviewDir, {recursive: true});
const existing = fs.readdirSync(reviewDir).filter((f) => /^\d{3}-\d{3}\.tsv$/.test(f));
let made = 0;
for (let a = 1; a <= table.length; a += RANGE) {
    // A short tail joins the last range.
    let b = Math.min(a + RANGE - 1, table.length);
    if (table.length - b < RANGE / 2) b = table.length;
    const name = `${pad(a)}-${pad(b)}.tsv`;
    if (existing.includes(name)) {
        if (b === table.length) break;
        continue;
    }
    const rows = ['# level\tverdict\tanswer\tpictures\tfix\treason   (see REVIEW.md)'];
    for (let id = Math.max(a, 2); id <= b; id++) rows.push(`${id}\t\t${table[id - 1][1]}\t${shown(id).join(' ')}\t\t`);
    fs.writeFileSync(path.join(reviewDir, name), rows.join('\n') + '\n');
    made++;
    if (b === table.length) break;
}
console.log(`review kit: sheets of levels ${from}-${to} in ${sheets}, key ${path.join(path.resolve(outDir), 'answers.tsv')}` +
            (made ? `, ${made} new verdict files in tools/levels/review/` : ''));
