// Shared helpers of the level pipeline: the emoji vocabulary from CLDR, Turkish casing,
// the answer-row rule of the game, a seeded random source and the arrangement rows.
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

const TOOLS = path.resolve(__dirname, '..');
const ROOT = path.resolve(TOOLS, '..');
const MODULES = path.join(TOOLS, 'node_modules');
const SVG_DIR = path.join(MODULES, '@twemoji', 'svg');

// The 29 letters of the Turkish alphabet, in order.
const ALPHABET = [...'ABCÇDEFGĞHIİJKLMNOÖPRSŞTUÜVYZ'];
const ALPHABET_SET = new Set(ALPHABET);

function turkishUpper(s) {
    return s.replace(/i/g, 'İ').replace(/ı/g, 'I').toLocaleUpperCase('tr');
}

function turkishLower(s) {
    return s.replace(/I/g, 'ı').replace(/İ/g, 'i').toLocaleLowerCase('tr');
}

// Circumflexed vowels are spelt plain on the board; any other foreign letter rules a
// keyword out.
function normalizeKeyword(k) {
    return turkishLower(k).replace(/â/g, 'a').replace(/î/g, 'i').replace(/û/g, 'u').trim();
}

const WORD_RE = /^[a-zçğıöşü]+( [a-zçğıöşü]+)*$/;

// The answer row: three lines of 15 columns; a space breaks the line when the word after
// it would run past column 15. Returns the number of lines, or Infinity when a word is
// wider than a line.
function answerRowLines(answer) {
    const words = answer.split(' ');
    if (words.some((w) => [...w].length > 15)) return Infinity;
    const chars = [...answer];
    let line = 1;
    let col = 1;
    let wordIdx = 0;
    for (let i = 0; i < chars.length; i++) {
        if (chars[i] === ' ') {
            wordIdx++;
            const w = [...words[wordIdx]].length;
            if (col + w > 15) {
                line++;
                col = 1;
                continue;  // the break space stands, unseen, at column 1 of the new line
            }
        }
        col++;
    }
    return line;
}

// The answer as the game's row lays it out: one text per line.
function answerRowText(answer) {
    const words = answer.split(' ');
    const lines = [[]];
    let col = 1;
    for (let i = 0; i < words.length; i++) {
        const w = [...words[i]].length;
        if (i > 0) {
            if (col + w > 15) {
                lines.push([]);
                col = 1 + w;
            } else {
                col += 1 + w;
            }
        } else {
            col += w;
        }
        lines[lines.length - 1].push(words[i]);
    }
    return lines.map((l) => l.join(' '));
}

// Every limit a level answer must keep. Returns a list of faults (empty when it is fine).
function answerFaults(answer) {
    const faults = [];
    const chars = [...answer];
    if (chars.length === 0) faults.push('empty');
    if (chars.length > 40) faults.push('more than 40 characters');
    const letters = chars.filter((c) => c !== ' ');
    if (letters.length > 28) faults.push('more than 28 letters');
    if (letters.some((c) => !ALPHABET_SET.has(c))) faults.push('letter outside the alphabet');
    if (/^ | $|  /.test(answer)) faults.push('stray space');
    if (new Set(letters).size >= ALPHABET.length) faults.push('uses every letter');
    if (answerRowLines(answer) > 3) faults.push('does not fit three lines');
    return faults;
}

// mulberry32: small, fast and the same on every machine.
function makeRandom(seed) {
    let a = seed >>> 0;
    const next = () => {
        a = (a + 0x6d2b79f5) >>> 0;
        let t = a;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
    return {
        next,
        int: (lo, hi) => lo + Math.floor(next() * (hi - lo + 1)),
        shuffle(list) {
            for (let i = list.length - 1; i > 0; i--) {
                const j = Math.floor(next() * (i + 1));
                [list[i], list[j]] = [list[j], list[i]];
            }
            return list;
        },
    };
}

// The game's photo arrangement table: row r, entry i is the record photo shown at
// display position i.
const PHOTO_ORDERS = [
    [1, 2, 3, 4], [1, 2, 4, 3], [1, 4, 2, 3], [1, 4, 2, 3],
    [2, 1, 3, 4], [2, 1, 4, 3], [2, 3, 1, 4], [2, 3, 4, 1],
    [3, 1, 2, 4], [3, 1, 4, 2], [3, 2, 1, 4], [3, 2, 4, 1],
    [4, 1, 2, 3], [4, 1, 3, 2], [4, 2, 1, 3], [4, 2, 3, 1],
];

// The first draw of 1..16 from the game's digest chain seeded with the level id: the
// upper four bits of the first MD5 byte of the id's decimal text, plus 1.
function arrangementRow(levelId) {
    const first = crypto.createHash('md5').update(String(levelId)).digest()[0];
    return (first >> 4) + 1;
}

function displayOrder(levelId) {
    return PHOTO_ORDERS[arrangementRow(levelId) - 1];
}

// ---- Emoji vocabulary -------------------------------------------------------------

function readJson(p) {
    return JSON.parse(fs.readFileSync(p, 'utf8'));
}

let svgNames = null;
function svgFileFor(emoji) {
    if (!svgNames) {
        svgNames = new Set(
            fs.readdirSync(SVG_DIR).filter((f) => f.endsWith('.svg')).map((f) => f.slice(0, -4)));
    }
    const cps = [...emoji].map((c) => c.codePointAt(0).toString(16));
    const full = cps.join('-');
    const bare = cps.filter((c) => c !== 'fe0f').join('-');
    if (svgNames.has(full)) return full;
    if (svgNames.has(bare)) return bare;
    return null;
}

const SKIN_TONE = /[\u{1F3FB}-\u{1F3FF}]/u;
const HAIR_PART = /^[\u{1F9B0}-\u{1F9B3}]\uFE0F?$/u;

// Every emoji that has a Twemoji picture and a Turkish annotation, skin-tone variants
// left out (they would repeat a picture): [{emoji, file, name, keywords}] in a stable order.
function loadEmoji() {
    const base = readJson(path.join(MODULES, 'cldr-annotations-full', 'annotations', 'tr',
                                    'annotations.json')).annotations.annotations;
    const derived = readJson(path.join(MODULES, 'cldr-annotations-derived-full',
                                       'annotationsDerived', 'tr', 'annotations.json'))
                        .annotationsDerived.annotations;
    const merged = new Map();
    for (const table of [base, derived]) {
        for (const [emoji, v] of Object.entries(table)) {
            if (SKIN_TONE.test(emoji)) continue;
            if (HAIR_PART.test(emoji)) continue;  // a bare hair style draws as a loose blob
            const file = svgFileFor(emoji);
            if (!file) continue;
            const key = file;  // the same picture under two spellings is one emoji
            const prev = merged.get(key);
            const keywords = new Set([...(prev ? prev.keywords : []), ...(v.default || [])]);
            const name = (v.tts && v.tts[0]) || (prev && prev.name) || '';
            merged.set(key, {emoji, file, name, keywords: [...keywords]});
        }
    }
    return [...merged.values()].sort((a, b) => (a.file < b.file ? -1 : a.file > b.file ? 1 : 0));
}

function readListFile(p) {
    return fs.readFileSync(p, 'utf8')
        .split('\n')
        .map((l) => l.trim())
        .filter((l) => l && !l.startsWith('#'));
}

module.exports = {
    TOOLS, ROOT, SVG_DIR, ALPHABET, turkishUpper, turkishLower, normalizeKeyword, WORD_RE,
    answerRowLines, answerRowText, answerFaults, makeRandom, PHOTO_ORDERS, arrangementRow, displayOrder,
    loadEmoji, readListFile, readJson,
};
