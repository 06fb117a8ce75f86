// The source pictures a level photo is made from: the Fluent Emoji 3D render of an emoji
// (256 px WebP) where the set has one, the Twemoji SVG otherwise, and a small fingerprint
// of each for finding near-identical pictures (a man and a woman scientist drawn alike).
'use strict';

const {execFile} = require('child_process');
const fs = require('fs');
const path = require('path');
const L = require('./lib');

const FLUENT_DIR = path.join(L.TOOLS, 'node_modules', '@lobehub', 'fluent-emoji-3d', 'assets');
const FLUENT_VERSION = L.readJson(path.join(FLUENT_DIR, '..', 'package.json')).version;

let fluentNames = null;
// The 3D file of a Twemoji file name, or null: the 3D set keeps VS16 where Twemoji drops it.
function fluentFileFor(emoji) {
    if (!fluentNames) {
        fluentNames = new Set(fs.readdirSync(FLUENT_DIR).filter((f) => f.endsWith('.webp')).map((f) => f.slice(0, -5)));
    }
    const cps = [...emoji].map((c) => c.codePointAt(0).toString(16).padStart(4, '0'));
    const full = cps.join('-');
    const bare = cps.filter((c) => c !== 'fe0f').join('-');
    if (fluentNames.has(full)) return full;
    if (fluentNames.has(bare)) return bare;
    // Single code points written without their VS16.
    if (fluentNames.has(`${bare}-fe0f`)) return `${bare}-fe0f`;
    return null;
}

function run(cmd, args) {
    return new Promise((resolve, reject) => {
        execFile(cmd, args, {maxBuffer: 64 << 20, encoding: 'buffer'}, (err, stdout, stderr) => {
            if (err) reject(new Error(`${cmd}: ${stderr || err.message}`));
            else resolve(stdout);
        });
    });
}

// ImageMagick's convert; /usr/local/bin may hold a stand-in of another tool by that name.
const CONVERT = fs.existsSync('/usr/bin/convert') ? '/usr/bin/convert' : 'convert';

// A 64-bit difference hash over the picture on white, as 16 hex digits: each bit says
// whether a pixel of a 9 x 8 grey thumbnail is brighter than its right neighbour.
function dhash(bytes, at) {
    let hex = '';
    for (let y = 0; y < 8; y++) {
        let v = 0;
        for (let x = 0; x < 8; x++) v = (v << 1) | (bytes[at + y * 9 + x] > bytes[at + y * 9 + x + 1] ? 1 : 0);
        hex += (v >>> 0).toString(16).padStart(2, '0');
    }
    return hex;
}

function hamming(a, b) {
    let d = 0;
    for (let i = 0; i < a.length; i += 2) {
        let x = parseInt(a.slice(i, i + 2), 16) ^ parseInt(b.slice(i, i + 2), 16);
        while (x) { d += x & 1; x >>= 1; }
    }
    return d;
}
// Pictures this close or closer count as the same picture in a level.
const NEAR = 6;

// {fluent file -> hash} for every 3D picture, cached under out/ per package version.
async function fluentHashes() {
    const cacheFile = path.join(L.TOOLS, 'out', 'source-hashes.tsv');
    const head = `# fluent-emoji-3d ${FLUENT_VERSION}`;
    if (fs.existsSync(cacheFile)) {
        const lines = fs.readFileSync(cacheFile, 'utf8').split('\n');
        if (lines[0] === head) {
            return new Map(lines.slice(1).filter(Boolean).map((l) => l.split('\t')));
        }
    }
    const names = fs.readdirSync(FLUENT_DIR).filter((f) => f.endsWith('.webp')).map((f) => f.slice(0, -5)).sort();
    const out = new Map();
    const batches = [];
    for (let i = 0; i < names.length; i += 100) batches.push(names.slice(i, i + 100));
    let next = 0;
    const worker = async () => {
        while (next < batches.length) {
            const batch = batches[next++];
            const args = [];
            for (const n of batch) {
                args.push('(', path.join(FLUENT_DIR, `${n}.webp`), '-background', 'white', '-alpha', 'remove',
                          '-resize', '9x8!', '-colorspace', 'gray', ')');
            }
            const raw = await run(CONVERT, [...args, '-depth', '8', 'gray:-']);
            if (raw.length !== batch.length * 72) throw new Error('fingerprints: unexpected output size');
            batch.forEach((n, k) => out.set(n, dhash(raw, k * 72)));
        }
    };
    await Promise.all(Array.from({length: 8}, worker));
    fs.mkdirSync(path.dirname(cacheFile), {recursive: true});
    fs.writeFileSync(cacheFile, [head, ...names.map((n) => `${n}\t${out.get(n)}`)].join('\n') + '\n');
    return out;
}

module.exports = {FLUENT_DIR, fluentFileFor, fluentHashes, hamming, NEAR, CONVERT};

// The fingerprints as the last run of this file wrote them (build.sh runs it first).
function loadHashes() {
    const cacheFile = path.join(L.TOOLS, 'out', 'source-hashes.tsv');
    const lines = fs.readFileSync(cacheFile, 'utf8').split('\n');
    if (lines[0] !== `# fluent-emoji-3d ${FLUENT_VERSION}`) throw new Error(`${cacheFile} is stale: run source-pictures.js`);
    return new Map(lines.slice(1).filter(Boolean).map((l) => l.split('\t')));
}
module.exports.loadHashes = loadHashes;

if (require.main === module) {
    fluentHashes().then((m) => console.log(`source pictures: ${m.size} fingerprints`)).catch((e) => {
        console.error(e.message);
        process.exit(1);
    });
}
