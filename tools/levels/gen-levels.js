#!/usr/bin/env node
// Builds the 729 built-in levels from the Turkish emoji annotations of CLDR:
//   assets/levels.json                 the level table the game ships
//   tools/out/photo-plan.json          which emoji and background go into each photo
// DUMP=kedi,top lists the pictures that carry those answers, for picking photos by hand.
// Everything follows from the pinned packages, the curated lists beside this file
// and SEED, so a second run writes the same bytes.
'use strict';

const fs = require('fs');
const path = require('path');
const L = require('./lib');

const SEED = 20260417;
const LEVELS = 729;
const REPEAT_GAP = 100;     // levels between two uses of one answer
const MAX_SHARED = 2;       // pictures two levels with one answer may have in common
const MAX_USES = 3;
const EARLY_LEVELS = 50;
const STEM_GAP = 25;
const STRONG = 2;          // relevance of a name word or a whole keyword
const MAX_LOOSE = Number(process.env.MAX_LOOSE || 2);  // pictures of a level linked more loosely        // levels between new answers that start alike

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

// ---- Answers ---------------------------------------------------------------------

const pool = new Map();  // answer (upper case) -> {word, carriers:[{file, rel}]}
const rejected = [];
for (const [word, all] of candidates) {
    // A picture carries a word through its name or a whole keyword, or more loosely when
    // the word stands inside a longer keyword; a level shows at most one loose picture.
    const carriers = all;
    const strong = [...all.values()].filter((rel) => rel >= STRONG).length;
    if (carriers.size < 4 || strong < 4 - MAX_LOOSE || stop.has(word)) continue;
    const answer = L.turkishUpper(word);
    const faults = L.answerFaults(answer);
    if (faults.length) {
        rejected.push(`${answer}: ${faults.join(', ')}`);
        continue;
    }
    const list = [...carriers].map(([file, rel]) => ({file, rel}));
    list.sort((a, b) => b.rel - a.rel || (a.file < b.file ? -1 : 1));
    pool.set(answer, {word, carriers: list});
}

const early = L.readListFile(path.join(__dirname, 'first-levels.txt')).map((w) => L.turkishUpper(w));
for (const a of early) {
    if (!pool.has(a)) throw new Error(`first-levels.txt: ${a} is not a usable answer`);
    const letters = [...a].length;
    if (letters < 3 || letters > 6 || a.includes(' ')) throw new Error(`first-levels.txt: ${a} is not short`);
}
if (early.length !== EARLY_LEVELS - 1) throw new Error(`first-levels.txt needs ${EARLY_LEVELS - 1} answers`);
if (new Set(early).size !== early.length) throw new Error('first-levels.txt repeats an answer');

// Later answers get harder: longer, several words, abstract suffixes, fewer pictures.
function difficulty(answer, info) {
    const words = answer.split(' ');
    const letters = [...answer.replace(/ /g, '')].length;
    // Two-letter words are short but not easy to guess: they stand among five-letter ones.
    let d = Math.max(letters, letters <= 2 ? 5 : 0) + 3 * (words.length - 1);
    const w = info.word;
    if (/(lık|lik|luk|lük|ma|me|ış|iş|uş|üş|sal|sel)$/.test(w)) d += 3;   // abstract nouns
    if (/(lı|li|lu|lü|sız|siz|suz|süz|ik|ık|in|ın|gın|gin|kin|kın)$/.test(w)) d += 1.5;
    if (info.carriers.length < 6) d += 1.5;
    return d + rand.next() * 5;
}
const later = [...pool.keys()].filter((a) => !early.includes(a));
const laterScore = new Map(later.map((a) => [a, difficulty(a, pool.get(a))]));
later.sort((a, b) => laterScore.get(a) - laterScore.get(b) || (a < b ? -1 : 1));

// ---- Photo sets ----------------------------------------------------------------------

const globalUse = new Map();  // emoji file -> levels that show it
const usesOf = new Map();     // answer -> [[files], ...]

function combos(n, k, fn, start = 0, acc = []) {
    if (acc.length === k) return fn(acc);
    for (let i = start; i <= n - (k - acc.length); i++) {
        acc.push(i);
        combos(n, k, fn, i + 1, acc);
        acc.pop();
    }
}

// The best four carriers for one more level of this answer, or null when every choice
// would share more than two pictures with a level of the same answer.
// A fixed small preference per answer and picture, so that equal candidates are not
// always decided by code point order.
function jitter(answer, file) {
    const h = require('crypto').createHash('md5').update(`${SEED}/${answer}/${file}`).digest();
    return h[0] / 255;
}

function pickPhotos(answer) {
    const info = pool.get(answer);
    const previous = usesOf.get(answer) || [];
    const ranked = info.carriers
        .map((c) => ({...c, value: c.rel * 2 - 0.7 * (globalUse.get(c.file) || 0) + 0.6 * jitter(answer, c.file)}))
        .sort((a, b) => b.value - a.value || (a.file < b.file ? -1 : 1))
        .slice(0, 14);
    let best = null;
    combos(ranked.length, 4, (idx) => {
        const files = idx.map((i) => ranked[i].file);
        for (const prev of previous) {
            if (files.filter((f) => prev.includes(f)).length > MAX_SHARED) return;
        }
        if (idx.filter((i) => ranked[i].rel < STRONG).length > MAX_LOOSE) return;
        let value = idx.reduce((s, i) => s + ranked[i].value, 0);
        const fams = files.map(familyOf);
        value -= 4 * (fams.length - new Set(fams).size);
        if (!best || value > best.value + 1e-9) best = {value, files: [...files]};
    });
    return best && best.files;
}

function usePhotos(answer, files) {
    if (!usesOf.has(answer)) usesOf.set(answer, []);
    usesOf.get(answer).push(files);
    for (const f of files) globalUse.set(f, (globalUse.get(f) || 0) + 1);
}

// ---- The sequence --------------------------------------------------------------------

// The tutorial's puzzle: its display positions 1..4 carry the titles "Bulmaca", "Sorgu",
// "Çizgiler" and "İptal işareti", and level id 1 shows record photos 4, 1, 2, 3 there.
const TUTORIAL = {
    answer: 'ÇAPRAZ',
    byPosition: ['🧩', '❓', '🔀', '❌'],
};
const tutorialOrder = L.displayOrder(1);
const tutorialRecord = new Array(4);
tutorialOrder.forEach((recordIdx, pos) => { tutorialRecord[recordIdx - 1] = TUTORIAL.byPosition[pos]; });
const tutorialFiles = tutorialRecord.map((e) => {
    const found = emojiList.find((x) => x.emoji.replace(/\ufe0f/g, '') === e.replace(/\ufe0f/g, ''));
    if (!found) throw new Error(`no picture for ${e}`);
    return found.file;
});

// Hand-picked first photo sets.
const picks = new Map();
for (const line of L.readListFile(path.join(__dirname, 'photo-picks.txt'))) {
    const m = /^([^:]+):\s*(.+)$/.exec(line);
    if (!m) throw new Error(`photo-picks.txt: ${line}`);
    const answer = L.turkishUpper(m[1].trim());
    const info = pool.get(answer);
    if (!info) throw new Error(`photo-picks.txt: ${answer} is not a usable answer`);
    const files = m[2].trim().split(/\s+/).map((e) => {
        const found = emojiList.find((x) => x.emoji.replace(/\ufe0f/g, '') === e.replace(/\ufe0f/g, ''));
        if (!found || !info.carriers.some((c) => c.file === found.file)) {
            throw new Error(`photo-picks.txt: ${e} does not carry ${answer}`);
        }
        return found.file;
    });
    if (files.length !== 4 || new Set(files).size !== 4) throw new Error(`photo-picks.txt: ${answer} needs four pictures`);
    picks.set(answer, files);
}

// Lays out all levels. `push` sets how far ahead of an even spread the repeats come;
// null when the last levels find no answer whose previous use lies far enough back.
function buildSequence(push) {
    globalUse.clear();
    usesOf.clear();
    const levels = [];  // {answer, files}
    levels.push({answer: TUTORIAL.answer, files: tutorialFiles});
    for (const f of tutorialFiles) globalUse.set(f, (globalUse.get(f) || 0) + 1);

    for (const a of early) {
        const files = picks.get(a) || pickPhotos(a);
        usePhotos(a, files);
        levels.push({answer: a, files});
    }

    // Repeats: answers with many pictures may come back (a different photo set each time).
    if (process.env.DEBUG) console.error("pool", pool.size, "later", later.length);
    const repeatBudget = LEVELS - levels.length - later.length;
    if (repeatBudget < 0) throw new Error('more answers than levels');
    const extraUses = [];
    for (const a of [...early, ...later]) {
        const n = pool.get(a).carriers.length;
        const uses = n >= 6 ? MAX_USES : 1;  // six pictures already give three sets that share two
        for (let u = 1; u < uses; u++) extraUses.push({answer: a, u, n});
    }
    extraUses.sort((x, y) => x.u - y.u || y.n - x.n || (x.answer < y.answer ? -1 : 1));
    const wantRepeats = new Map();
    for (const x of extraUses) wantRepeats.set(x.answer, (wantRepeats.get(x.answer) || 0) + 1);
    if ([...wantRepeats.values()].reduce((s, v) => s + v, 0) < repeatBudget) {
        throw new Error('not enough pictures to fill every level');
    }

    const stemOf = (answer) => [...answer].slice(0, 3).join('');
    // Answers with the most pictures come back first; a third use waits for every second one.
    const extraRank = (a) => (usesOf.get(a) || []).length * 1000 - pool.get(a).carriers.length;
    const lastUse = new Map();
    levels.forEach((l, i) => lastUse.set(l.answer, i + 1));
    let newQueue = [...later];
    let repeatsLeft = repeatBudget;
    while (levels.length < LEVELS) {
        const pos = levels.length + 1;
        const slotsLeft = LEVELS - levels.length;
        const recentStems = levels.slice(-STEM_GAP).map((l) => stemOf(l.answer));
        const eligible = [...wantRepeats.keys()]
            .filter((a) => wantRepeats.get(a) > 0 && pos - lastUse.get(a) >= REPEAT_GAP)
            .filter((a) => !recentStems.includes(stemOf(a)))
            .sort((a, b) => extraRank(a) - extraRank(b) || lastUse.get(a) - lastUse.get(b) || (a < b ? -1 : 1));
        let takeRepeat = false;
        // Repeats come a little ahead of an even spread, so that the last levels still find
        // answers whose previous use lies far enough back.
        if (newQueue.length === 0 || repeatsLeft >= slotsLeft) takeRepeat = true;
        else if (newQueue.length >= slotsLeft) takeRepeat = false;
        else if (eligible.length && repeatsLeft > 0) takeRepeat = rand.next() < (repeatsLeft / slotsLeft) * push;
        let placed = false;
        if (takeRepeat) {
            for (const a of eligible) {
                const files = pickPhotos(a);
                if (!files) {
                    wantRepeats.set(a, 0);
                    continue;
                }
                usePhotos(a, files);
                levels.push({answer: a, files});
                wantRepeats.set(a, wantRepeats.get(a) - 1);
                lastUse.set(a, pos);
                repeatsLeft--;
                placed = true;
                break;
            }
            if (!placed && newQueue.length === 0) { if (process.env.DEBUG) console.error("stuck", push, pos, repeatsLeft); return null; }  // stuck: no answer may stand here
        }
        if (!placed) {
            // Words of one family ("SAĞ", "SAĞA") do not follow each other closely.
            let at = newQueue.findIndex((q, i) => i < 8 && !recentStems.includes(stemOf(q)));
            if (at < 0) at = 0;
            const a = newQueue.splice(at, 1)[0];
            const files = picks.get(a) || pickPhotos(a);
            usePhotos(a, files);
            levels.push({answer: a, files});
            lastUse.set(a, pos);
        }
    }
    return levels;
}

let levels = null;
for (const push of [1.4, 1.6, 1.8, 2.0, 2.4, 3.0]) {
    levels = buildSequence(push);
    if (levels) break;
}
if (!levels) throw new Error('no order of the levels keeps every repeat 100 levels apart');

// ---- Review --------------------------------------------------------------------------

// The layout above follows the annotations, which are loose: a rabbit carries "diş", a
// suitcase "yol". picture-review.txt says, per answer, which pictures do not show the word
// and which others do. A level is fair when it shows no stop-listed picture and at least
// three of its four pictures show the answer. Only the levels that fall short are
// changed, so that a review leaves every other level (and a player's place) as it was:
// first another set for the same answer, keeping its good pictures; failing that, another
// answer that may come once more here.
const review = new Map();  // answer -> {bad: Set(file), good: Set(file)}
for (const line of L.readListFile(path.join(__dirname, 'picture-review.txt'))) {
    const m = /^([^:]+):\s*(.+)$/.exec(line);
    if (!m) throw new Error(`picture-review.txt: ${line}`);
    const word = L.normalizeKeyword(m[1]);
    const answer = L.turkishUpper(word);
    if (review.has(answer)) throw new Error(`picture-review.txt: ${answer} twice`);
    const known = pool.has(answer);
    if (!known) {
        const faults = L.answerFaults(answer);
        if (!L.WORD_RE.test(word) || stop.has(word) || faults.length) {
            throw new Error(`picture-review.txt: ${answer} cannot be an answer`);
        }
        pool.set(answer, {word, carriers: []});
    }
    const entry = {bad: new Set(), good: new Set()};
    let into = null;
    for (const token of m[2].trim().split(/\s+/)) {
        if (token === '-') into = entry.bad;
        else if (token === '+') into = entry.good;
        else if (!into) throw new Error(`picture-review.txt: ${answer}: "-" or "+" first`);
        else into.add(fileOfEmoji(token, `picture-review.txt: ${answer}`));
    }
    for (const f of entry.good) {
        if (entry.bad.has(f)) throw new Error(`picture-review.txt: ${answer}: ${byFile.get(f).emoji} both ways`);
        if (stopPictures.has(f)) throw new Error(`picture-review.txt: ${answer}: ${byFile.get(f).emoji} is stop-listed`);
    }
    if (!known && entry.good.size < 4) throw new Error(`picture-review.txt: new answer ${answer} needs four pictures`);
    review.set(answer, entry);
}

const HAND_PICKED = 3;  // the relevance of a picture the review adds to an answer
// Every picture a level of the answer may show: {file, rel, shows}.
function reviewedCarriers(answer) {
    const entry = review.get(answer) || {bad: new Set(), good: new Set()};
    const out = pool.get(answer).carriers
        .filter((c) => !stopPictures.has(c.file) && !entry.good.has(c.file))
        .map((c) => ({file: c.file, rel: c.rel, shows: c.rel >= STRONG && !entry.bad.has(c.file)}));
    for (const f of entry.good) out.push({file: f, rel: HAND_PICKED, shows: true});
    return out;
}
function isFair(answer, files) {
    if (files.some((f) => stopPictures.has(f))) return false;
    const shown = new Set(reviewedCarriers(answer).filter((c) => c.shows).map((c) => c.file));
    return files.filter((f) => shown.has(f)).length >= 3;
}

// The best fair set for the answer at level index `at`, keeping what it can of `keep`;
// null when there is none.
function refit(answer, at, keep) {
    const others = levels.filter((l, j) => j !== at && l.answer === answer).map((l) => l.files);
    const ranked = reviewedCarriers(answer)
        .map((c) => ({...c, value: (c.shows ? c.rel * 2 : 0) + (c.shows && keep.includes(c.file) ? 6 : 0) -
                                   0.7 * (globalUse.get(c.file) || 0) + 0.6 * jitter(answer, c.file)}))
        .sort((a, b) => b.value - a.value || (a.file < b.file ? -1 : 1))
        .slice(0, 14);
    let best = null;
    combos(ranked.length, 4, (idx) => {
        if (idx.filter((i) => ranked[i].shows).length < 3) return;
        const files = idx.map((i) => ranked[i].file);
        for (const prev of others) {
            if (files.filter((f) => prev.includes(f)).length > MAX_SHARED) return;
        }
        let value = idx.reduce((s, i) => s + ranked[i].value, 0);
        const fams = files.map(familyOf);
        value -= 4 * (fams.length - new Set(fams).size);
        if (!best || value > best.value + 1e-9) best = {value, files: [...files]};
    });
    return best && best.files;
}

// An answer that may stand at level index `at` instead of one that has no fair set left:
// used less than MAX_USES times, no other use within REPEAT_GAP, no answer of its stem
// within STEM_GAP, short enough for the first levels.
function substitute(at) {
    const stemOf = (answer) => [...answer].slice(0, 3).join('');
    const near = levels.slice(Math.max(0, at - STEM_GAP), at + STEM_GAP + 1).map((l) => stemOf(l.answer));
    const uses = new Map();
    levels.forEach((l) => uses.set(l.answer, (uses.get(l.answer) || 0) + 1));
    // Unused answers first (they add to the variety), then those as long as the one
    // replaced, so that the level stays about as hard.
    const length = [...levels[at].answer].length;
    const options = [...pool.keys()]
        .filter((a) => (uses.get(a) || 0) < MAX_USES && !near.includes(stemOf(a)))
        .filter((a) => levels.every((l, j) => l.answer !== a || Math.abs(j - at) >= REPEAT_GAP))
        .filter((a) => at >= EARLY_LEVELS || (!a.includes(' ') && [...a].length >= 3 && [...a].length <= 6))
        .sort((a, b) => (uses.get(a) || 0) - (uses.get(b) || 0) ||
                        Math.abs([...a].length - length) - Math.abs([...b].length - length) ||
                        reviewedCarriers(b).filter((c) => c.shows).length -
                            reviewedCarriers(a).filter((c) => c.shows).length ||
                        (a < b ? -1 : 1));
    for (const a of options) {
        const files = refit(a, at, []);
        if (files) return {answer: a, files};
    }
    return null;
}

const reviewLog = [];
levels.forEach((l, at) => {
    if (at === 0 || isFair(l.answer, l.files)) return;  // the tutorial's set is fixed
    let next = {answer: l.answer, files: refit(l.answer, at, l.files)};
    if (next.files) {
        // Pictures the level keeps stay in their places.
        const added = next.files.filter((f) => !l.files.includes(f));
        next.files = l.files.map((f) => (next.files.includes(f) ? f : added.shift()));
    } else {
        next = substitute(at);
    }
    if (!next) throw new Error(`level ${at + 1}: no fair set for ${l.answer} and no answer to take its place`);
    for (const f of l.files) globalUse.set(f, globalUse.get(f) - 1);
    for (const f of next.files) globalUse.set(f, (globalUse.get(f) || 0) + 1);
    const show = (files) => files.map((f) => byFile.get(f).emoji).join(' ');
    reviewLog.push(`${at + 1}\t${l.answer}\t${show(l.files)}\t${next.answer}\t${show(next.files)}`);
    levels[at] = next;
});
for (const [f, n] of [...globalUse]) if (n === 0) globalUse.delete(f);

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

// Photo sets are numbered on their own: four-digit numbers in a seeded order.
const setNumbers = rand.shuffle(Array.from({length: 9000}, (_, i) => 1000 + i)).slice(0, LEVELS);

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
    const colours = rand.shuffle([...PALETTE.keys()]).slice(0, 4).map((c) => PALETTE[c]);
    table.push([4, l.answer, '', ...names, clueFor(l.answer, l.files, id)]);
    plan.push({id, answer: l.answer, photos: l.files.map((f, k) => ({
        name: names[k], file: f, emoji: byFile.get(f).emoji, colours: colours[k]}))});
});

// Self-check before anything is written.
const counts = new Map();
table.forEach((r, i) => {
    const faults = L.answerFaults(r[1]);
    if (faults.length) throw new Error(`level ${i + 1}: ${faults.join(', ')}`);
    counts.set(r[1], (counts.get(r[1]) || 0) + 1);
});
if (counts.size < 400) throw new Error(`only ${counts.size} distinct answers`);
if ([...counts.values()].some((c) => c > MAX_USES)) throw new Error('an answer is used too often');
for (let i = 0; i < levels.length; i++) {
    for (let j = i + 1; j < levels.length; j++) {
        if (levels[i].answer !== levels[j].answer) continue;
        if (j - i < REPEAT_GAP) throw new Error(`levels ${i + 1} and ${j + 1} too close`);
        const shared = levels[i].files.filter((f) => levels[j].files.includes(f)).length;
        if (shared > MAX_SHARED) throw new Error(`levels ${i + 1} and ${j + 1} share ${shared} photos`);
    }
}

levels.forEach((l, i) => {
    if (l.files.some((f) => stopPictures.has(f))) throw new Error(`level ${i + 1} shows a stop-listed picture`);
    if (i > 0 && !isFair(l.answer, l.files)) throw new Error(`level ${i + 1} shows ${l.answer} in fewer than three pictures`);
});

const out = '[\n' + table.map((r) => JSON.stringify(r)).join(',\n') + '\n]\n';
fs.writeFileSync(path.join(L.ROOT, 'assets', 'levels.json'), out);
fs.mkdirSync(path.join(L.TOOLS, 'out'), {recursive: true});
fs.writeFileSync(path.join(L.TOOLS, 'out', 'photo-plan.json'), JSON.stringify(plan, null, 1) + '\n');
fs.writeFileSync(path.join(L.TOOLS, 'out', 'rejected.txt'), rejected.join('\n') + '\n');
fs.writeFileSync(path.join(L.TOOLS, 'out', 'review.tsv'),
                 ['# level\tanswer\tpictures\tnow\tpictures', ...reviewLog].join('\n') + '\n');
// Which picture each photo shows, for review and for the tests of the committed table.
const manifest = ['# photo\ttwemoji\temoji'];
for (const l of plan) for (const p of l.photos) manifest.push(`${p.name}\t${p.file}\t${p.emoji}`);
fs.writeFileSync(path.join(__dirname, 'photo-manifest.tsv'), manifest.join('\n') + '\n');

const repeated = [...counts.values()].filter((c) => c > 1).length;
console.log(`levels: ${table.length}, distinct answers: ${counts.size}, repeated: ${repeated}, ` +
            `emoji used: ${globalUse.size}, changed by the review: ${reviewLog.length}`);
if (process.env.DUMP) {
    for (const a of process.env.DUMP.split(',')) {
        const info = pool.get(L.turkishUpper(a));
        console.log(a, info ? info.carriers.map((c) => byFile.get(c.file).emoji + c.rel).join(' ') : '-');
    }
}
