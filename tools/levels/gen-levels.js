#!/usr/bin/env node
// Builds the 729 built-in levels from the hand-made answer list (answers.txt), the
// pictures that show each answer (the Turkish emoji annotations of CLDR, corrected and
// extended in picture-review.txt) and the verdicts of the review by eye (review/*.tsv):
//   assets/levels.json                 the level table the game ships
//   tools/levels/photo-manifest.tsv    the picture, style and source fingerprint of each photo
//   tools/levels/answer-pictures.tsv   which pictures show each answer (for the table's test)
//   tools/out/photo-plan.json          which picture and background go into each photo
//   tools/out/doubts.tsv               the levels a reviewer doubted
// DUMP_CANDIDATES=1 lists every word four pictures show, for growing answers.txt.
// Everything follows from the pinned packages, the lists beside this file and SEED, so a
// second run writes the same bytes.
'use strict';

const fs = require('fs');
const path = require('path');
const L = require('./lib');

const SEED = 20260417;
const LEVELS = 729;
const REPEAT_GAP = 100;     // levels between two uses of one answer
const EARLY_LEVELS = 50;
const STEM_GAP = 25;

const rand = L.makeRandom(SEED);

// ---- Vocabulary: candidate answer -> {emoji file -> relevance} ----------------------

const emojiList = L.loadEmoji();
const byFile = new Map(emojiList.map((e) => [e.file, e]));
// The stop list holds words (answers never used) and pictures (emoji never shown).
const stopLines = L.readListFile(path.join(__dirname, 'stoplist.txt'));
const stop = new Set(stopLines.map(L.normalizeKeyword).filter((w) => L.WORD_RE.test(w)));

// The Twemoji file of an emoji as the curated lists write it (with or without VS16).
function fileOfEmoji(e, where) {
    const bare = e.replace(/\ufe0f/g, '');
    const found = emojiList.find((x) => x.emoji.replace(/\ufe0f/g, '') === bare);
    if (!found) throw new Error(`${where}: no picture for ${e}`);
    return found.file;
}
const stopPictures = new Set(stopLines.filter((l) => !L.WORD_RE.test(L.normalizeKeyword(l)))
                                 .map((e) => fileOfEmoji(e, 'stoplist.txt')));

const candidates = new Map();  // normalized keyword -> Map(file -> relevance)
const headOf = [];             // [stem, file]: the name's head word without its possessive

// The stems a possessive head word may come from: "topu" -> "top", "köpeği" -> "köpek".
function possessiveStems(word) {
    const out = [];
    const m = /^(.+?)(sı|si|su|sü|ı|i|u|ü)$/.exec(word);
    if (!m) return out;
    const stem = m[1];
    out.push(stem);
    const soft = {b: 'p', c: 'ç', d: 't', ğ: 'k'};
    const last = stem[stem.length - 1];
    if (soft[last]) out.push(stem.slice(0, -1) + soft[last]);
    return out;
}
function carry(word, file, relevance) {
    if (!L.WORD_RE.test(word)) return;
    if (!candidates.has(word)) candidates.set(word, new Map());
    const m = candidates.get(word);
    m.set(file, Math.max(m.get(file) || 0, relevance));
}
for (const e of emojiList) {
    const name = L.normalizeKeyword(e.name);
    // How strongly a picture stands for a word: its whole name; the last word of its name
    // (the head of a Turkish compound: "çalar saat" is a clock, "köpek balığı" is no dog);
    // a whole keyword; another word of its name; a word inside a keyword.
    carry(name, e.file, 4);
    const nameWords = name.split(/[\s:,]+/).filter(Boolean);
    nameWords.forEach((w, i) => carry(w, e.file, i === nameWords.length - 1 ? 3.5 : 2));
    // "futbol topu", "hizmet köpeği": the head carries a compound's possessive ending.
    const head = nameWords[nameWords.length - 1] || '';
    for (const stem of possessiveStems(head)) headOf.push([stem, e.file, head]);
    for (const k of e.keywords.map(L.normalizeKeyword)) {
        carry(k, e.file, 3);
        for (const w of k.split(/[\s:,]+/)) carry(w, e.file, 1);
    }
}

// Only where the head is no word of its own: "topu" is the ball of something, while
// "ayı" (a bear), "kapı" (a door) and "cami" (a mosque) are not forms of "ay", "kap", "cam".
const wholeWords = new Set();
for (const e of emojiList) {
    for (const k of [e.name, ...e.keywords].map(L.normalizeKeyword)) if (!k.includes(' ')) wholeWords.add(k);
}
for (const [stem, file, head] of headOf) {
    if (stem.length >= 3 && !wholeWords.has(head) && candidates.has(stem)) carry(stem, file, 3.5);
}

// Pictures of one thing in several people's versions (a man, a woman and a person
// scientist) count as one family: a level shows at most one of them when it can.
const PERSON = new Set(['1f9d1', '1f468', '1f469', '1f466', '1f467', '200d', 'fe0f', '2640', '2642',
                        '27a1', '1f91d']);
// Look-alike runs of pictures: clock faces, moon phases, keycaps, flags, coloured hearts,
// squares and circles, closed books, sun and cloud.
const LOOKALIKE = [
    ['clock', (c) => c >= 0x1f550 && c <= 0x1f567],
    ['moon', (c) => c >= 0x1f311 && c <= 0x1f31d],
    ['snowman', (c) => c === 0x2603 || c === 0x26c4],
    ['hourglass', (c) => c === 0x231b || c === 0x23f3],
    ['frown', (c) => c === 0x2639 || c === 0x1f641],
    ['smile', (c) => c === 0x263a || c === 0x1f60a],
    ['grin', (c) => c === 0x1f604 || c === 0x1f601 || c === 0x1f603],
    ['keycap', (c) => c === 0x20e3],
    ['flag', (c) => c >= 0x1f1e6 && c <= 0x1f1ff],
    ['heart', (c) => [0x2764, 0x1f499, 0x1f49a, 0x1f49b, 0x1f49c, 0x1f5a4, 0x1f90d, 0x1f90e,
                      0x1f9e1, 0x1fa77, 0x1fa75, 0x1fa76].includes(c)],
    ['square', (c) => c >= 0x1f7e5 && c <= 0x1f7eb],
    ['plain-square', (c) => c === 0x25aa || c === 0x25ab || (c >= 0x25fb && c <= 0x25fe) || c === 0x2b1b || c === 0x2b1c],
    ['circle', (c) => (c >= 0x1f7e0 && c <= 0x1f7e4) || c === 0x1f534 || c === 0x1f535 || c === 0x26ab || c === 0x26aa],
    ['book', (c) => c >= 0x1f4d5 && c <= 0x1f4d9],
    ['suncloud', (c) => c === 0x26c5 || (c >= 0x1f324 && c <= 0x1f326)],
];
function familyOf(file) {
    const cps = file.split('-');
    const first = parseInt(cps[0], 16);
    for (const [name, test] of LOOKALIKE) {
        if (cps.some((c) => test(parseInt(c, 16))) && (name !== 'keycap' || cps.length <= 3)) return name;
        if (test(first)) return name;
    }
    const rest = cps.filter((c) => !PERSON.has(c));
    if (rest.length) return rest.join('-');
    const persons = cps.filter((c) => c !== '200d' && c !== 'fe0f').length;
    return persons >= 2 ? 'group' : file;
}

// ---- Pictures a level may show ---------------------------------------------------------

const SP = require('./source-pictures');
const hashes = SP.loadHashes();
const fluentOf = new Map();
for (const e of emojiList) {
    const f = SP.fluentFileFor(e.emoji);
    if (f && hashes.has(f)) fluentOf.set(e.file, f);
}

// Flags a Turkish adult names at a glance; any other country's or region's flag is a
// guess, so it shows in no level.
const KNOWN_FLAGS = new Set(['TR', 'US', 'GB', 'DE', 'FR', 'IT', 'ES', 'JP', 'CN', 'RU', 'GR', 'AZ', 'BR', 'CA',
                             'NL', 'KR', 'IN', 'EG', 'SA', 'AR', 'PT', 'CH', 'SE', 'NO', 'UA', 'MX', 'AU']);
function unnamed(file) {
    const cps = file.split('-').map((c) => parseInt(c, 16));
    if (cps.some((c) => c >= 0x1f1e6 && c <= 0x1f1ff)) {
        const code = cps.map((c) => String.fromCharCode(c - 0x1f1e6 + 65)).join('');
        return !KNOWN_FLAGS.has(code);
    }
    if (cps.some((c) => c >= 0xe0020 && c <= 0xe007f)) return true;  // England, Scotland, Wales
    return false;
}

// The strength a picture needs to show a word: its whole name, the head of its name or a
// whole keyword. A word inside a longer keyword ("köpek" in "köpek balığı") is not enough.
const SHOWS = 3;
const showable = (f) => !stopPictures.has(f) && !unnamed(f) && fluentOf.has(f);
const strongOf = new Map();  // word -> [{file, rel}]
for (const [word, all] of candidates) {
    if (stop.has(word)) continue;
    const list = [...all].filter(([f, rel]) => rel >= SHOWS && showable(f)).map(([file, rel]) => ({file, rel}));
    if (list.length >= 4) strongOf.set(word, list);
}

if (process.env.DUMP_CANDIDATES) {
    const rows = [...strongOf].sort((a, b) => b[1].length - a[1].length || (a[0] < b[0] ? -1 : 1))
        .map(([w, list]) => `${w}\t${list.length}\t${list.map((c) => byFile.get(c.file).emoji).join(' ')}`);
    fs.mkdirSync(path.join(L.TOOLS, 'out'), {recursive: true});
    fs.writeFileSync(path.join(L.TOOLS, 'out', 'candidates.tsv'), rows.join('\n') + '\n');
    console.log(`candidates: ${rows.length}`);
    process.exit(0);
}

// ---- Answers ---------------------------------------------------------------------

// picture-review.txt corrects the annotations by hand, per answer: "-" pictures that do
// not show the word (never shown with it), "+" pictures that do.
const review = new Map();  // word -> {bad: Set(file), good: Set(file)}
for (const line of L.readListFile(path.join(__dirname, 'picture-review.txt'))) {
    const m = /^([^:]+):\s*(.+)$/.exec(line);
    if (!m) throw new Error(`picture-review.txt: ${line}`);
    const word = L.normalizeKeyword(m[1]);
    // A word may have several lines (one per reason); they add up.
    const entry = review.get(word) || {bad: new Set(), good: new Set()};
    let into = null;
    for (const token of m[2].trim().split(/\s+/)) {
        if (token === '-') into = entry.bad;
        else if (token === '+') into = entry.good;
        else if (!into) throw new Error(`picture-review.txt: ${word}: "-" or "+" first`);
        else into.add(fileOfEmoji(token, `picture-review.txt: ${word}`));
    }
    for (const f of entry.good) {
        if (entry.bad.has(f)) throw new Error(`picture-review.txt: ${word}: ${byFile.get(f).emoji} both ways`);
        if (stopPictures.has(f)) throw new Error(`picture-review.txt: ${word}: ${byFile.get(f).emoji} is stop-listed`);
    }
    review.set(word, entry);
}

// Every picture that shows a word: strong annotations less the review's "-", plus its "+".
function showsOf(word) {
    const entry = review.get(word) || {bad: new Set(), good: new Set()};
    const out = new Map();
    for (const [f, rel] of candidates.get(word) || []) {
        if (rel >= SHOWS && showable(f) && !entry.bad.has(f)) out.set(f, rel);
    }
    for (const f of entry.good) if (showable(f)) out.set(f, Math.max(out.get(f) || 0, SHOWS));
    return [...out].map(([file, rel]) => ({file, rel})).sort((a, b) => b.rel - a.rel || (a.file < b.file ? -1 : 1));
}

const answerWords = L.readListFile(path.join(__dirname, 'answers.txt')).map(L.normalizeKeyword);
const pool = new Map();  // answer (upper case) -> {word, carriers:[{file, rel}]}
const short = [];
for (const word of answerWords) {
    const answer = L.turkishUpper(word);
    if (!L.WORD_RE.test(word) || stop.has(word)) throw new Error(`answers.txt: ${word} cannot be an answer`);
    const faults = L.answerFaults(answer);
    if (faults.length) throw new Error(`answers.txt: ${word}: ${faults.join(', ')}`);
    if (pool.has(answer)) throw new Error(`answers.txt: ${word} twice`);
    const carriers = showsOf(word);
    if (carriers.length < 4) {
        short.push(`${word} (${carriers.length})`);
        continue;
    }
    pool.set(answer, {word, carriers});
}
if (short.length) throw new Error(`answers.txt: too few pictures show ${short.join(', ')}`);

// A set reads as another word when that word, as long as the answer and starting with
// the same letter, is shown by all four pictures too: the slots and the first tile would
// not tell them apart.
const readers = new Map();  // answer -> [Set(file)] of its rivals
for (const answer of pool.keys()) {
    const n = [...answer].length;
    const first = [...answer][0];
    const rivals = [];
    for (const [word] of candidates) {
        const other = L.turkishUpper(word);
        if (other === answer || [...other].length !== n || [...other][0] !== first) continue;
        const shows = new Set(showsOf(word).map((c) => c.file));
        if (shows.size >= 4) rivals.push(shows);
    }
    readers.set(answer, rivals);
}

const early = L.readListFile(path.join(__dirname, 'first-levels.txt')).map((w) => L.turkishUpper(w));
for (const a of early) {
    if (!pool.has(a)) throw new Error(`first-levels.txt: ${a} is not in answers.txt`);
    const letters = [...a].length;
    if (letters < 3 || letters > 6 || a.includes(' ')) throw new Error(`first-levels.txt: ${a} is not short`);
}
if (new Set(early).size !== early.length) throw new Error('first-levels.txt repeats an answer');

// Later answers get harder: longer, several words, fewer pictures.
function difficulty(answer, info) {
    const words = answer.split(' ');
    const letters = [...answer.replace(/ /g, '')].length;
    let d = Math.max(letters, letters <= 2 ? 5 : 0) + 3 * (words.length - 1);
    if (info.carriers.length < 6) d += 1.5;
    return d + rand.next() * 4;
}
const later = [...pool.keys()].filter((a) => !early.includes(a));
const laterScore = new Map(later.map((a) => [a, difficulty(a, pool.get(a))]));
later.sort((a, b) => laterScore.get(a) - laterScore.get(b) || (a < b ? -1 : 1));

// ---- Photo sets ----------------------------------------------------------------------

const pairKey = (a, b) => (a < b ? `${a}|${b}` : `${b}|${a}`);
const nearCache = new Map();
function near(a, b) {
    const key = pairKey(a, b);
    if (!nearCache.has(key)) {
        nearCache.set(key, familyOf(a) === familyOf(b) ||
                           SP.hamming(hashes.get(fluentOf.get(a)), hashes.get(fluentOf.get(b))) <= SP.NEAR);
    }
    return nearCache.get(key);
}
function reads(answer, files) {
    return readers.get(answer).some((shows) => files.every((f) => shows.has(f)));
}

// The faults of a set for an answer given the levels already laid: empty when it may stand.
function setFaults(answer, files, state, slack = 0) {
    const faults = [];
    const info = pool.get(answer);
    if (!info) return [`${answer} is not in answers.txt`];
    if (new Set(files).size !== 4) faults.push('not four different pictures');
    const shared = [];
    const shows = new Set(info.carriers.map((c) => c.file));
    for (const f of files) if (!shows.has(f)) faults.push(`${byFile.get(f).emoji} does not show ${answer}`);
    for (let i = 0; i < 4; i++) {
        for (let j = i + 1; j < 4; j++) {
            if (near(files[i], files[j])) faults.push(`${byFile.get(files[i]).emoji} and ${byFile.get(files[j]).emoji} look alike`);
            const other = state.pairs.get(pairKey(files[i], files[j]));
            if (other) shared.push(`${byFile.get(files[i]).emoji} and ${byFile.get(files[j]).emoji} stand together in level ${other}`);
        }
    }
    if (shared.length > (slack || 0)) faults.push(...shared);
    // Never three pictures in common with one level, whatever the slack.
    const common = new Map();
    for (const f of files) for (const lv of state.levelsOf.get(f) || []) common.set(lv, (common.get(lv) || 0) + 1);
    for (const [lv, c] of common) if (c > 2) faults.push(`${c} pictures in common with level ${lv}`);
    // A repeat shows at least three new pictures (the pair rule above already keeps it so;
    // said again here for the self-check's message).
    for (const prev of state.usesOf.get(answer) || []) {
        if (files.filter((f) => prev.files.includes(f)).length > (slack >= 6 ? 2 : MAX_SHARED_REPEAT)) {
            faults.push(`shares pictures with ${answer} of level ${prev.level}`);
        }
    }
    if (reads(answer, files)) faults.push('reads as another word of that length and first letter');
    return faults;
}

function jitter(answer, file) {
    const h = require('crypto').createHash('md5').update(`${SEED}/${answer}/${file}`).digest();
    return h[0] / 255;
}
function combos(n, k, fn, start = 0, acc = []) {
    if (acc.length === k) return fn(acc);
    for (let i = start; i <= n - (k - acc.length); i++) {
        acc.push(i);
        combos(n, k, fn, i + 1, acc);
        acc.pop();
    }
}

// The best four pictures for one more level of the answer, keeping `keep`; null when
// every choice breaks a rule. Pairs that may not stand together prune the search early.
function pickPhotos(answer, state, keep = [], slack = 0) {
    // Pictures an earlier use of the answer showed come last.
    const used = new Set((state.usesOf.get(answer) || []).flatMap((u) => u.files));
    const okWithKeep = (f) => keep.every((k) => !near(k, f) && (slack || !state.pairs.has(pairKey(k, f))));
    const ranked = pool.get(answer).carriers
        .filter((c) => !keep.includes(c.file) && okWithKeep(c.file))
        .map((c) => ({...c, value: c.rel * 2 - 0.7 * (state.globalUse.get(c.file) || 0) + 0.6 * jitter(answer, c.file) -
                                   (used.has(c.file) ? 4 : 0)}))
        .sort((a, b) => b.value - a.value || (a.file < b.file ? -1 : 1))
        .slice(0, slack ? 12 : 24);
    const n = ranked.length;
    const ok = Array.from({length: n}, (_, i) => Array.from({length: n}, (_, j) =>
        i !== j && !near(ranked[i].file, ranked[j].file)));
    const taken = Array.from({length: n}, (_, i) => Array.from({length: n}, (_, j) =>
        state.pairs.has(pairKey(ranked[i].file, ranked[j].file)) ? 1 : 0));
    const need = 4 - keep.length;
    let best = null;
    const acc = [];
    const walk = (start, value) => {
        if (acc.length === need) {
            const files = [...keep, ...acc.map((i) => ranked[i].file)];
            if (best && value <= best.value + 1e-9) return;
            if (setFaults(answer, files, state, slack).length) return;
            best = {value, files};
            return;
        }
        for (let i = start; i <= n - (need - acc.length); i++) {
            if (!acc.every((j) => ok[j][i])) continue;
            const more = acc.reduce((t, j) => t + taken[j][i], 0);
            if (pairsTaken + more > slack) continue;
            acc.push(i);
            pairsTaken += more;
            walk(i + 1, value + ranked[i].value);
            pairsTaken -= more;
            acc.pop();
        }
    };
    let pairsTaken = 0;
    walk(0, 0);
    return best && best.files;
}

function newState() {
    return {pairs: new Map(), usesOf: new Map(), globalUse: new Map(), levelsOf: new Map(), order: []};
}
function place(state, level, answer, files) {
    state.order.push(level);
    for (let i = 0; i < 4; i++) for (let j = i + 1; j < 4; j++) state.pairs.set(pairKey(files[i], files[j]), level);
    if (!state.usesOf.has(answer)) state.usesOf.set(answer, []);
    state.usesOf.get(answer).push({level, files});
    for (const f of files) state.globalUse.set(f, (state.globalUse.get(f) || 0) + 1);
    for (const f of files) {
        if (!state.levelsOf.has(f)) state.levelsOf.set(f, []);
        state.levelsOf.get(f).push(level);
    }
}

// ---- Review decisions --------------------------------------------------------------------

// review/NNN-MMM.tsv hold the verdicts of the review by eye (see REVIEW.md). A level judged
// fair stays as the reviewer saw it; a changed one stands as its fix makes it; a doubt
// waits for a second reader and changes nothing yet.
const REVIEW_DIR = path.join(__dirname, 'review');
const pins = new Map();  // level -> {answer, files, fill}
const doubts = [];
function emojiFiles(text, where) {
    return text.trim().split(/\s+/).filter(Boolean).map((e) => fileOfEmoji(e, where));
}
if (fs.existsSync(REVIEW_DIR)) {
    for (const name of fs.readdirSync(REVIEW_DIR).filter((f) => /^\d{3}-\d{3}\.tsv$/.test(f)).sort()) {
        const lines = fs.readFileSync(path.join(REVIEW_DIR, name), 'utf8').split('\n');
        lines.forEach((line, k) => {
            if (!line.trim() || line.startsWith('#')) return;
            const where = `review/${name}:${k + 1}`;
            const [lv, verdict, answer, pictures, fix = '', reason = ''] = line.split('\t');
            const level = Number(lv);
            if (!Number.isInteger(level) || level < 2 || level > LEVELS) throw new Error(`${where}: level ${lv}`);
            if (!verdict) return;  // not judged yet
            if (!['fair', 'changed', 'doubt'].includes(verdict)) throw new Error(`${where}: verdict ${verdict}`);
            if (verdict !== 'fair' && !reason.trim()) throw new Error(`${where}: a ${verdict} level needs a reason`);
            if (pins.has(level)) throw new Error(`${where}: level ${level} judged twice`);
            if (verdict === 'doubt') {
                doubts.push(`${level}\t${answer}\t${pictures}\t${reason}`);
                return;
            }
            let a = L.turkishUpper(L.normalizeKeyword(answer));
            let files = emojiFiles(pictures || '', where);
            if (files.length !== 4) throw new Error(`${where}: four pictures`);
            if (verdict === 'changed') {
                if (!fix.trim()) throw new Error(`${where}: a changed level needs a fix`);
                for (const token of fix.trim().split(/\s+(?=answer=|drop=|swap=|pictures=)/)) {
                    const [key, value = ''] = token.split(/=(.*)/s);
                    if (key === 'answer') {
                        a = L.turkishUpper(L.normalizeKeyword(value));
                        files = [];
                    } else if (key === 'pictures') {
                        files = emojiFiles(value, where);
                    } else if (key === 'drop') {
                        const gone = new Set(emojiFiles(value, where));
                        files = files.filter((f) => !gone.has(f));
                    } else if (key === 'swap') {
                        const [from, to] = value.split('>').map((v) => emojiFiles(v, where));
                        if (!from || !to || from.length !== 1 || to.length !== 1) throw new Error(`${where}: swap=OLD>NEW`);
                        files = files.map((f) => (f === from[0] ? to[0] : f));
                    } else {
                        throw new Error(`${where}: unknown fix ${token}`);
                    }
                }
            } else if (fix.trim()) {
                throw new Error(`${where}: a fair level takes no fix`);
            }
            if (!pool.has(a)) throw new Error(`${where}: ${a} is not in answers.txt`);
            if (files.length > 4) throw new Error(`${where}: more than four pictures`);
            // The rows list the pictures as the game shows them; the record holds them in
            // the order the level id's arrangement row undoes.
            if (files.length === 4) {
                const record = new Array(4);
                L.displayOrder(level).forEach((p, i) => { record[p - 1] = files[i]; });
                files = record;
            }
            pins.set(level, {answer: a, files, where, file: name, line: k, row: line});
        });
    }
}

// ---- The sequence --------------------------------------------------------------------

// The tutorial's puzzle: its display positions 1..4 carry the titles "Bulmaca", "Sorgu",
// "Çizgiler" and "İptal işareti", and level id 1 shows record photos 4, 1, 2, 3 there.
// It keeps its flat pictures, set number and backgrounds.
const TUTORIAL = {
    answer: 'ÇAPRAZ',
    byPosition: ['🧩', '❓', '🔀', '❌'],
    set: '7341',
    colours: [['#fdf0ec', '#ebb7a9'], ['#fbfbe6', '#e3e39a'], ['#f0f4fa', '#bccbe0'], ['#e9f7ff', '#a9d8f2']],
};
const tutorialOrder = L.displayOrder(1);
const tutorialRecord = new Array(4);
tutorialOrder.forEach((recordIdx, pos) => { tutorialRecord[recordIdx - 1] = TUTORIAL.byPosition[pos]; });
const tutorialFiles = tutorialRecord.map((e) => fileOfEmoji(e, 'tutorial'));

const MAX_USES = 12;
const MIN_GAP = Number(process.env.MIN_GAP || 40);
const LAST_GAP = 30;
// Too few answers have four pictures of their own for every one of their uses; a repeat
// may show one picture of an earlier use (never two: no two levels share a pair).
const MAX_SHARED_REPEAT = 1;
const stemOf = (answer) => [...answer].slice(0, 3).join('');

// Reviewed levels are laid first, so that everything else is built around them. Those
// whose four pictures the reviewer fixed go first, in level order; those the generator
// completes (after a drop or a new answer) follow, so that a completion never takes a
// pair a later reviewed level holds. Where two reviewed levels clash (a shared pair, a
// picture that does not show the answer, one answer twice within the repeat gap), the
// earlier level keeps its pictures and the later one yields: with RESOLVE=1 the generator
// writes that decision into the later level's row; otherwise it lists every clash.
const RESOLVE = Boolean(process.env.RESOLVE);
const resolutions = new Map();  // level -> {fix: [tokens], reason: [texts]}
function resolve(level, token, reason) {
    if (!resolutions.has(level)) resolutions.set(level, {fix: [], reason: []});
    const r = resolutions.get(level);
    if (!r.fix.includes(token)) r.fix.push(token);
    if (!r.reason.includes(reason)) r.reason.push(reason);
}
function layPins(state, levels) {
    const pinnedAt = new Map();  // answer -> [level]
    const faultsOut = [];
    const byLevel = [...pins.keys()].sort((a, b) => a - b);
    const emoji = (f) => byFile.get(f).emoji;
    const intended = new Map([...pins].map(([l, p]) => [l, p.answer]));
    // Another use of the answer among the reviewed levels within the repeat gap: the
    // earlier one of a clash keeps it.
    const tooClose = (answer, level) => {
        for (const [l, a] of intended) {
            if (l < level && a === answer && level - l < REPEAT_GAP) return l;
        }
        return 0;
    };
    // A fresh answer for a level that must give its own up: unused by any reviewed level
    // within the gap, the fewest reviewed uses first, in the order of difficulty.
    const freshAnswer = (level, keep) => {
        const order = [...later, ...early];
        const uses = (a) => [...intended.values()].filter((x) => x === a).length;
        const far = (a) => [...intended].every(([l, x]) => x !== a || l === level || Math.abs(l - level) >= REPEAT_GAP);
        const choices = order.filter((a) => far(a)).sort((a, b) => uses(a) - uses(b) || order.indexOf(a) - order.indexOf(b));
        for (const a of choices) {
            const files = pickPhotos(a, state, keep);
            if (files) return {answer: a, files};
        }
        return null;
    };
    const lay = (level, answer, files, slack = 0) => {
        place(state, level, answer, files);
        levels[level] = {answer, files, slack};
        if (!pinnedAt.has(answer)) pinnedAt.set(answer, []);
        pinnedAt.get(answer).push(level);
    };
    const partial = new Map();  // level -> {answer, files}
    for (const level of byLevel) {
        const pin = pins.get(level);
        let {answer, files} = pin;
        const close = tooClose(answer, level);
        if (close) {
            if (!RESOLVE) { faultsOut.push(`levels ${close} and ${level} both show ${answer}`); continue; }
            partial.set(level, {answer: null, files: [], close, was: answer});
            intended.delete(level);
            continue;
        }
        if (files.length < 4) { partial.set(level, {answer, files}); continue; }
        const faults = setFaults(answer, files, state);
        if (!faults.length) { lay(level, answer, files); continue; }
        if (!RESOLVE) { faultsOut.push(`${pin.where}: level ${level}: ${faults.join('; ')}`); continue; }
        // Yield the fewest pictures that end the clash: first those that do not show the
        // answer, then, one at a time, the picture in the most clashes.
        const shows = new Set(pool.get(answer).carriers.map((c) => c.file));
        let keep = files.filter((f) => shows.has(f));
        for (const f of files) if (!shows.has(f)) resolve(level, `drop=${emoji(f)}`, `${emoji(f)} does not show ${answer}`);
        for (;;) {
            const blame = new Map();
            const why = new Map();
            for (let i = 0; i < keep.length; i++) {
                for (let j = i + 1; j < keep.length; j++) {
                    const other = state.pairs.get(pairKey(keep[i], keep[j]));
                    const alike = near(keep[i], keep[j]);
                    if (!other && !alike) continue;
                    for (const f of [keep[i], keep[j]]) blame.set(f, (blame.get(f) || 0) + 1);
                    const text = alike ? `${emoji(keep[i])} and ${emoji(keep[j])} look alike`
                                       : `${emoji(keep[i])} and ${emoji(keep[j])} already stand together in level ${other}, which keeps them`;
                    why.set(keep[j], why.get(keep[j]) || text);
                    why.set(keep[i], why.get(keep[i]) || text);
                }
            }
            for (const prev of state.usesOf.get(answer) || []) {
                const common = keep.filter((f) => prev.files.includes(f));
                if (common.length > MAX_SHARED_REPEAT) {
                    for (const f of common) {
                        blame.set(f, (blame.get(f) || 0) + 1);
                        if (!why.has(f)) why.set(f, `${common.map(emoji).join(' ')} already show ${answer} in level ${prev.level}, which keeps them`);
                    }
                }
            }
            if (!blame.size) break;
            // The most blamed picture; on a tie the one shown last.
            const worst = [...keep].reverse().reduce((w, f) => ((blame.get(f) || 0) > (blame.get(w) || 0) ? f : w));
            resolve(level, `drop=${emoji(worst)}`, why.get(worst));
            keep = keep.filter((f) => f !== worst);
        }
        partial.set(level, {answer, files: keep});
    }
    for (const level of byLevel) {
        if (!partial.has(level)) continue;
        const pin = pins.get(level);
        const p = partial.get(level);
        if (p.answer) {
            let files = null;
            let slack = 0;
            for (slack of [0, 1]) {
                files = pickPhotos(p.answer, state, p.files, slack);
                if (files) break;
            }
            if (files) { lay(level, p.answer, files, slack); continue; }
            if (!RESOLVE) { faultsOut.push(`${pin.where}: no pictures left to complete level ${level}`); continue; }
            p.close = 0;
            p.was = p.answer;
        }
        const got = freshAnswer(level, []);
        if (!got) { faultsOut.push(`${pin.where}: no answer left for level ${level}`); continue; }
        resolutions.delete(level);
        resolve(level, `answer=${got.answer}`, p.close
            ? `${p.was} already stands in level ${p.close}, only ${level - p.close} levels before; the earlier level keeps it, so this one takes ${got.answer}`
            : `no four pictures of ${p.was} are left that no other level shows together, so this level takes ${got.answer}`);
        intended.set(level, got.answer);
        lay(level, got.answer, got.files);
    }
    if (faultsOut.length) throw new Error(`${faultsOut.length} reviewed levels break a rule:\n${faultsOut.join('\n')}`);
    return pinnedAt;
}

// Writes the decisions of RESOLVE=1 into the later levels' rows: each becomes a changed
// row whose fix and reason say how it yields.
function writeResolutions() {
    const byFileName = new Map();
    for (const [level, r] of resolutions) {
        const pin = pins.get(level);
        if (!byFileName.has(pin.file)) byFileName.set(pin.file, []);
        byFileName.get(pin.file).push({pin, r});
    }
    for (const [name, list] of byFileName) {
        const where = path.join(REVIEW_DIR, name);
        const lines = fs.readFileSync(where, 'utf8').split('\n');
        for (const {pin, r} of list) {
            const cols = lines[pin.line].split('\t');
            while (cols.length < 6) cols.push('');
            let fix = cols[1] === 'changed' ? cols[4].trim() : '';
            const newAnswer = r.fix.find((t) => t.startsWith('answer='));
            const at = fix.indexOf('pictures=');
            if (newAnswer) {
                // The new answer replaces the row's own: its pictures go with it.
                const before = (at >= 0 ? fix.slice(0, at) : fix).split(/\s+/).filter((t) => t && !t.startsWith('answer='));
                fix = [...before, newAnswer].join(' ');
            } else if (at >= 0) {
                // A fixed list of pictures: the yielded ones leave it.
                const gone = new Set(r.fix.map((t) => fileOfEmoji(t.slice(5), pin.where)));
                const kept = fix.slice(at + 9).trim().split(/\s+/).filter((e) => !gone.has(fileOfEmoji(e, pin.where)));
                fix = `${fix.slice(0, at)}pictures=${kept.join(' ')}`.trim();
            } else {
                fix = `${fix} ${r.fix.join(' ')}`.trim();
            }
            const reason = [cols[5].trim(), ...r.reason].filter(Boolean).join('; ');
            cols[1] = 'changed';
            cols[4] = fix;
            cols[5] = reason;
            lines[pin.line] = cols.join('\t');
        }
        fs.writeFileSync(where, lines.join('\n'));
    }
    console.log(`resolved: ${resolutions.size} reviewed levels yield to earlier ones`);
}

// Lays out all levels; null when it gets stuck.
function buildSequence(push) {
    const state = newState();
    const levels = new Array(LEVELS + 1);  // by level number
    levels[1] = {answer: TUTORIAL.answer, files: tutorialFiles};
    for (let i = 0; i < 4; i++) for (let j = i + 1; j < 4; j++) state.pairs.set(pairKey(tutorialFiles[i], tutorialFiles[j]), 1);
    const pinnedAt = layPins(state, levels);
    const usesCount = (a) => (state.usesOf.get(a) || []).length;
    const farFromUses = (a, pos, gap = REPEAT_GAP) => (state.usesOf.get(a) || []).every((u) => Math.abs(u.level - pos) >= gap);
    const lastUseOf = (a) => Math.max(0, ...(state.usesOf.get(a) || []).map((u) => u.level));
    const maxUses = () => MAX_USES;
    // The first levels teach the game: short single words only, whatever the review took
    // out of the list made for them.
    const fitsPos = (a, pos) => pos > EARLY_LEVELS || (!a.includes(' ') && [...a].length >= 3 && [...a].length <= 6);

    let queue = [...early, ...later].filter((a) => !pinnedAt.has(a));
    const free = [];
    for (let pos = 2; pos <= LEVELS; pos++) if (!levels[pos]) free.push(pos);
    let k = 0;
    for (const pos of free) {
        const slotsLeft = free.length - k++;
        const recent = [];
        for (let p = Math.max(1, pos - STEM_GAP); p < pos; p++) if (levels[p]) recent.push(stemOf(levels[p].answer));
        const eligible = [...pool.keys()]
            .filter((a) => usesCount(a) > 0 && !queue.includes(a) && usesCount(a) < maxUses(a) && farFromUses(a, pos))
            .filter((a) => !recent.includes(stemOf(a)) && fitsPos(a, pos))
            .sort((a, b) => usesCount(a) - usesCount(b) || pool.get(b).carriers.length - pool.get(a).carriers.length ||
                            (a < b ? -1 : 1));
        let takeRepeat;
        if (pos <= EARLY_LEVELS) takeRepeat = false;
        else if (queue.length === 0) takeRepeat = true;
        else if (queue.length >= slotsLeft) takeRepeat = false;
        else takeRepeat = eligible.length > 0 && rand.next() < ((slotsLeft - queue.length) / slotsLeft) * push;
        let placed = null;
        if (takeRepeat) {
            for (const a of eligible) {
                const files = pickPhotos(a, state);
                if (files) { placed = {answer: a, files}; break; }
            }
        }
        if (!placed) {
            for (let i = 0; i < queue.length && !placed; i++) {
                const a = queue[i];
                if (i < 8 && recent.includes(stemOf(a)) && queue.length > 1) continue;
                if (!fitsPos(a, pos)) continue;
                if (!farFromUses(a, pos)) continue;
                const files = pickPhotos(a, state);
                if (files) {
                    placed = {answer: a, files};
                    queue.splice(i, 1);
                }
            }
        }
        if (!placed && !takeRepeat) {
            for (const a of eligible) {
                const files = pickPhotos(a, state);
                if (files) { placed = {answer: a, files}; break; }
            }
        }
        // Too few answers for every level to keep the full repeat gap: the answer whose
        // last use lies furthest back comes again, never closer than MIN_GAP; failing
        // that, a level may share two pictures with one other level, then with two, then
        // with any number of levels (never three with one).
        for (const slack of [0, 1, 2, 6]) {
            if (placed) break;
            const close = [...pool.keys()]
                .filter((a) => (usesCount(a) === 0 ? queue.includes(a) && slack > 0 : usesCount(a) < MAX_USES))
                .filter((a) => farFromUses(a, pos, slack >= 6 ? LAST_GAP : MIN_GAP) && (slack > 0 || !recent.includes(stemOf(a))))
                .filter((a) => fitsPos(a, pos))
                .sort((a, b) => lastUseOf(a) - lastUseOf(b) || usesCount(a) - usesCount(b) || (a < b ? -1 : 1));
            for (const a of close) {
                const files = pickPhotos(a, state, [], slack);
                if (files) {
                    placed = {answer: a, files, slack};
                    if (queue.includes(a)) queue.splice(queue.indexOf(a), 1);
                    break;
                }
            }
        }
        if (!placed) {
            return null;
        }
        place(state, pos, placed.answer, placed.files);
        levels[pos] = placed;
    }
    return {levels: levels.slice(1), state, unused: queue};
}

let built = null;
for (const push of [1.0, 1.2, 1.4, 1.7, 2.0, 2.5, 3.0]) {
    built = buildSequence(push);
    if (built) break;
}
if (!built) throw new Error('no order of the levels keeps every rule');
if (RESOLVE) {
    writeResolutions();
    process.exit(0);
}
const levels = built.levels;
const globalUse = built.state.globalUse;

// ---- Clues ---------------------------------------------------------------------------

// A theme word that most of a level's pictures carry helps without giving the answer.
const THEMES = ['hayvan', 'gıda', 'yiyecek', 'içecek', 'meyve', 'sebze', 'taşıt', 'spor', 'müzik',
                'giyim', 'hava', 'bitki', 'oyun', 'duygu', 'kutlama', 'meslek', 'doğa', 'insan',
                'yüz', 'vücut', 'para', 'uzay', 'iletişim', 'alet', 'bina', 'seyahat', 'eğlence',
                'restoran', 'deniz', 'okyanus', 'saat', 'geometri', 'ofis', 'ev', 'aile'];
const NUMBER_WORDS = ['', 'Bir', 'İki', 'Üç', 'Dört', 'Beş'];

// Only a theme that the answer itself belongs to: an emoji named by the answer carries it
// as a keyword ("kedi" is a "hayvan"), and most of the level's pictures carry it too.
function themeFor(answer, files) {
    const lower = L.turkishLower(answer);
    const named = emojiList.filter((e) => L.normalizeKeyword(e.name) === lower)
                      .flatMap((e) => e.keywords.map(L.normalizeKeyword));
    let best = null;
    for (const t of THEMES) {
        if (!named.includes(t)) continue;
        if (lower.includes(t) || t.includes(lower) || t.slice(0, 4) === lower.slice(0, 4)) continue;
        const count = files.filter((f) => byFile.get(f).keywords.map(L.normalizeKeyword).includes(t)).length;
        if (count >= 2 && (!best || count > best.count)) best = {t, count};
    }
    return best && best.t;
}

function clueFor(answer, files, levelId) {
    const words = answer.split(' ');
    const first = [...answer][0];
    const chars = [...answer];
    const last = chars[chars.length - 1];
    let text;
    if (words.length === 1) {
        const n = chars.length;
        text = n >= 7 ? `${n} harf, ${first} ile başlayıp ${last} ile bitiyor` : `${n} harf, ${first} ile başlıyor`;
    } else {
        const lens = words.map((w) => [...w].length).join(' + ');
        text = `${NUMBER_WORDS[words.length]} kelime (${lens} harf), ${first} ile başlıyor`;
    }
    if (levelId === 1) return text;
    const theme = themeFor(answer, files);
    return theme ? `Konu: ${theme}. ${text}` : text;
}

// ---- Output --------------------------------------------------------------------------

// Photo sets are numbered on their own: four-digit numbers in a seeded order (the
// tutorial keeps its own).
const setNumbers = rand.shuffle(Array.from({length: 9000}, (_, i) => 1000 + i))
    .filter((n) => String(n) !== TUTORIAL.set).slice(0, LEVELS);
setNumbers[0] = Number(TUTORIAL.set);

// Soft backgrounds: four different ones in each level.
const PALETTE = [
    ['#fff6e0', '#f6d98f'], ['#e9f7ff', '#a9d8f2'], ['#eefbe7', '#b5e3a1'], ['#fdeef4', '#f2b3cb'],
    ['#f2eeff', '#c8b9f0'], ['#fff1e8', '#f7bf9a'], ['#e8fbf7', '#9fdfd2'], ['#fbfbe6', '#e3e39a'],
    ['#f0f4fa', '#bccbe0'], ['#fdf0ec', '#ebb7a9'], ['#f5fae9', '#cce0a3'], ['#fbeefb', '#deb0df'],
];

const table = [];
const plan = [];
levels.forEach((l, i) => {
    const id = i + 1;
    const set = String(setNumbers[i]);
    const names = [1, 2, 3, 4].map((k) => `${set}_${k}`);
    const colours = id === 1 ? TUTORIAL.colours : rand.shuffle([...PALETTE.keys()]).slice(0, 4).map((c) => PALETTE[c]);
    // One style a level: the 3D renders, the tutorial's flat pictures.
    const style = id === 1 ? 'twemoji' : '3d';
    table.push([4, l.answer, '', ...names, clueFor(l.answer, l.files, id)]);
    plan.push({id, answer: l.answer, style, photos: l.files.map((f, k) => ({
        name: names[k], file: f, emoji: byFile.get(f).emoji, colours: colours[k],
        source: style === '3d' ? fluentOf.get(f) : f}))});
});

// Self-check before anything is written: every rule again, over the finished table.
const counts = new Map();
const check = newState();
const closeRepeats = [];  // gaps of repeats that came back sooner than REPEAT_GAP
table.forEach((r, i) => {
    const faults = L.answerFaults(r[1]);
    if (faults.length) throw new Error(`level ${i + 1}: ${faults.join(', ')}`);
    counts.set(r[1], (counts.get(r[1]) || 0) + 1);
});
// In the order the levels were laid (the reviewed ones first), so that a level given
// slack is judged against the levels laid before it, as when it was made.
for (const id of [1, ...built.state.order]) {
    const l = levels[id - 1];
    if (id > 1) {
        const faults = setFaults(l.answer, l.files, check, l.slack || 0);
        if (faults.length) throw new Error(`level ${id}: ${faults.join('; ')}`);
        for (const u of check.usesOf.get(l.answer) || []) {
            const gap = Math.abs(id - u.level);
            if (gap < LAST_GAP) throw new Error(`levels ${u.level} and ${id} both show ${l.answer}`);
            if (gap < REPEAT_GAP) closeRepeats.push(gap);
        }
    }
    place(check, id, l.answer, l.files);
}
if (check.order.length !== LEVELS) throw new Error('the self-check missed a level');

const out = '[\n' + table.map((r) => JSON.stringify(r)).join(',\n') + '\n]\n';
fs.writeFileSync(path.join(L.ROOT, 'assets', 'levels.json'), out);
fs.mkdirSync(path.join(L.TOOLS, 'out'), {recursive: true});
fs.writeFileSync(path.join(L.TOOLS, 'out', 'photo-plan.json'), JSON.stringify(plan, null, 1) + '\n');
fs.writeFileSync(path.join(L.TOOLS, 'out', 'doubts.tsv'),
                 ['# level\tanswer\tpictures\treason', ...doubts].join('\n') + '\n');
// Which picture each photo shows and the fingerprint of its source picture, for review
// and for the tests of the committed table.
const manifest = ['# photo\tpicture\tstyle\tfingerprint\temoji'];
for (const l of plan) {
    for (const p of l.photos) {
        const print = l.style === '3d' ? hashes.get(p.source) : '-';
        manifest.push(`${p.name}\t${p.file}\t${l.style}\t${print}\t${p.emoji}`);
    }
}
fs.writeFileSync(path.join(__dirname, 'photo-manifest.tsv'), manifest.join('\n') + '\n');
// What a test of the table needs to know of the rules: which pictures show each answer
// and which words of the same length and first letter each picture would read as.
const shows = ['# answer\tpictures that show it'];
for (const [a, info] of [...pool].sort((x, y) => (x[0] < y[0] ? -1 : 1))) {
    shows.push(`${a}\t${info.carriers.map((c) => c.file).join(' ')}`);
}
fs.writeFileSync(path.join(__dirname, 'answer-pictures.tsv'), shows.join('\n') + '\n');

const repeated = [...counts.values()].filter((c) => c > 1).length;
const sharing = levels.filter((l) => l.slack).length;
console.log(`rules that gave way: ${closeRepeats.length} repeats sooner than ${REPEAT_GAP} levels ` +
            `(the closest ${Math.min(...closeRepeats)}), ${sharing} levels share two pictures with another level`);
console.log(`levels: ${table.length}, distinct answers: ${counts.size}, repeated: ${repeated}, ` +
            `most uses: ${Math.max(...counts.values())}, emoji used: ${globalUse.size}, pinned by the review: ${pins.size}, ` +
            `doubts: ${doubts.length}, answers left unused: ${built.unused.length}`);
if (built.unused.length) console.log(`unused: ${built.unused.join(', ')}`);
