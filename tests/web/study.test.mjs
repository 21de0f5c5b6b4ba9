// The index of endings and the training page in headless chromium against
// triodex-serve: the index's rows are the server's figures, equal to /stats
// for every section, and name positions that open on the board; a training
// game's replies are the database's best moves, its end the result promised,
// and a move that spoils the result is flagged and taken back.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { parseFen, makeFen } from 'chessops/fen';
import { Antichess } from 'chessops/variant';
import { parseUci } from 'chessops/util';
import { parsePgn, startingPosition } from 'chessops/pgn';
import { parseSan } from 'chessops/san';
import {
  startServer, stopServer, launchBrowser, getJson, addressOf, waitForPosition, newCheckedPage, clickMove,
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

const newPage = (t, options) => newCheckedPage(browser, base, t, options);
const api = async (p) => {
  const r = await getJson(base, p);
  assert.equal(r.status, 200, `${p}: ${JSON.stringify(r.body)}`);
  return r.body;
};
const answerOf = (fen) => api('/antichess?fen=' + encodeURIComponent(fen));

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

// The index as the page draws it: one object a row, every cell's text, the
// shares' exact values and the positions the cells link to.
function readIndex(page) {
  return page.$$eval('#endings tbody tr', (trs) => trs.map((tr) => {
    const cell = (key) => tr.querySelector(`[data-key="${key}"]`);
    const link = (key) => {
      const a = cell(key).querySelector('a');
      return a ? { plies: Number(a.textContent), fen: a.dataset.fen, href: a.getAttribute('href') } : null;
    };
    return {
      ending: tr.dataset.ending,
      side: tr.dataset.side,
      positions: Number(cell('positions').textContent.replace(/,/g, '')),
      shares: Object.fromEntries(['win', 'draw', 'loss'].map((k) => [k, Number(cell(k).dataset.value)])),
      percents: Object.fromEntries(['win', 'draw', 'loss'].map((k) => [k, cell(k).textContent])),
      longest_win: link('longest_win'),
      longest_loss: link('longest_loss'),
      longest_capture: link('longest_capture'),
    };
  }));
}

async function openIndex(page, query = '') {
  await page.goto(base + '/endings' + query);
  await page.waitForFunction(() => document.body.dataset.rows !== undefined);
}

test('the index: every row of the server, the sections equal to /stats', async (t) => {
  const page = await newPage(t);
  await openIndex(page);
  const { endings } = await api('/stats/endings');
  const shown = await readIndex(page);
  assert.equal(shown.length, endings.length);
  let sections = 0;
  for (const [i, row] of endings.entries()) {
    const seen = shown[i];
    const name = `${row.ending} ${row.side}`;
    assert.deepEqual([seen.ending, seen.side], [row.ending, row.side], `row ${i} in the server's order`);
    for (const key of ['longest_win', 'longest_loss', 'longest_capture']) {
      assert.deepEqual(seen[key] && { plies: seen[key].plies, fen: seen[key].fen }, row[key], `${name} ${key}`);
      if (seen[key]) assert.equal(seen[key].href, addressOf(row[key].fen), `${name} ${key} link`);
    }
    if (!row.section) continue;
    sections += 1;
    const stats = await api(`/stats?ending=${row.ending}&side=${row.side}`);
    assert.equal(seen.positions, stats.totals.total, `${name} positions`);
    assert.deepEqual(seen.shares, stats.shares, `${name} shares`);
    for (const k of ['win', 'draw', 'loss']) assert.equal(seen.percents[k], `${(stats.shares[k] * 100).toFixed(1)}%`, `${name} ${k}`);
  }
  assert.equal(sections, 150, 'every section, both sides to move');
  await screenshot(page, 'endings.png');
});

test('the index sorts by each column and filters by the men', async (t) => {
  const page = await newPage(t);
  await openIndex(page);
  const { endings } = await api('/stats/endings');
  const plies = (x) => (x ? x.plies : 0);
  const columns = [
    ['positions', (r) => r.positions],
    ['win', (r) => r.shares.win],
    ['draw', (r) => r.shares.draw],
    ['loss', (r) => r.shares.loss],
    ['longest_win', (r) => plies(r.longest_win)],
    ['longest_loss', (r) => plies(r.longest_loss)],
    ['longest_capture', (r) => plies(r.longest_capture)],
  ];
  for (const [key, value] of columns) {
    // First click: largest first; second: smallest first.
    for (const direction of ['descending', 'ascending']) {
      await page.click(`#endings thead th[data-key="${key}"] button`);
      assert.equal(await page.getAttribute(`#endings thead th[data-key="${key}"]`, 'aria-sort'), direction);
      const values = (await readIndex(page)).map(value);
      const want = [...values].sort((a, b) => (direction === 'descending' ? b - a : a - b));
      assert.deepEqual(values, want, `${key} ${direction}`);
    }
  }
  await page.click('#endings thead th[data-key="ending"] button');
  const names = (await readIndex(page)).map((r) => r.ending);
  assert.equal(names[0], 'KvK', 'one man a side before one against two');

  const filters = [
    { men: 'K v ..', pawns: 'any', side: 'any', want: (r) => r.white === 'K' && r.black.length === 2 },
    { men: 'r v n.', pawns: 'any', side: 'w', want: (r) => r.white === 'R' && r.black.includes('N') && r.black.length === 2 && r.side === 'w' },
    { men: '. v BB', pawns: 'any', side: 'any', want: (r) => r.black === 'BB' },
    { men: 'QQ', pawns: 'any', side: 'b', want: (r) => (r.white + r.black).split('Q').length - 1 >= 2 && r.side === 'b' },
    { men: 'N', pawns: 'without', side: 'any', want: (r) => (r.white + r.black).includes('N') && !r.pawns },
    { men: '', pawns: 'with', side: 'any', want: (r) => r.pawns },
  ];
  for (const f of filters) {
    await page.fill('#filter-men', f.men);
    await page.selectOption('#filter-pawns', f.pawns);
    await page.selectOption('#filter-side', f.side);
    const rows = await readIndex(page);
    const want = endings.filter(f.want);
    assert.deepEqual(rows.map((r) => `${r.ending} ${r.side}`).sort(), want.map((r) => `${r.ending} ${r.side}`).sort(), JSON.stringify(f));
    assert.match(await page.textContent('#row-count'), new RegExp(`^${want.length} of ${endings.length} rows`));
  }
  // The filters and the order live in the address: a reload keeps them.
  await page.fill('#filter-men', 'K v ..');
  await page.selectOption('#filter-pawns', 'any');
  await page.selectOption('#filter-side', 'w');
  await page.click('#endings thead th[data-key="longest_loss"] button');
  const before = await readIndex(page);
  await page.reload();
  await page.waitForFunction(() => document.body.dataset.rows !== undefined);
  assert.deepEqual(await readIndex(page), before);
  await screenshot(page, 'endings-filtered.png');
});

test('the index\'s links open the positions they name on the board', async (t) => {
  const page = await newPage(t);
  await openIndex(page, '?sort=-longest_win');
  const rows = await readIndex(page);
  // Each position named carries its figure; the first few are opened.
  let opened = 0;
  for (const row of rows) {
    for (const key of ['longest_win', 'longest_loss', 'longest_capture']) {
      const link = row[key];
      if (!link) continue;
      const answer = await answerOf(link.fen);
      const value = key === 'longest_capture' ? Math.abs(answer.capture_plies) : key === 'longest_win' ? answer.dtw : -answer.dtw;
      assert.equal(value, link.plies, `${row.ending} ${row.side} ${key}`);
      if (opened >= 3 || key === 'longest_capture') continue;
      opened += 1;
      await page.click(`#endings tbody tr[data-ending="${row.ending}"][data-side="${row.side}"] [data-key="${key}"] a`);
      await waitForPosition(page, link.fen);
      assert.equal(new URL(page.url()).pathname, '/');
      const status = await page.textContent('#status');
      assert.match(status, new RegExp(`wins in ${link.plies} plies \\(DTW\\)`), `${row.ending} ${key}: ${status}`);
      await page.goBack();
      await page.waitForFunction(() => document.body.dataset.rows !== undefined);
    }
  }
  assert.equal(opened, 3);
});

// The training page: the position it shows, and a move made once it is the
// person's turn.
async function waitReady(page, fen) {
  await page.waitForFunction((want) => document.body.dataset.ready === 'yes' && (!want || document.body.dataset.fen === want), fen, { timeout: 60000 });
}
const trainingState = (page) => page.evaluate(() => {
  const { state } = window.triodexTraining;
  return { fen: state.fen, user: state.user, orientation: state.orientation, over: state.over, drawn: state.drawn, plies: state.plies.length };
});
const verdictOf = (page) => page.$eval('#verdict', (el) => ({ text: el.textContent, ...el.dataset }));

// The chessops game of a PGN, checked move by move: every SAN legal in
// antichess from the FEN tag, each variation from the position before the
// move it stands for. The main line's final FEN and its moves.
function replayPgn(pgn) {
  const games = parsePgn(pgn);
  assert.equal(games.length, 1);
  const game = games[0];
  assert.equal(game.headers.get('Variant'), 'Antichess');
  const play = (pos, node) => {
    const move = parseSan(pos, node.data.san);
    assert.ok(move, `${node.data.san} is legal in ${makeFen(pos.toSetup())}`);
    const next = pos.clone();
    next.play(move);
    return next;
  };
  const variations = [];
  // Follows the first child from `node`; each other child starts a line of
  // its own from the same position.
  const walk = (pos, node, line) => {
    let at = pos;
    while (node.children.length) {
      const [main, ...others] = node.children;
      for (const v of others) {
        const sans = [];
        variations.push(sans);
        walk(at, { children: [v] }, sans);
      }
      at = play(at, main);
      line.push(main.data.san);
      node = main;
    }
    return at;
  };
  const mainline = [];
  const end = walk(startingPosition(game.headers).unwrap(), game.moves, mainline);
  return { headers: game.headers, end: makeFen(end.toSetup()), mainline, variations };
}

const TRAINING = [
  { result: 'win', query: 'ending=RvNN&side=w&result=win&min=10&max=20&seed=7', promised: 'win' },
  { result: 'loss', query: 'ending=KvBB&side=w&result=loss&min=30&seed=3', promised: 'loss' },
  { result: 'draw', query: 'ending=KvNK&side=b&result=draw&seed=11', promised: 'draw' },
];

test('a training game played by the best moves: the database replies with its best and the result comes as promised', async (t) => {
  const page = await newPage(t);
  for (const c of TRAINING) {
    const drawn = await api('/random?' + c.query);
    await page.goto(base + '/train?' + c.query);
    await waitReady(page, drawn.fen);
    const s = await trainingState(page);
    assert.equal(s.user, drawn.side);
    assert.equal(s.orientation, drawn.side === 'w' ? 'white' : 'black', 'the person\'s side at the bottom');
    assert.equal(new URLSearchParams(new URL(page.url()).search).get('seed'), String(drawn.seed));
    let fen = drawn.fen;
    let plies = 0;
    // How often each position has stood on the board: board and side.
    const seen = new Map();
    const see = (f) => {
      const key = f.split(' ').slice(0, 2).join(' ');
      seen.set(key, (seen.get(key) || 0) + 1);
      return seen.get(key);
    };
    see(fen);
    let last = 0;
    // A draw goes on until a position comes a third time; the bound keeps a
    // fault from looping.
    for (let move = 0; move < 60; move++) {
      const answer = await answerOf(fen);
      const best = answer.moves[0];
      await clickMove(page, best.uci, s.orientation);
      const mine = fenAfter(fen, best.uci);
      await page.waitForFunction((prev) => document.body.dataset.ready === 'yes' && document.body.dataset.fen !== prev, fen);
      plies += 1;
      const now = await trainingState(page);
      const verdict = await verdictOf(page);
      // The last move of a game lost is no green "kept" with a DTW of 0
      // after it, which would read as a draw.
      const lost = Boolean(now.over) && now.over.winner !== null && now.over.winner !== s.user;
      assert.equal(verdict.mark, lost ? 'lost' : 'kept', `${fen}: ${best.san} keeps the result: ${verdict.text}`);
      if (lost) assert.doesNotMatch(verdict.text, /0 after/);
      assert.equal(Number(verdict.before), answer.dtw, 'DTW before');
      assert.equal(Number(verdict.after), 0 - best.dtw, 'DTW after');
      last = see(mine);
      if (now.fen === mine) {
        // Over with the person's move: no reply.
        assert.ok(now.over, `${mine}: no reply, the game is over`);
        fen = mine;
        break;
      }
      assert.ok(now.over || last < 3, `${mine} stood there a third time: the game is drawn`);
      // The database's reply is the first of its moves.
      fen = fenAfter(mine, (await answerOf(mine)).moves[0].uci);
      assert.equal(now.fen, fen, `the reply in ${mine} is the database's best`);
      plies += 1;
      last = see(fen);
      if (now.over) break;
      // A repetition ends the game at the third time a position stands, not before.
      assert.ok(last < 3, `${fen} stood there a third time: the game is drawn`);
    }
    const end = await trainingState(page);
    assert.ok(end.over, `${c.result}: the game ended`);
    const got = await page.$eval('#result', (el) => el.dataset.got);
    assert.equal(got, c.promised, `${c.result}: ${await page.textContent('#result')}`);
    if (c.result !== 'draw') assert.equal(plies, Math.abs(drawn.dtw), `${c.result}: the game lasts the DTW promised`);
    else {
      assert.equal(end.over.result, '1/2-1/2');
      assert.equal(last, 3, 'drawn at the third time the last position stood on the board');
      assert.match(end.over.text, /third time/);
    }
    await page.waitForFunction(() => document.body.dataset.pgn === 'ready');
    const pgn = await page.inputValue('#pgn');
    const game = replayPgn(pgn);
    assert.equal(game.end, fen, `${c.result}: the PGN's moves lead to the final position`);
    assert.equal(game.headers.get('Result'), end.over.result);
    assert.equal(game.headers.get('FEN'), drawn.fen);
    assert.deepEqual(game.variations, [], 'no variation where every move was the best');
    if (c.result === 'win') await screenshot(page, 'train-won.png');
  }
});

test('a move that spoils the win is flagged and taken back; the PGN shows the optimal line beside it', async (t) => {
  const page = await newPage(t);
  const query = 'ending=RvNN&side=w&result=win&min=10&max=20&seed=1';
  const drawn = await api('/random?' + query);
  await page.goto(base + '/train?' + query);
  await waitReady(page, drawn.fen);
  const answer = await answerOf(drawn.fen);
  const best = answer.moves[0];
  const spoiler = answer.moves.find((m) => m.category !== 'loss');
  const slower = answer.moves.find((m) => m.category === 'loss' && m.dtw !== best.dtw);
  assert.ok(spoiler && slower, 'the position has a move that spoils the win and a slower win');

  // Typed in the move box: the keyboard's way of moving.
  await page.fill('#move-input', spoiler.san);
  await page.press('#move-input', 'Enter');
  const mine = fenAfter(drawn.fen, spoiler.uci);
  const reply = await answerOf(mine);
  await waitReady(page, fenAfter(mine, reply.moves[0].uci));
  const verdict = await verdictOf(page);
  assert.equal(verdict.mark, 'spoiled');
  assert.match(verdict.text, new RegExp(`^${spoiler.san.replace(/[+]/g, '\\$&')}\\?\\? throws away the win`));
  assert.equal(verdict.best, best.uci);
  assert.equal(Number(verdict.after), 0 - spoiler.dtw);
  assert.equal(await page.$eval('#played .ply[data-by="user"]', (el) => el.className), 'ply spoiled');
  assert.equal(await page.$eval('#takeback', (el) => el.classList.contains('urgent')), true);
  await screenshot(page, 'train-spoiled.png');

  // Taken back: the start again, and nothing of the spoiled move is left.
  await page.click('#takeback');
  await waitReady(page, drawn.fen);
  assert.equal((await trainingState(page)).plies, 0);
  assert.equal((await verdictOf(page)).mark, 'taken-back');
  assert.equal(await page.$eval('#takeback', (el) => el.disabled), true);

  // A slower win keeps the result and is marked so; T takes it back too.
  await clickMove(page, slower.uci, 'white');
  await page.waitForFunction((want) => document.body.dataset.fen !== want, drawn.fen);
  await waitReady(page);
  assert.equal((await verdictOf(page)).mark, 'slower');
  await page.keyboard.press('t');
  await waitReady(page, drawn.fen);

  // The spoiling move again, then the game stopped: its PGN carries the
  // move's "??" and the optimal line as a variation.
  await page.fill('#move-input', spoiler.uci);
  await page.press('#move-input', 'Enter');
  await waitReady(page, fenAfter(mine, reply.moves[0].uci));
  await page.click('#stop');
  await page.waitForFunction(() => document.body.dataset.pgn === 'ready');
  const pgn = await page.inputValue('#pgn');
  const game = replayPgn(pgn);
  assert.equal(game.headers.get('Result'), '*');
  assert.equal(game.end, fenAfter(mine, reply.moves[0].uci));
  assert.deepEqual(game.mainline, [spoiler.san, reply.moves[0].san]);
  assert.ok(pgn.includes(`1. ${spoiler.san}??`), pgn);
  // The variation is the optimal line from the start, to the end of the game.
  const optimal = (await api('/antichess/mainline?fen=' + encodeURIComponent(drawn.fen))).mainline;
  assert.deepEqual(game.variations, [optimal.map((m) => m.san)]);
  assert.equal(optimal.length, drawn.dtw);
});

test('the form draws the position its kind and seed name', async (t) => {
  const page = await newPage(t, { mayFail: ['/random'] });
  await page.goto(base + '/train');
  await waitReady(page);
  await page.waitForFunction(() => document.getElementById('train-ending').dataset.loaded === 'yes');
  const cases = [
    { ending: 'QvK', side: 'b', result: 'loss', min: '5', max: '9', seed: '42' },
    { ending: 'any', side: 'any', result: 'any', min: '', max: '', seed: '9007199254740991' },
    { ending: 'BvBN', side: 'w', result: 'draw', min: '', max: '', seed: '0' },
  ];
  for (const c of cases) {
    await page.selectOption('#train-ending', c.ending);
    await page.selectOption('#train-side', c.side);
    await page.selectOption('#train-result', c.result);
    await page.fill('#train-min', c.min);
    await page.fill('#train-max', c.max);
    await page.fill('#train-seed', c.seed);
    await page.click('#new-position');
    const params = new URLSearchParams(Object.entries(c).filter(([, v]) => v !== ''));
    const drawn = await api('/random?' + params);
    await waitReady(page, drawn.fen);
    const s = await trainingState(page);
    assert.deepEqual(s.drawn, drawn, JSON.stringify(c));
    // The address names it: opened again, the same position.
    await page.reload();
    await waitReady(page, drawn.fen);
  }
  // Without a seed typed, a new position; a kind with none says so.
  await page.fill('#train-seed', '');
  await page.selectOption('#train-result', 'draw');
  await page.fill('#train-min', '1');
  await page.click('#new-position');
  await page.waitForFunction(() => document.getElementById('train-error').textContent !== '');
  assert.match(await page.textContent('#train-error'), /no position of that kind/);
  await screenshot(page, 'train-form.png');
});

test('the index at both widths: its headings stay in view, the narrow table shows shares, longest lines and train links', async (t) => {
  for (const viewport of [{ width: 1280, height: 800 }, { width: 390, height: 844 }]) {
    const page = await newPage(t, { viewport });
    await openIndex(page);
    await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight / 2));
    await page.waitForFunction(() => window.scrollY > 1000);
    const head = await page.$eval('#endings thead th[data-key="win"]', (el) => el.getBoundingClientRect().toJSON());
    assert.ok(head.top >= -0.5 && head.bottom <= 120, `${viewport.width}: the headings in view after scrolling (${head.top}..${head.bottom})`);
    const visible = await page.$$eval('#endings tbody tr:first-child > *', (cells) => cells
      .filter((c) => getComputedStyle(c).display !== 'none')
      .map((c) => ({ key: c.dataset.key, right: c.getBoundingClientRect().right })));
    const keys = visible.map((c) => c.key);
    for (const key of ['ending', 'side', 'win', 'draw', 'loss', 'longest_win', 'longest_loss', 'train']) assert.ok(keys.includes(key), `${viewport.width}: ${key} shown`);
    for (const c of visible) assert.ok(c.right <= viewport.width, `${viewport.width}: ${c.key} ends at ${c.right}`);
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth));
  }
});

test('the index\'s train links carry a length: positions near the longest of the ending', async (t) => {
  const page = await newPage(t);
  await openIndex(page);
  const { endings } = await api('/stats/endings');
  let tried = 0;
  for (const row of endings) {
    const href = await page.getAttribute(`#endings tbody tr[data-ending="${row.ending}"][data-side="${row.side}"] [data-key="train"] a`, 'href');
    const params = new URLSearchParams(href.split('?')[1]);
    assert.equal(params.get('level'), 'hard', href);
    const win = row.longest_win ? row.longest_win.plies : 0;
    const loss = row.longest_loss ? row.longest_loss.plies : 0;
    assert.equal(params.get('result'), win && win >= loss ? 'win' : loss ? 'loss' : 'draw', href);
    // The endings of the example and a few long ones, by seeds.
    const longest = Math.max(win, loss);
    if (!(row.ending === 'KvBB' || longest >= 40) || tried >= 6) continue;
    tried += 1;
    for (let seed = 1; seed <= 10; seed++) {
      params.set('seed', String(seed));
      const drawn = await api('/random?' + params);
      assert.ok(Math.abs(drawn.dtw) >= Math.max(Math.ceil(longest / 2), Math.min(10, longest)), `${href} seed ${seed}: DTW ${drawn.dtw} of ${longest}`);
    }
  }
  assert.ok(tried >= 3);
  // A link opens the training with its kind in the form.
  await Promise.all([page.waitForURL(/\/train\?/), page.click('#endings tbody tr[data-ending="KvBB"][data-side="w"] [data-key="train"] a')]);
  await waitReady(page);
  assert.equal(await page.inputValue('#train-level'), 'hard');
  const s = await trainingState(page);
  assert.equal(s.drawn.ending, 'KvBB');
  assert.ok(Math.abs(s.drawn.dtw) >= 24, `K v B+B hard: ${s.drawn.dtw}`);
});

test('training lengths: at least 10 plies by default, a chosen level, a bad seed named and the page usable', async (t) => {
  const page = await newPage(t, { mayFail: ['/random'] });
  await page.goto(base + '/train');
  await waitReady(page);
  await page.waitForFunction(() => document.getElementById('train-ending').dataset.loaded === 'yes');
  // The default form, ten new positions: none shorter than 10 plies.
  for (let i = 0; i < 10; i++) {
    const before = (await trainingState(page)).drawn.seed;
    await page.click('#new-position');
    await page.waitForFunction((seed) => {
      const { drawn } = window.triodexTraining.state;
      return drawn.seed !== seed && document.body.dataset.fen === drawn.fen && document.body.dataset.ready === 'yes';
    }, before);
    const s = await trainingState(page);
    assert.ok(Math.abs(s.drawn.dtw) >= 10, `default: ${s.drawn.fen} DTW ${s.drawn.dtw}`);
  }
  const row = (await api('/stats/endings')).endings.find((r) => r.ending === 'KvBB' && r.side === 'b');
  const longest = row.longest_win.plies;
  for (const [level, low, high] of [['longest', longest, longest], ['easy', 3, 9], ['hard', Math.ceil(longest / 2), longest]]) {
    await page.selectOption('#train-ending', 'KvBB');
    await page.selectOption('#train-side', 'b');
    await page.selectOption('#train-result', 'win');
    await page.selectOption('#train-level', level);
    await page.fill('#train-seed', '5');
    await page.click('#new-position');
    const drawn = await api(`/random?ending=KvBB&side=b&result=win&level=${level}&seed=5`);
    await page.waitForFunction(([want, lv]) => document.body.dataset.ready === 'yes' && document.body.dataset.fen === want &&
      new URLSearchParams(location.search).get('level') === lv, [drawn.fen, level]);
    assert.ok(drawn.dtw >= low && drawn.dtw <= high, `${level}: ${drawn.dtw} in ${low}..${high}`);
    assert.equal((await trainingState(page)).drawn.dtw, drawn.dtw);
  }
  // A seed that is no number: named beside the form, and the next "New
  // position" draws afresh rather than failing again.
  for (const bad of ['abc', '9007199254740992', '-1']) {
    const { fen: before, drawn: { seed: seed } } = await trainingState(page);
    await page.fill('#train-seed', bad);
    await page.click('#new-position');
    await page.waitForFunction(() => document.getElementById('train-error').textContent !== '');
    assert.match(await page.textContent('#train-error'), /seed/);
    assert.equal(await page.getAttribute('#train-seed', 'aria-invalid'), 'true');
    assert.equal((await trainingState(page)).fen, before, 'the game kept');
    await page.click('#new-position');
    // A new game drawn: the server's seed, not the refused one, and no error.
    await page.waitForFunction((old) => {
      const { drawn } = window.triodexTraining.state;
      return drawn.seed !== old && document.body.dataset.fen === drawn.fen && document.body.dataset.ready === 'yes';
    }, seed);
    assert.equal(await page.textContent('#train-error'), '');
    assert.match(await page.inputValue('#train-seed'), /^\d+$/, 'the seed drawn in the box');
    assert.equal(await page.getAttribute('#train-seed', 'aria-invalid'), 'false');
  }
  // A bad seed in the address: the server's error, then a position at the next click.
  await page.goto(base + '/train?seed=x');
  await page.waitForFunction(() => document.getElementById('train-error').textContent !== '');
  assert.match(await page.textContent('#train-error'), /seed/);
  assert.equal(await page.evaluate(() => window.triodexTraining.state.drawn), null, 'nothing drawn yet');
  await page.click('#new-position');
  await page.waitForFunction(() => window.triodexTraining.state.drawn !== null && document.body.dataset.ready === 'yes');
  assert.equal(await page.textContent('#train-error'), '');
});

test('after a ?? the task says the result is gone; the best move only when asked for', async (t) => {
  const page = await newPage(t);
  const query = 'ending=RvNN&side=w&result=win&min=10&max=20&seed=1';
  const drawn = await api('/random?' + query);
  await page.goto(base + '/train?' + query);
  await waitReady(page, drawn.fen);
  const answer = await answerOf(drawn.fen);
  const best = answer.moves[0];
  const spoiler = answer.moves.find((m) => m.category !== 'loss');
  await page.fill('#move-input', spoiler.uci);
  await page.press('#move-input', 'Enter');
  const mine = fenAfter(drawn.fen, spoiler.uci);
  const reply = await answerOf(mine);
  const now = fenAfter(mine, reply.moves[0].uci);
  await waitReady(page, now);
  const left = await answerOf(now);
  assert.match(await page.textContent('#task'), new RegExp(`The win is gone: a ${left.category} (in \\d+ plies? )?with best play now`));
  assert.doesNotMatch(await page.textContent('#task'), /^You play White\. Win:/);
  const verdict = await verdictOf(page);
  assert.equal(verdict.mark, 'spoiled');
  assert.ok(!verdict.text.includes(best.san), `the verdict names no best move: ${verdict.text}`);
  assert.equal(await page.textContent('#best-move'), '');
  await page.click('#show-best');
  assert.match(await page.textContent('#best-move'), new RegExp(`The best move there was ${best.san.replace(/[+]/g, '\\$&')}: a win in ${-best.dtw} plies`));
  // Taken back: the task is the start's again.
  await page.keyboard.press('t');
  await waitReady(page, drawn.fen);
  assert.match(await page.textContent('#task'), /^You play White\. Win:/);
  assert.equal(await page.isHidden('#show-best'), true);
});
