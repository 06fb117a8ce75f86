#!/usr/bin/env node
// Renders the level photos of tools/out/photo-plan.json into assets/photos/:
// "NNNN_k.jpg" (96 x 96) and "NNNN_k@2x.jpg" (192 x 192), the picture large and centred on
// a soft radial background. A level's pictures are the Fluent Emoji 3D renders (WebP) or,
// for the tutorial, the flat Twemoji (SVG, through rsvg-convert); each is scaled once per
// size and reused, and ImageMagick composes the photos.
'use strict';

const {execFile} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const L = require('./lib');
const SP = require('./source-pictures');

const SIZES = [
    {photo: 96, emoji: 70, shadow: '60x2+0+2', suffix: ''},
    {photo: 192, emoji: 140, shadow: '60x4+0+4', suffix: '@2x'},
];
const QUALITY = '88';

const plan = L.readJson(path.join(L.TOOLS, 'out', 'photo-plan.json'));
const cache = path.join(L.TOOLS, 'out', 'emoji');
const photos = path.join(L.ROOT, 'assets', 'photos');
fs.mkdirSync(cache, {recursive: true});
fs.mkdirSync(photos, {recursive: true});

function run(cmd, args) {
    return new Promise((resolve, reject) => {
        execFile(cmd, args, {maxBuffer: 1 << 20}, (err, stdout, stderr) => {
            if (err) reject(new Error(`${cmd} ${args.join(' ')}: ${stderr || err.message}`));
            else resolve();
        });
    });
}

async function pool(jobs, width) {
    let next = 0;
    const worker = async () => {
        while (next < jobs.length) {
            const job = jobs[next++];
            await job();
        }
    };
    await Promise.all(Array.from({length: width}, worker));
}

const emojiPng = (style, file, size) => path.join(cache, `${style}_${file}_${size.emoji}.png`);

async function renderEmoji(style, file, size) {
    const flat = path.join(cache, `${style}_${file}_${size.emoji}_flat.png`);
    if (style === '3d') {
        await run(SP.CONVERT, [path.join(SP.FLUENT_DIR, `${file}.webp`), '-filter', 'Lanczos', '-resize',
                               `${size.emoji}x${size.emoji}`, '-strip', '-define', 'png:exclude-chunks=date,time', flat]);
    } else {
        await run('rsvg-convert', ['-w', String(size.emoji), '-h', String(size.emoji),
                                   path.join(L.SVG_DIR, `${file}.svg`), '-o', flat]);
    }
    // A faint warm shadow lifts the picture off the background; no dates in the file.
    await run(SP.CONVERT, [flat, '(', '+clone', '-background', 'rgba(60,40,20,0.55)', '-shadow',
                          size.shadow, ')', '+swap', '-background', 'none', '-layers', 'merge',
                          '+repage', '-strip', '-define', 'png:exclude-chunks=date,time',
                          emojiPng(style, file, size)]);
    fs.unlinkSync(flat);
}

async function renderPhoto(style, photo) {
    const [inner, outer] = photo.colours;
    const args = [];
    SIZES.forEach((size, i) => {
        const out = path.join(photos, `${photo.name}${size.suffix}.jpg`);
        const part = ['-size', `${size.photo}x${size.photo}`, `radial-gradient:${inner}-${outer}`,
                      emojiPng(style, photo.source, size), '-gravity', 'center', '-composite', '-strip',
                      '-quality', QUALITY, '-sampling-factor', '4:2:0'];
        if (i < SIZES.length - 1) args.push('(', ...part, '-write', out, '+delete', ')');
        else args.push(...part, out);
    });
    await run(SP.CONVERT, args);
}

async function main() {
    const width = Math.max(1, os.cpus().length);
    const files = [...new Set(plan.flatMap((l) => l.photos.map((p) => `${l.style} ${p.source}`)))].sort();
    await pool(files.flatMap((f) => SIZES.map((s) => () => renderEmoji(...f.split(' '), s))), width);

    const wanted = new Set();
    const all = plan.flatMap((l) => l.photos.map((p) => ({style: l.style, p})));
    for (const {p} of all) for (const s of SIZES) wanted.add(`${p.name}${s.suffix}.jpg`);
    for (const f of fs.readdirSync(photos)) {
        if (f.endsWith('.jpg') && !wanted.has(f)) fs.unlinkSync(path.join(photos, f));
    }
    await pool(all.map(({style, p}) => () => renderPhoto(style, p)), width);

    let bytes = 0;
    for (const f of wanted) bytes += fs.statSync(path.join(photos, f)).size;
    console.log(`photos: ${wanted.size} files from ${files.length} pictures, ${(bytes / 1048576).toFixed(1)} MB`);
}

main().catch((e) => {
    console.error(e.message);
    process.exit(1);
});
