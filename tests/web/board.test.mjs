// The board page in headless chromium against triodex-serve: what the page
// shows must be what the API answers, move by move.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { parseFen, makeFen } from 'chessops/fen';
import { Antichess } from 'chessops/variant';
import { parseUci } from 'chessops/util';
import {
  startServer, stopServer, launchBrowser, getJson, addressOf, readPieces, piecesOfFen, readMoves,
  waitForPosition, newCheckedPage,
} from './support.mjs';

const env = process.env;
let server;
let browser;
let base;

before(async () => {
  server = await startServer({ serve: env.TRIODEX_SERVE, data: env.TRIODEX_DATA, web: env.TRIODEX_WEB });
  base = server.base;
  browser = await launchBrowser(env.CHROMIUM);
});

after(async () => {
  if (browser) await browser.close();
  await stopServer(server);
});

const newPage = (t, viewport) => newCheckedPage(browser, base, t, { viewport });

const api = (p) => getJson(base, p);
const answerOf = async (fen) => {
  const r = await api('/antichess?fen=' + encodeURIComponent(fen));
  assert.equal(r.status, 200, `API refused ${fen}: ${JSON.stringify(r.body)}`);
  return r.body;
};

function screenshot(page, name) {
  fs.mkdirSync(env.TRIODEX_ARTIFACTS, { recursive: true });
  return page.screenshot({ path: path.join(env.TRIODEX_ARTIFACTS, name), fullPage: true });
}

// The position after `uci`, worked out by chessops rather than by the page.
function fenAfter(fen, uci) {
  const pos = Antichess.fromSetup(parseFen(fen).unwrap()).unwrap();
  const move = parseUci(uci);
  assert.ok(pos.isLegal(move), `${uci} is not legal in ${fen}`);
  pos.play(move);
  return makeFen(pos.toSetup());
}

async function open(page, fen) {
  await page.goto(base + addressOf(fen));
  await waitForPosition(page, fen);
}

// The move list as the page shows it equals the API's moves, order included;
// the groups are the mover's view of each move's result.
async function checkMoveList(page, fen) {
  const answer = await answerOf(fen);
  const shown = await readMoves(page);
  const moverView = { win: 'loss', draw: 'draw', loss: 'win' };
  assert.deepEqual(shown.map((m) => [m.uci, m.san, m.category, m.dtw, m.dtc]),
    answer.moves.map((m) => [m.uci, m.san, m.category, m.dtw, m.capture_plies]), `move list of ${fen}`);
  for (const m of shown) {
    assert.equal(m.group, moverView[m.category], `group of ${m.uci}`);
    const capture = m.dtc === null ? [] : [`capture in ${Math.abs(m.dtc)}`];
    assert.deepEqual(m.badges, m.category === 'draw' ? [] : [`DTW ${Math.abs(m.dtw)}`, ...capture], m.uci);
  }
  return answer;
}

const statusOf = (page) => page.$eval('#status', (el) => ({ text: el.textContent, winner: el.dataset.winner }));

function winnerOfAnswer(answer, turn) {
  const opp = turn === 'w' ? 'b' : 'w';
  if (answer.variant_win) return turn;
  if (answer.variant_loss) return opp;
  return answer.category === 'draw' ? '' : answer.category === 'win' ? turn : opp;
}

// Positions of different kinds: a quick win, the console's example (Black to
// move wins), a draw, one man a side (a loss), and a long win for Black.
const POSITIONS = [
  { name: 'rook against two knights', fen: '8/8/8/4nn2/8/8/8/7R w - - 0 1' },
  { name: 'Bd2 Kd5 Rd7 B', fen: '8/3r4/8/3k4/8/8/3B4/8 b - - 0 1' },
  { name: 'queen against king and bishop', fen: '8/8/2b5/8/4k3/8/8/Q7 w - - 0 1' },
  { name: 'one man a side', fen: '8/8/8/3n4/8/8/8/R7 b - - 0 1' },
  { name: 'a draw', fen: 'R7/8/8/4nn2/8/8/8/8 w - - 0 1' },
  { name: 'king against queen and rook', fen: '1q6/8/8/8/3K4/8/8/6r1 b - - 0 1' },
];

test('a FEN in the address: the board, the status and the move list equal the API', async (t) => {
  const page = await newPage(t);
  for (const { name, fen } of POSITIONS) {
    await open(page, fen);
    assert.deepEqual(await readPieces(page), piecesOfFen(fen), `${name}: men on the board`);
    const answer = await checkMoveList(page, fen);
    const turn = fen.split(' ')[1];
    const status = await statusOf(page);
    assert.equal(status.winner, winnerOfAnswer(answer, turn), `${name}: winner in the status`);
    if (answer.category !== 'draw') assert.match(status.text, new RegExp(`in ${Math.abs(answer.dtw)} (ply|plies) \\(DTW\\); next capture in ${Math.abs(answer.capture_plies)} (ply|plies)\\.`));
    else assert.match(status.text, /Draw/);
  }
  await open(page, POSITIONS[0].fen);
  await screenshot(page, 'board.png');
});

test('the set-up box reads a FEN, a lichess link and our notation', async (t) => {
  const page = await newPage(t);
  await open(page, POSITIONS[0].fen);
  const fen = POSITIONS[1].fen;
  const cases = [
    { typed: fen, want: fen },
    { typed: 'https://lichess.org/analysis/antichess/' + fen.replace(/ /g, '_'), want: fen },
    { typed: 'Bd2 Kd5 Rd7 B', want: fen },
    { typed: 'bd2kd5rd7b', want: fen },
    { typed: 'Rh1 Ne5 Nf5', want: POSITIONS[0].fen },
  ];
  for (const { typed, want } of cases) {
    await open(page, POSITIONS[2].fen);
    await page.fill('#setup-input', typed);
    await page.press('#setup-input', 'Enter');
    await waitForPosition(page, want);
    assert.equal(new URL(page.url()).search, addressOf(want).slice(1), typed);
    assert.equal(await page.textContent('#setup-error'), '', typed);
  }
});

test('a position the page cannot take: the error beside the box, the board kept', async (t) => {
  const page = await newPage(t);
  const cases = [
    { typed: '8/8/8/8/8/8/8/9 w - - 0 1', error: /Not a position/ },                  // unreadable
    { typed: '8/8/8/4nn2/8/8/8/7R x - - 0 1', error: /side to move/ },                // unreadable
    { typed: '8/8/8/4nn2/8/8/8/7R w - z9 0 1', error: /Not a position/ },            // read by the server only
    { typed: '8/8/8/4nn2/8/8/8/R3K3 w Q - 0 1', error: /Outside our endings/ },        // castling, four men
    { typed: '8/8/8/3nnn2/8/8/8/7R w - - 0 1', error: /Outside our endings/ },        // four men
    { typed: 'P7/8/8/8/8/8/8/k7 w - - 0 1', error: /Not a position: a pawn on a8/ },  // no game reaches it
    { typed: '8/8/8/3P4/8/8/8/7k w - e6 0 1', error: /Not a position: en passant square e6/ },
    { typed: 'Rh1 Ne5 Ne5', error: /same square/ },
    { typed: 'Rh1 Ne5 Xf5', error: /not one of K N B R Q/ },
    { typed: 'Rh1 Ne5 Nf5 X', error: /W or B/ },
  ];
  // An address the page cannot take: the error names what is wrong, its
  // text stays in the box, the opening position is drawn under it with its
  // own address, and the page works on.
  const fen = POSITIONS[0].fen;
  const addresses = [
    { fen: '8/8/8/8/8/8/8/8 w - - 0 1', error: /Outside our endings: no men/ },
    { fen: '8/8/8/4nn2/8/8/8/7R w - - 0 1 extra', error: /Not a position/ },
    { fen: 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', error: /Outside our endings/ },
  ];
  for (const a of addresses) {
    await page.goto(base + addressOf(a.fen));
    await waitForPosition(page, fen);
    assert.match(await page.textContent('#setup-error'), a.error, a.fen);
    assert.equal(await page.inputValue('#setup-input'), a.fen, 'the text of the address in the box');
    assert.equal(await page.getAttribute('#setup-input', 'aria-invalid'), 'true');
    assert.equal(new URL(page.url()).search, addressOf(fen).slice(1), 'the address of the position drawn');
    assert.equal(await page.$eval('#best', (el) => el.disabled), false, 'the page usable');
  }
  await open(page, fen);
  for (const { typed, error } of cases) {
    await page.fill('#setup-input', typed);
    await page.press('#setup-input', 'Enter');
    await page.waitForFunction(() => document.getElementById('setup-error').textContent !== '');
    assert.match(await page.textContent('#setup-error'), error, typed);
    assert.equal(await page.getAttribute('#setup-input', 'aria-invalid'), 'true');
    assert.equal(await page.evaluate(() => document.body.dataset.fen), fen, `${typed}: position kept`);
    assert.deepEqual(await readPieces(page), piecesOfFen(fen));
    if (typed === cases[0].typed) await screenshot(page, 'error.png');
    // The next good position clears the error.
    await page.fill('#setup-input', fen);
    await page.press('#setup-input', 'Enter');
    await page.waitForFunction(() => document.getElementById('setup-error').textContent === '');
  }
});

test('clicking the best move plays it; Left and Right walk the line; Back and Forward go by positions set', async (t) => {
  const page = await newPage(t);
  const before = POSITIONS[2].fen;
  await open(page, before);
  // A new position set in the box is a new entry of the browser's history.
  const start = POSITIONS[0].fen;
  await page.fill('#setup-input', start);
  await page.press('#setup-input', 'Enter');
  await waitForPosition(page, start);
  const entries = await page.evaluate(() => history.length);
  const first = (await answerOf(start)).moves[0];
  await page.click('#moves button.move.best');
  const next = fenAfter(start, first.uci);
  await waitForPosition(page, next);
  assert.equal(new URL(page.url()).search, addressOf(next).slice(1));
  assert.deepEqual(await readPieces(page), piecesOfFen(next));
  const answer = await checkMoveList(page, next);
  await screenshot(page, 'after-move.png');

  // Space plays the best move of the new position.
  await page.keyboard.press('Space');
  const third = fenAfter(next, answer.moves[0].uci);
  await waitForPosition(page, third);
  assert.deepEqual(await page.$$eval('#line .ply:not(.start)', (els) => els.map((e) => e.textContent)),
    [first.san, answer.moves[0].san]);

  await page.keyboard.press('ArrowLeft');
  await waitForPosition(page, next);
  await page.keyboard.press('ArrowLeft');
  await waitForPosition(page, start);
  await page.keyboard.press('ArrowRight');
  await waitForPosition(page, next);
  assert.equal(new URL(page.url()).search, addressOf(next).slice(1), 'the address follows the ply shown');
  // Plies played and stepped through replace the entry; they add none.
  assert.equal(await page.evaluate(() => history.length), entries);
  await page.goBack();
  await waitForPosition(page, before);
  await page.goForward();
  await waitForPosition(page, next);
});

// Clicks the man on `from`, then the square `to`, as a person would (the
// board seen from White).
async function moveOnBoard(page, from, to) {
  for (const key of [from, to]) {
    const box = await page.$eval('#board cg-board', (el) => el.getBoundingClientRect().toJSON());
    const file = key.charCodeAt(0) - 97;
    const rank = Number(key[1]) - 1;
    const size = box.width / 8;
    await page.mouse.click(box.x + (file + 0.5) * size, box.y + (7 - rank + 0.5) * size);
  }
}

test('a move made on the board itself', async (t) => {
  const page = await newPage(t);
  const start = POSITIONS[1].fen;
  await open(page, start);
  const move = (await answerOf(start)).moves.at(-1);
  await moveOnBoard(page, move.uci.slice(0, 2), move.uci.slice(2, 4));
  await waitForPosition(page, fenAfter(start, move.uci));
});

test('a pawn promoted on the board through the chooser, or from the move list', async (t) => {
  const page = await newPage(t);
  const start = '8/P7/8/8/8/8/8/7k w - - 0 1';
  await open(page, start);
  const answer = await checkMoveList(page, start);
  const status = await statusOf(page);
  assert.equal(status.winner, winnerOfAnswer(answer, 'w'));
  // No capture distance with a pawn on the board.
  assert.equal(answer.capture_plies, null);
  assert.match(status.text, new RegExp(`wins in ${Math.abs(answer.dtw)} plies \\(DTW\\)\\.$`));

  // The chooser offers the API's five promotions, the king among them.
  await moveOnBoard(page, 'a7', 'a8');
  await page.waitForSelector('.promotion button');
  const offered = await page.$$eval('.promotion button', (els) => els.map((e) => e.dataset.uci).sort());
  assert.deepEqual(offered, answer.moves.map((m) => m.uci).sort());
  assert.deepEqual(offered, ['a7a8b', 'a7a8k', 'a7a8n', 'a7a8q', 'a7a8r']);
  await screenshot(page, 'promotion.png');
  // Escape puts the move off: the pawn back on a7, the position kept.
  await page.keyboard.press('Escape');
  await page.waitForSelector('.promotion', { state: 'detached' });
  await waitForPosition(page, start);
  assert.deepEqual(await readPieces(page), piecesOfFen(start));

  await moveOnBoard(page, 'a7', 'a8');
  await page.click('.promotion button[data-promotion="n"]');
  const knight = fenAfter(start, 'a7a8n');
  await waitForPosition(page, knight);
  assert.deepEqual(await readPieces(page), piecesOfFen(knight));
  const after = await checkMoveList(page, knight);
  // The knight's position is pawnless: its capture distance is back.
  assert.equal(typeof after.capture_plies, 'number');
  assert.equal(after.dtw, answer.moves.find((m) => m.uci === 'a7a8n').dtw);
  assert.deepEqual(await page.$$eval('#line .ply:not(.start)', (els) => els.map((e) => e.textContent)), ['a8=N']);

  // A promotion in the move list is played by a click.
  await page.keyboard.press('ArrowLeft');
  await waitForPosition(page, start);
  await page.click('#moves button.move[data-uci="a7a8k"]');
  const king = fenAfter(start, 'a7a8k');
  await waitForPosition(page, king);
  await checkMoveList(page, king);
});

test('en passant: the double step written with its square, the capture the only move', async (t) => {
  const page = await newPage(t);
  const start = '8/8/8/8/3p4/8/4P3/7k w - - 0 1';
  await open(page, start);
  await moveOnBoard(page, 'e2', 'e4');
  // chessops writes the square because the Black pawn can use it.
  const stepped = fenAfter(start, 'e2e4');
  assert.equal(stepped, '8/8/8/8/3pP3/8/8/7k b - e3 0 1');
  await waitForPosition(page, stepped);
  const answer = await checkMoveList(page, stepped);
  assert.deepEqual(answer.moves.map((m) => m.san), ['dxe3']);
  await page.click('#moves button.move.best');
  const taken = fenAfter(stepped, 'd4e3');
  await waitForPosition(page, taken);
  assert.match((await statusOf(page)).text, /White has no men left and has won/);
});

test('blocked pawns: the side to move has no move and has won', async (t) => {
  const page = await newPage(t);
  const fen = '8/8/8/4p3/4P3/8/8/8 w - - 0 1';
  await open(page, fen);
  const answer = await answerOf(fen);
  assert.equal(answer.stalemate, true);
  const status = await statusOf(page);
  assert.equal(status.winner, 'w');
  assert.match(status.text, /White has no legal move and has won/);
  assert.equal(await page.textContent('#moves'), 'No moves: the game is over.');
});

test('the whole line to the end: the final result and the PGN', async (t) => {
  const page = await newPage(t);
  const start = POSITIONS[1].fen;
  await open(page, start);
  const mainline = (await api('/antichess/mainline?fen=' + encodeURIComponent(start))).body;
  assert.ok(mainline.mainline.length > 0, 'a won position has a line');
  let fen = start;
  for (const m of mainline.mainline) fen = fenAfter(fen, m.uci);
  await page.click('#to-end');
  await waitForPosition(page, fen);
  const final = await answerOf(fen);
  assert.ok(final.variant_win || final.variant_loss, `the line ends the game: ${fen}`);
  const status = await statusOf(page);
  assert.equal(status.winner, mainline.winner, 'the winner the API names');
  assert.match(status.text, /has won/);
  assert.deepEqual(await page.$$eval('#line .ply:not(.start)', (els) => els.map((e) => e.textContent)),
    mainline.mainline.map((m) => m.san));
  await screenshot(page, 'line-to-end.png');

  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: base });
  await page.click('#copy-fen');
  await page.waitForFunction(() => document.getElementById('copy-note').textContent !== '');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), fen, 'the FEN copied');

  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-pgn')]);
  const pgn = fs.readFileSync(await download.path(), 'utf8');
  fs.writeFileSync(path.join(env.TRIODEX_ARTIFACTS, 'line.pgn'), pgn);
  const result = mainline.winner === 'w' ? '1-0' : '0-1';
  assert.match(pgn, /\[Variant "Antichess"\]/);
  assert.ok(pgn.includes(`[FEN "${start}"]`), 'the start position');
  assert.ok(pgn.includes(`[Result "${result}"]`), pgn);
  // The moves of the PGN are the API's own PGN moves, result included.
  const moves = (text) => text.replace(/\[[^\]]*\]/g, '').replace(/\{[^}]*\}/g, '').trim().split(/\s+/).filter((w) => !/^\d+\.+$/.test(w));
  const apiPgn = await fetch(base + '/antichess/pgn?fen=' + encodeURIComponent(start)).then((r) => r.text());
  assert.deepEqual(moves(pgn), moves(apiPgn));
  assert.equal(moves(pgn).at(-1), result);
});

// One cell of a map against the API's answer for the position it stands for.
async function checkCell(page, map, square, fenOf) {
  const cell = await page.$eval(`figure[data-map="${map}"] .cell[data-square="${square}"]`,
    (el) => ({ category: el.dataset.category, dtw: Number(el.dataset.dtw), text: el.textContent }));
  const answer = await answerOf(fenOf(square));
  assert.equal(cell.category, answer.category, `${map} ${square}`);
  assert.equal(cell.dtw, answer.dtw, `${map} ${square}`);
}

test('the maps agree with the API for every man, and a square sets its position', async (t) => {
  const page = await newPage(t);
  const start = POSITIONS[0].fen;  // Rh1 Ne5 Nf5 W
  await open(page, start);
  await page.click('#maps-area > summary');
  await page.waitForSelector('figure[data-map="h1-w"] .cell[data-category]');
  await page.waitForSelector('figure[data-map="f5-b"] .cell[data-category]');
  const fens = {
    'h1-w': (sq) => makeFenOf({ R: sq, n: ['e5', 'f5'] }, 'w'),
    'h1-b': (sq) => makeFenOf({ R: sq, n: ['e5', 'f5'] }, 'b'),
    'e5-w': (sq) => makeFenOf({ R: 'h1', n: [sq, 'f5'] }, 'w'),
    'f5-w': (sq) => makeFenOf({ R: 'h1', n: ['e5', sq] }, 'w'),
    'f5-b': (sq) => makeFenOf({ R: 'h1', n: ['e5', sq] }, 'b'),
  };
  for (const [map, fenOf] of Object.entries(fens)) {
    for (const square of ['a1', 'd4', 'h8', 'c7']) await checkCell(page, map, square, fenOf);
  }
  // The other men are drawn where they stand, not as results.
  assert.equal(await page.textContent('figure[data-map="h1-w"] .cell[data-square="e5"]'), 'n');
  assert.equal(await page.textContent('figure[data-map="f5-b"] .cell[data-square="h1"]'), 'R');
  assert.equal(await page.$$eval('#maps figure.map', (els) => els.length), 6, 'three men, both sides to move');
  assert.ok(await page.isVisible('#maps .legend'));
  await screenshot(page, 'maps.png');

  await page.click('figure[data-map="h1-b"] .cell[data-square="d4"]');
  await waitForPosition(page, fens['h1-b']('d4'));
  await checkMoveList(page, fens['h1-b']('d4'));
});

test('maps of one man against one and of two men against one', async (t) => {
  const page = await newPage(t);
  const cases = [
    { fen: '8/8/8/3n4/8/8/8/R7 b - - 0 1', maps: { 'a1-w': (sq) => fenOfMen({ [sq]: 'R', d5: 'n' }, 'w'), 'd5-b': (sq) => fenOfMen({ a1: 'R', [sq]: 'n' }, 'b') } },
    { fen: '8/8/2k5/8/8/8/1N6/1N6 w - - 0 1', maps: { 'b2-w': (sq) => fenOfMen({ [sq]: 'N', b1: 'N', c6: 'k' }, 'w'), 'c6-b': (sq) => fenOfMen({ b2: 'N', b1: 'N', [sq]: 'k' }, 'b') } },
  ];
  for (const c of cases) {
    await open(page, c.fen);
    if (!(await page.$eval('#maps-area', (el) => el.open))) await page.click('#maps-area > summary');
    await page.waitForFunction((fen) => document.getElementById('maps').dataset.fen === fen, c.fen);
    const men = Object.keys(piecesOfFen(c.fen)).length;
    assert.equal(await page.$$eval('#maps figure.map', (els) => els.length), 2 * men, c.fen);
    for (const [map, fenOf] of Object.entries(c.maps)) {
      for (const square of ['a8', 'e4', 'h2', 'g7']) await checkCell(page, map, square, fenOf);
    }
  }
});

// The statistics panel as drawn: the histogram's bars, the counts table
// (positions, placements where shown, share, longest) by kind, the share
// bar's widths, the heading.
function readStats(page) {
  return page.evaluate(() => {
    const panel = document.getElementById('stats');
    const bars = [...panel.querySelectorAll('svg.histogram rect')].map((e) => ({
      kind: e.dataset.kind, length: Number(e.dataset.plies ?? e.dataset.moves), count: Number(e.dataset.count),
      unit: e.dataset.plies !== undefined ? 'plies' : 'moves',
    }));
    const head = [...panel.querySelectorAll('.stats-table thead th')].map((th) => th.textContent);
    const rows = Object.fromEntries([...panel.querySelectorAll('.stats-table tbody tr[data-kind]')].map((tr) => {
      const cells = [...tr.children].map((c) => c.textContent);
      const at = (name) => cells[head.findIndex((h) => h.startsWith(name))];
      return [tr.dataset.kind, { text: cells[0], positions: at('positions'), placements: at('placements'), share: at('share'), longest: at('longest') }];
    }));
    const widths = [...panel.querySelectorAll('.shares span')].map((e) => parseFloat(e.style.width));
    return { bars, rows, widths, heading: panel.querySelector('.stats-heading').textContent, shown: panel.dataset.shown };
  });
}
const figure = (n) => n.toLocaleString('en');

// Opens the panel on `side` to move and `measure` (dtw or console), and
// waits until it shows them.
async function openStats(page, side, measure) {
  if (!(await page.$eval('#stats-area', (el) => el.open))) await page.click('#stats-area > summary');
  await page.waitForSelector('#stats svg.histogram');
  const pick = async (choice, value) => {
    const selector = `#stats [data-choice="${choice}"] button[data-value="${value}"]`;
    if ((await page.getAttribute(selector, 'aria-pressed')) !== 'true') await page.click(selector);
    await page.waitForSelector(`${selector}[aria-pressed="true"]`);
  };
  await pick('side', side);
  if (measure === 'console') await pick('measure', 'console');
  else if (await page.$('#stats [data-choice="measure"]')) await pick('measure', 'dtw');
  await page.waitForFunction((m) => document.getElementById('stats').dataset.shown === m, measure);
}

// Lengths in DTW plies by default for every set the index lists, counted as
// the index counts them (classes), placements beside them; for a section of
// the console's database its own measure, draws by capture counted among the
// draws, as a second view.
const STATS = [
  { name: 'rook against two knights', fen: '8/8/8/4nn2/8/8/8/7R w - - 0 1', ending: 'RvNN', side: 'w', measure: 'dtw' },
  { name: 'the same, Black to move', fen: '8/8/8/4nn2/8/8/8/7R w - - 0 1', ending: 'RvNN', side: 'b', measure: 'dtw' },
  { name: 'the console\'s measure', fen: '8/8/8/4nn2/8/8/8/7R w - - 0 1', ending: 'RvNN', side: 'w', measure: 'console' },
  { name: 'draws by capture', fen: '8/8/8/3bb3/8/8/8/K7 w - - 0 1', ending: 'KvBB', side: 'w', measure: 'console', byCapture: true },
  { name: 'draws by capture in plies', fen: '8/8/8/3bb3/8/8/8/K7 w - - 0 1', ending: 'KvBB', side: 'w', measure: 'dtw' },
  { name: 'two passes', fen: '8/8/8/3bn3/8/8/8/R7 w - - 0 1', ending: 'RvBN', side: 'w', measure: 'console' },
  { name: 'a pawn', fen: '8/8/8/3kn3/8/8/P7/8 w - - 0 1', ending: 'PvNK', side: 'w', measure: 'dtw' },
  { name: 'one man a side', fen: '8/8/8/3n4/8/8/8/R7 b - - 0 1', ending: 'RvN', side: 'b', measure: 'dtw' },
  { name: 'a king against a rook', fen: '8/8/8/8/3k4/8/8/R7 w - - 0 1', ending: 'RvK', side: 'w', measure: 'dtw' },
];

test('the statistics equal /stats and the index in each measure, for every kind of set', async (t) => {
  const page = await newPage(t);
  const index = (await api('/stats/endings')).body.endings;
  for (const c of STATS) {
    await open(page, c.fen);
    await openStats(page, c.side, c.measure);
    const shown = await readStats(page);
    const query = `/stats?ending=${c.ending}&side=${c.side}` + (c.measure === 'dtw' ? '&measure=dtw' : '');
    const stats = (await api(query)).body;
    const row = index.find((r) => r.ending === c.ending && r.side === c.side);
    const column = (kind) => shown.bars.filter((b) => b.kind === kind).map((b) => [b.length, b.count]).sort((x, y) => x[0] - y[0]);
    const rows = (pairs) => pairs.map(([length, ...n]) => [length, n.reduce((a, b) => a + b, 0)]).filter(([, n]) => n > 0).sort((x, y) => x[0] - y[0]);
    assert.deepEqual(column('win'), rows(stats.by_length.wins), `${c.name}: wins by length`);
    assert.deepEqual(column('loss'), rows(stats.by_length.losses), `${c.name}: losses by length`);
    assert.ok(shown.bars.every((b) => b.unit === (c.measure === 'dtw' ? 'plies' : 'moves')), `${c.name}: unit`);
    const t2 = stats.totals;
    const counts = c.measure === 'dtw'
      ? { win: t2.wins, draw: t2.draws, loss: t2.losses }
      : { win: t2.wins_1 + t2.wins_2 + t2.wins_3_plus, draw: t2.draws_1 + t2.draws_2_plus, loss: t2.losses_1 + t2.losses_2 + t2.losses_3_plus };
    for (const kind of ['win', 'draw', 'loss']) {
      assert.equal(shown.rows[kind].positions, figure(counts[kind]), `${c.name}: ${kind} positions`);
      assert.equal(shown.rows[kind].share, `${(stats.shares[kind] * 100).toFixed(2)}%`, `${c.name}: ${kind} share`);
    }
    assert.equal(shown.rows.win.longest, stats.max_win ? String(stats.max_win) : '');
    assert.equal(shown.rows.loss.longest, stats.max_loss ? String(stats.max_loss) : '');
    const sum = (kind) => column(kind).reduce((n, [, k]) => n + k, 0);
    assert.equal(sum('win'), counts.win, `${c.name}: wins in the histogram`);
    assert.equal(sum('loss'), counts.loss, `${c.name}: losses in the histogram`);
    shown.widths.forEach((w, i) => assert.ok(Math.abs(w - 100 * stats.shares[['win', 'draw', 'loss'][i]]) < 0.01, `${c.name}: share bar ${i}: ${w}%`));
    // The index's counts, the same positions.
    assert.match(shown.heading, new RegExp(`: ${figure(row.positions)} positions\\.$`), c.name);
    if (c.measure === 'dtw') {
      assert.deepEqual([counts.win, counts.draw, counts.loss], [row.counts.win, row.counts.draw, row.counts.loss], `${c.name}: the index's counts`);
      assert.equal(shown.rows.win.placements, figure(stats.placement_totals.wins), `${c.name}: placements`);
      assert.equal(stats.max_win, row.longest_win ? row.longest_win.plies : 0, `${c.name}: the index's longest win`);
      assert.equal(stats.max_loss, row.longest_loss ? row.longest_loss.plies : 0, `${c.name}: the index's longest loss`);
    }
    if (c.name === 'two passes') assert.equal(stats.passes.length, 2, 'unlike, then like squares');
    if (c.byCapture) {
      assert.ok(t2.draws_1 > 0, 'an ending with draws by capture');
      assert.equal(shown.rows.draw.text, `draw (${figure(t2.draws_1)} by capture)`);
    }
    if (c.name === 'rook against two knights') await screenshot(page, 'stats.png');
    if (c.name === 'a pawn') {
      // Every placement of the pawn set: the pawn on 48 squares, the others on the 63 and 62 left.
      const every = (await api('/stats?ending=PvNK&side=w')).body;
      assert.equal(every.positions, 48 * 63 * 62);
      assert.equal(stats.placements, every.positions);
      await screenshot(page, 'pawn-stats.png');
    }
  }
  // The longest win listed, in the set-up box's notation, opens on the board.
  await open(page, STATS[0].fen);
  await openStats(page, 'w', 'dtw');
  const link = await page.$('#stats ol.longest a');
  const fen = await link.getAttribute('data-fen');
  assert.match(await link.textContent(), /^R[a-h][1-8] N[a-h][1-8] N[a-h][1-8] W$/);
  await link.click();
  await waitForPosition(page, fen);
  const stats = (await api('/stats?ending=RvNN&side=w&measure=dtw')).body;
  assert.equal((await answerOf(fen)).dtw, stats.max_win);
});

// The FEN of men given as {square: FEN letter}.
function fenOfMen(board, turn) {
  let placement = '';
  for (let rank = 8; rank >= 1; rank--) {
    let empty = 0;
    for (const file of 'abcdefgh') {
      const piece = board[file + rank];
      if (piece) {
        placement += (empty || '') + piece;
        empty = 0;
      } else {
        empty += 1;
      }
    }
    placement += (empty || '') + (rank > 1 ? '/' : '');
  }
  return `${placement} ${turn} - - 0 1`;
}

function makeFenOf({ R, n }, turn) {
  const board = {};
  board[R] = 'R';
  for (const sq of n) board[sq] = 'n';
  let placement = '';
  for (let rank = 8; rank >= 1; rank--) {
    let empty = 0;
    for (const file of 'abcdefgh') {
      const piece = board[file + rank];
      if (piece) {
        placement += (empty || '') + piece;
        empty = 0;
      } else {
        empty += 1;
      }
    }
    placement += (empty || '') + (rank > 1 ? '/' : '');
  }
  return `${placement} ${turn} - - 0 1`;
}

// Where the database holds four-man files (the test web.four_men gives it
// KKKvK); elsewhere four men are outside the endings and this is skipped.
test('four men: the maps and the statistics of a four-man position equal the API', async (t) => {
  const index = (await api('/stats/endings')).body.endings;
  const row = index.find((r) => r.ending === 'KKKvK' && r.side === 'w');
  if (!row) {
    t.skip('no four-man files in this database');
    return;
  }
  const page = await newPage(t);
  const men = { a1: 'K', b1: 'K', d1: 'K', a3: 'k' };
  const fen = fenOfMen(men, 'w');
  await open(page, fen);
  await page.click('#maps-area > summary');
  await page.waitForFunction((f) => document.getElementById('maps').dataset.fen === f, fen);
  assert.equal(await page.$$eval('#maps figure.map', (els) => els.length), 8, 'four men, both sides to move');
  for (const [map, moving] of [['a3-w', 'a3'], ['a3-b', 'a3'], ['d1-w', 'd1']]) {
    const fenOf = (square) => {
      const placed = { ...men };
      const piece = placed[moving];
      delete placed[moving];
      placed[square] = piece;
      return fenOfMen(placed, map.endsWith('-w') ? 'w' : 'b');
    };
    // The API's DTW, and its result by the DTW: a four-man answer's category
    // follows the distance to zeroing, which four-man tables do not hold yet.
    for (const square of ['a8', 'e4', 'h2', 'g7']) {
      const cell = await page.$eval(`figure[data-map="${map}"] .cell[data-square="${square}"]`,
        (el) => ({ category: el.dataset.category, dtw: Number(el.dataset.dtw) }));
      const answer = await answerOf(fenOf(square));
      assert.equal(cell.dtw, answer.dtw, `${map} ${square}`);
      assert.equal(cell.category, answer.dtw > 0 ? 'win' : answer.dtw < 0 ? 'loss' : 'draw', `${map} ${square}`);
    }
  }
  await openStats(page, 'w', 'dtw');
  const shown = await readStats(page);
  const stats = (await api('/stats?ending=KKKvK&side=w&measure=dtw')).body;
  const column = (kind) => shown.bars.filter((b) => b.kind === kind).map((b) => [b.length, b.count]).sort((x, y) => x[0] - y[0]);
  assert.deepEqual(column('win'), stats.by_length.wins.filter(([, n]) => n > 0), 'wins by length');
  assert.deepEqual(column('loss'), stats.by_length.losses.filter(([, n]) => n > 0), 'losses by length');
  assert.equal(shown.rows.win.positions, figure(stats.totals.wins));
  assert.equal(shown.rows.win.longest, String(stats.max_win));
  assert.deepEqual([stats.totals.wins, stats.totals.draws, stats.totals.losses], [row.counts.win, row.counts.draw, row.counts.loss], 'the index\'s counts');
  assert.equal(stats.max_win, row.longest_win.plies);
  await screenshot(page, 'four-men.png');
});

test('a narrow window: nothing wider than the screen, the board and the moves in reach', async (t) => {
  const page = await newPage(t, { width: 360, height: 740 });
  await open(page, POSITIONS[0].fen);
  await page.click('#maps-area > summary');
  await page.waitForSelector('figure[data-map="h1-w"] .cell[data-category]');
  const widths = await page.evaluate(() => ({ page: document.documentElement.scrollWidth, screen: innerWidth }));
  assert.ok(widths.page <= widths.screen, `page ${widths.page} px wide in a ${widths.screen} px window`);
  const board = await page.$eval('#board', (el) => el.getBoundingClientRect().width);
  assert.ok(board > 300, `board ${board} px`);
  await screenshot(page, 'narrow.png');
});

test('the keyboard alone: set up, reach a move with Tab, play it with Enter', async (t) => {
  const page = await newPage(t);
  await open(page, POSITIONS[0].fen);
  await page.focus('#setup-input');
  await page.keyboard.type('Bd2 Kd5 Rd7 B');
  await page.keyboard.press('Enter');
  const start = POSITIONS[1].fen;
  await waitForPosition(page, start);
  const answer = await answerOf(start);
  let focused = '';
  for (let i = 0; i < 40 && !focused; i++) {
    await page.keyboard.press('Tab');
    focused = await page.evaluate(() => document.activeElement.dataset.uci || '');
  }
  assert.equal(focused, answer.moves[0].uci, 'Tab reaches the best move first');
  // Focus draws the move's arrow, as hovering does.
  await page.waitForSelector('#board svg.cg-shapes g, #board svg g path', { state: 'attached' });
  await page.keyboard.press('Enter');
  const next = fenAfter(start, answer.moves[0].uci);
  await waitForPosition(page, next);
  // F flips the board: Black at the bottom, the men where they were.
  await page.keyboard.press('f');
  await page.waitForSelector('#board.orientation-black');
  const leftmost = await page.$$eval('#board coords.files coord', (els) =>
    els.map((e) => [e.getBoundingClientRect().left, e.textContent]).sort((x, y) => x[0] - y[0])[0][1]);
  assert.equal(leftmost.toLowerCase(), 'h', 'the h-file at the left');
  assert.deepEqual(await readPieces(page), piecesOfFen(next));
  await screenshot(page, 'flipped.png');
});
