// The three pages as a player meets them beyond the fast paths: a slow
// server (answers held back until the test lets them through, so that no
// case depends on timing), keys against buttons, pages without JavaScript,
// accessibility by axe-core with every panel open, colours from the mover's
// side, the board's coordinates, and screenshots of each page at a wide and
// a narrow window.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { parseFen, makeFen } from 'chessops/fen';
import { Antichess } from 'chessops/variant';
import { parseUci } from 'chessops/util';
import {
  startServer, stopServer, launchBrowser, getJson, addressOf, readPieces, piecesOfFen, readMoves,
  waitForPosition, newCheckedPage, clickMove,
} from './support.mjs';

const env = process.env;
const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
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

function fenAfter(fen, uci) {
  const pos = Antichess.fromSetup(parseFen(fen).unwrap()).unwrap();
  const move = parseUci(uci);
  assert.ok(pos.isLegal(move), `${uci} is not legal in ${fen}`);
  pos.play(move);
  return makeFen(pos.toSetup());
}

function screenshot(page, name) {
  fs.mkdirSync(env.TRIODEX_ARTIFACTS, { recursive: true });
  return page.screenshot({ path: path.join(env.TRIODEX_ARTIFACTS, name), fullPage: true });
}

// Holds every request to `pathname` until `release()`: the page as a slow
// server shows it. `first` resolves once the page has asked. After the
// release the route stays, letting every request through at once.
async function holdAnswers(page, pathname) {
  let open;
  const gate = new Promise((resolve) => { open = resolve; });
  const match = (url) => url.pathname === pathname;
  await page.route(match, async (route) => {
    await gate;
    await route.continue();
  });
  const first = page.waitForRequest((r) => match(new URL(r.url())));
  return {
    first,
    release: async () => {
      open();
    },
  };
}

const disabled = (page, ids) => page.evaluate((list) => list.map((id) => document.getElementById(id).disabled), ids);
const CONTROLS = ['first', 'back', 'forward', 'last', 'best', 'to-end'];

test('a slow server: the position of the address drawn at once, the controls disabled until its answer', async (t) => {
  const page = await newPage(t);
  const fen = '8/3r4/8/3k4/8/8/3B4/8 b - - 0 1';
  const held = await holdAnswers(page, '/antichess/setup');
  await page.goto(base + addressOf(fen));
  await held.first;
  // Drawn from the address, not an ordinary chess opening: the three men.
  await page.waitForFunction((n) => document.querySelectorAll('#board cg-board piece').length === n, 3);
  assert.deepEqual(await readPieces(page), piecesOfFen(fen));
  assert.deepEqual(await disabled(page, CONTROLS), CONTROLS.map(() => true));
  assert.equal(await page.getAttribute('#status', 'class'), 'waiting');
  assert.equal(await page.evaluate(() => document.body.dataset.fen), undefined, 'not drawn as answered yet');
  await held.release();
  await waitForPosition(page, fen);
  assert.equal(await page.$eval('#best', (el) => el.disabled), false);
  assert.notEqual(await page.getAttribute('#status', 'class'), 'waiting');
});

test('a slow server: a move shows at once, the page waits, then its answer', async (t) => {
  const page = await newPage(t);
  const start = '8/8/8/4nn2/8/8/8/7R w - - 0 1';
  await page.goto(base + addressOf(start));
  await waitForPosition(page, start);
  // A move whose position the page has not asked for yet.
  const move = (await answerOf(start)).moves.at(-1);
  const next = fenAfter(start, move.uci);
  const held = await holdAnswers(page, '/antichess');
  await page.click(`#moves button.move[data-uci="${move.uci}"]`);
  await held.first;
  await page.waitForFunction((want) => {
    const els = document.querySelectorAll('#board cg-board piece:not(.fading):not(.ghost)');
    return els.length === want && [...els].every((e) => !e.cgAnimating);
  }, Object.keys(piecesOfFen(next)).length, { polling: 'raf' });
  assert.deepEqual(await readPieces(page), piecesOfFen(next), 'the man moved before the answer');
  assert.equal(await page.getAttribute('#status', 'class'), 'waiting');
  assert.equal(await page.getAttribute('#status', 'aria-busy'), 'true');
  assert.ok((await page.$$eval('#moves button.move', (els) => els.map((e) => e.disabled))).every(Boolean), 'the old moves cannot be played');
  assert.equal(await page.$eval('#best', (el) => el.disabled), true);
  await held.release();
  await waitForPosition(page, next);
  assert.equal(await page.getAttribute('#status', 'aria-busy'), null);
  assert.ok((await readMoves(page)).length > 0);
});

test('a slow server in training: the move on the board at once, the verdict with the reply', async (t) => {
  const page = await newPage(t);
  const query = 'ending=RvNN&side=w&result=win&min=10&max=20&seed=7';
  const drawn = await api('/random?' + query);
  await page.goto(base + '/train?' + query);
  await page.waitForFunction((want) => document.body.dataset.ready === 'yes' && document.body.dataset.fen === want, drawn.fen);
  const best = (await answerOf(drawn.fen)).moves[0];
  const mine = fenAfter(drawn.fen, best.uci);
  const held = await holdAnswers(page, '/antichess');
  await clickMove(page, best.uci, 'white');
  await held.first;
  assert.deepEqual(await readPieces(page), piecesOfFen(mine), 'the man on its new square');
  assert.equal(await page.$eval('#verdict', (el) => el.dataset.mark), 'waiting');
  assert.equal(await page.textContent('#verdict'), '', 'no verdict before the reply');
  assert.match(await page.textContent('#task'), /The database is replying/);
  assert.equal(await page.$eval('#move-input', (el) => el.disabled), true);
  await held.release();
  const reply = (await answerOf(mine)).moves[0];
  await page.waitForFunction((want) => document.body.dataset.ready === 'yes' && document.body.dataset.fen === want, fenAfter(mine, reply.uci));
  assert.equal(await page.$eval('#verdict', (el) => el.dataset.mark), 'kept');
});

test('keys do what their buttons do, and nothing where the button is disabled', async (t) => {
  const page = await newPage(t);
  // A draw: "Play to the end" is disabled, so E must leave the line alone.
  const start = 'R7/8/8/4nn2/8/8/8/8 w - - 0 1';
  await page.goto(base + addressOf(start));
  await waitForPosition(page, start);
  const first = (await answerOf(start)).moves[0];
  await page.click('#moves button.move.best');
  const next = fenAfter(start, first.uci);
  await waitForPosition(page, next);
  await page.keyboard.press('ArrowLeft');
  await waitForPosition(page, start);
  assert.equal(await page.$eval('#to-end', (el) => el.disabled), true);
  await page.keyboard.press('e');
  // A request of the page's after the key: the browser reports requests in
  // the order they are made, so one that E made would be seen before it.
  await page.evaluate((f) => fetch('/antichess?fen=' + encodeURIComponent(f)).then((r) => r.status), start);
  assert.deepEqual(page.requests.filter((u) => u.includes('/antichess/mainline')), [], 'E asked for no line');
  assert.deepEqual(await page.$$eval('#line .ply:not(.start)', (els) => els.map((e) => e.textContent)), [first.san], 'the line kept');
  await page.keyboard.press('ArrowRight');
  await waitForPosition(page, next);

  // Space on a focused move plays that move, not the best one.
  const answer = await answerOf(next);
  const other = answer.moves.at(-1);
  assert.notEqual(other.uci, answer.moves[0].uci);
  await page.focus(`#moves button.move[data-uci="${other.uci}"]`);
  await page.keyboard.press('Space');
  await waitForPosition(page, fenAfter(next, other.uci));
  // And Space with nothing focused plays the best move.
  await page.evaluate(() => document.activeElement.blur());
  const after = fenAfter(next, other.uci);
  const best = (await answerOf(after)).moves[0];
  await page.keyboard.press('Space');
  await waitForPosition(page, fenAfter(after, best.uci));
});

test('without JavaScript every page says so and points to the probe and the API', async (t) => {
  const context = await browser.newContext({ javaScriptEnabled: false });
  t.after(() => context.close());
  const page = await context.newPage();
  for (const p of ['/', '/endings', '/train']) {
    await page.goto(base + p);
    const text = await page.textContent('noscript');
    assert.match(text, /needs JavaScript/, p);
    assert.match(text, /triodex-probe/, p);
    const href = await page.getAttribute('.noscript a[href^="/antichess"]', 'href');
    assert.ok(await page.isVisible('.noscript'), p);
    const linked = await getJson(base, href);
    assert.equal(linked.status, 200, `${p}: the API example answers`);
  }
});

test('colours from the side to move: good, drawn, bad, the same in the moves, the status and the maps', async (t) => {
  const page = await newPage(t);
  // Black to move wins: its winning moves are good for it.
  const fen = '1q6/8/8/8/3K4/8/8/6r1 b - - 0 1';
  await page.goto(base + addressOf(fen));
  await waitForPosition(page, fen);
  assert.equal(await page.getAttribute('#status', 'class'), 'good');
  const tones = await page.$$eval('#moves button.move', (els) => els.map((e) => [e.closest('.move-group').dataset.group, [...e.classList].find((c) => ['good', 'draw', 'bad'].includes(c))]));
  const want = { win: 'good', draw: 'draw', loss: 'bad' };
  for (const [group, tone] of tones) assert.equal(tone, want[group], `${group} moves`);
  const colour = (selector) => page.$eval(selector, (el) => getComputedStyle(el).borderLeftColor);
  assert.equal(await colour('#moves .move.good'), 'rgb(29, 116, 49)');
  await page.click('#maps-area > summary');
  await page.waitForSelector('#maps figure.map .cell[data-category]');
  const cells = await page.$$eval('#maps .cell[data-tone]', (els) => els.map((e) => [e.dataset.category, e.dataset.tone, getComputedStyle(e).backgroundColor]));
  const rgb = (text) => text.match(/\d+/g).map(Number);
  let seen = 0;
  for (const [category, tone, background] of cells) {
    assert.equal(tone, want[category]);
    const [r, g] = rgb(background);
    if (tone === 'good') assert.ok(g > r, `a win for the side to move is green: ${background}`);
    if (tone === 'bad') assert.ok(r > g, `a loss for the side to move is red: ${background}`);
    seen += tone !== 'draw';
  }
  assert.ok(seen > 50);
  // The legend's ramps in the same hues.
  const ramps = await page.$$eval('#maps .legend [data-tone] .ramp', (els) => els.map((e) => [e.parentElement.dataset.tone, getComputedStyle(e).backgroundImage]));
  for (const [tone, image] of ramps) {
    const [r, g] = rgb(image);
    assert.ok(tone === 'good' ? g > r : r > g, `${tone} legend: ${image}`);
  }
});

test('the board\'s coordinates: lower-case files below it, ranks beside it, over no square', async (t) => {
  const page = await newPage(t);
  const fen = 'R6r/8/8/8/8/8/8/r6R w - - 0 1';
  await page.goto(base + addressOf(fen));
  await page.waitForFunction(() => document.body.dataset.fen);
  const seen = await page.evaluate(() => {
    const board = document.querySelector('#board cg-board').getBoundingClientRect();
    const files = [...document.querySelectorAll('#board coords.files coord')].map((c) => ({ text: c.innerText, box: c.getBoundingClientRect() }));
    const ranks = [...document.querySelectorAll('#board coords.ranks coord')].map((c) => ({ text: c.innerText, box: c.getBoundingClientRect() }));
    return { board, files, ranks };
  });
  assert.deepEqual(seen.files.map((f) => f.text), [...'abcdefgh']);
  for (const f of seen.files) assert.ok(f.box.top >= seen.board.bottom - 0.5, `file ${f.text} below the board`);
  for (const r of seen.ranks) assert.ok(r.box.right <= seen.board.left + 0.5, `rank ${r.text} left of the board`);
});

test('a lichess link without the side to move: White, as lichess takes it, and the page says so', async (t) => {
  const page = await newPage(t);
  await page.goto(base + addressOf('8/3r4/8/3k4/8/8/3B4/8 b - - 0 1'));
  await page.waitForFunction(() => document.body.dataset.fen);
  await page.fill('#setup-input', 'https://lichess.org/analysis/antichess/8/8/8/4nn2/8/8/8/7R');
  await page.press('#setup-input', 'Enter');
  await waitForPosition(page, '8/8/8/4nn2/8/8/8/7R w');
  assert.match(await page.textContent('#setup-note'), /White to move, as lichess takes it/);
  assert.equal(await page.textContent('#setup-error'), '');
  assert.match(await page.textContent('#status'), /^White to move/);
});

// axe-core in the page: every violation with its nodes, for the message.
async function axeViolations(page) {
  await page.addScriptTag({ path: AXE });
  const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  return result.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join('; ')}`);
}

const WIDTHS = [{ width: 1280, height: 800 }, { width: 390, height: 844 }];

test('every page at both widths, every panel open: no axe-core violation, nothing wider than the window; screenshots', async (t) => {
  for (const viewport of WIDTHS) {
    const page = await newPage(t, { viewport });
    const w = viewport.width;
    const fen = '8/8/8/4nn2/8/8/8/7R w - - 0 1';
    await page.goto(base + addressOf(fen));
    await waitForPosition(page, fen);
    await page.click('#maps-area > summary');
    await page.click('#stats-area > summary');
    await page.waitForSelector('#maps figure.map .cell[data-category]');
    await page.waitForSelector('#stats svg.histogram rect');
    await page.click('#stats .length-table > summary');
    await page.hover('#moves button.move.best');
    assert.deepEqual(await axeViolations(page), [], `board page at ${w}`);
    const width = () => page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok((await width()) <= w, `board page ${await width()} px wide at ${w}`);
    await screenshot(page, `board-${w}.png`);
    // The console's measure too, with its own words.
    await page.click('#stats [data-choice="measure"] button[data-value="console"]');
    await page.waitForFunction(() => document.getElementById('stats').dataset.shown === 'console');
    assert.deepEqual(await axeViolations(page), [], `board page, console measure, at ${w}`);

    await page.goto(base + '/endings');
    await page.waitForFunction(() => document.body.dataset.rows !== undefined);
    assert.deepEqual(await axeViolations(page), [], `index at ${w}`);
    assert.ok((await width()) <= w, `index ${await width()} px wide at ${w}`);
    await screenshot(page, `endings-${w}.png`);

    await page.goto(base + '/train?ending=RvNN&side=w&result=win&min=10&max=20&seed=1');
    await page.waitForFunction(() => document.body.dataset.ready === 'yes');
    const answer = await page.evaluate(() => window.triodexTraining.state.answer);
    // A move that is not the best, so that "show the best move" is offered too.
    const slower = answer.moves.find((m) => m.uci !== answer.moves[0].uci);
    await page.fill('#move-input', slower.uci);
    await page.press('#move-input', 'Enter');
    await page.waitForFunction(() => document.body.dataset.ready === 'yes' && document.getElementById('verdict').dataset.mark !== 'waiting');
    await page.click('#show-best');
    await page.click('#stop');
    await page.waitForFunction(() => document.body.dataset.pgn === 'ready');
    assert.deepEqual(await axeViolations(page), [], `training at ${w}`);
    assert.ok((await width()) <= w, `training ${await width()} px wide at ${w}`);
    await screenshot(page, `train-${w}.png`);
  }
});

test('move buttons name the move and its result for a screen reader', async (t) => {
  const page = await newPage(t);
  const fen = '8/8/8/4nn2/8/8/8/7R w - - 0 1';
  await page.goto(base + addressOf(fen));
  await waitForPosition(page, fen);
  const answer = await answerOf(fen);
  // The accessible name from the text, its parts apart; the result in words as the description.
  const names = await page.$$eval('#moves button.move', (els) => els.map((e) => [e.textContent, e.title]));
  answer.moves.forEach((m, i) => {
    const plies = (n) => `${Math.abs(n)} ${Math.abs(n) === 1 ? 'ply' : 'plies'}`;
    const winner = m.category === 'loss' ? 'White' : 'Black';
    const want = m.category === 'draw' ? [m.san, `${m.san}: then a draw`]
      : [`${m.san}, DTW ${Math.abs(m.dtw)}, capture in ${Math.abs(m.capture_plies)}`,
        `${m.san}: then ${winner} wins in ${plies(m.dtw)}, the next capture in ${plies(m.capture_plies)}`];
    assert.deepEqual(names[i], want);
  });
});

test('a pawn set\'s histogram at both widths: labels apart and readable, a scale, the counts in a table, positions in notation', async (t) => {
  for (const viewport of WIDTHS) {
    const page = await newPage(t, { viewport });
    const fen = '8/8/8/3kn3/8/8/P7/8 w - - 0 1';
    await page.goto(base + addressOf(fen));
    await waitForPosition(page, fen);
    await page.click('#stats-area > summary');
    await page.waitForSelector('#stats svg.histogram rect');
    const seen = await page.evaluate(() => {
      const box = (e) => e.getBoundingClientRect().toJSON();
      return {
        labels: [...document.querySelectorAll('#stats svg.histogram text.length')].map((e) => ({ text: e.textContent, ...box(e) })),
        ticks: [...document.querySelectorAll('#stats svg.histogram text.tick')].map((e) => e.textContent),
        rows: [...document.querySelectorAll('#stats .length-table tbody tr')].length,
        lengths: new Set([...document.querySelectorAll('#stats svg.histogram rect')].map((e) => e.dataset.plies)).size,
        links: [...document.querySelectorAll('#stats ol.longest a')].map((a) => a.textContent),
      };
    });
    assert.ok(seen.labels.length >= 5, `${viewport.width}: ${seen.labels.length} labels`);
    for (const l of seen.labels) assert.ok(l.height >= 10, `${viewport.width}: label ${l.text} ${l.height} px high`);
    for (let i = 1; i < seen.labels.length; i++) {
      assert.ok(seen.labels[i - 1].right + 2 <= seen.labels[i].left, `${viewport.width}: labels ${seen.labels[i - 1].text} and ${seen.labels[i].text} apart`);
    }
    assert.ok(seen.ticks.includes('1') && seen.ticks.includes('100'), `${viewport.width}: the scale ${seen.ticks}`);
    assert.equal(seen.rows, seen.lengths, 'a row of counts for every length');
    assert.ok(seen.links.length > 0);
    for (const text of seen.links) assert.match(text, /^P[a-h][2-7] v [NK][a-h][1-8] [NK][a-h][1-8] W$/);
  }
});

test('a histogram with room for them carries each bar\'s count', async (t) => {
  const page = await newPage(t, { viewport: WIDTHS[0] });
  const fen = '8/8/8/4nn2/8/8/8/7R w - - 0 1';
  await page.goto(base + addressOf(fen));
  await waitForPosition(page, fen);
  await page.click('#stats-area > summary');
  await page.waitForSelector('#stats svg.histogram rect');
  const seen = await page.evaluate(() => ({
    bars: [...document.querySelectorAll('#stats svg.histogram rect')].map((e) => Number(e.dataset.count).toLocaleString('en')).sort(),
    counts: [...document.querySelectorAll('#stats svg.histogram text.count')].map((e) => e.textContent).sort(),
  }));
  assert.ok(seen.bars.length > 10);
  assert.deepEqual(seen.counts, seen.bars);
});

test('the page\'s files: the pinned library cached for a year, our own files revalidated', async (t) => {
  const page = await newPage(t);
  const seen = [];
  page.on('response', (r) => {
    const url = new URL(r.url());
    if (url.origin === base && !/^\/(antichess|stats|board|random)/.test(url.pathname)) {
      seen.push({ path: url.pathname + url.search, status: r.status(), cache: r.headers()['cache-control'], etag: r.headers().etag });
    }
  });
  const fen = '8/8/8/4nn2/8/8/8/7R w - - 0 1';
  await page.goto(base + addressOf(fen));
  await waitForPosition(page, fen);
  const vendor = seen.filter((s) => s.path.startsWith('/vendor/'));
  const own = seen.filter((s) => !s.path.startsWith('/vendor/'));
  assert.ok(vendor.length >= 4, `the library's files: ${vendor.map((s) => s.path)}`);
  assert.ok(own.some((s) => s.path === '/app.js') && own.some((s) => s.path.startsWith('/?fen=')), `our files: ${own.map((s) => s.path)}`);
  for (const s of vendor) assert.equal(s.cache, 'public, max-age=31536000, immutable', s.path);
  for (const s of own) {
    assert.equal(s.cache, 'no-cache', s.path);
    assert.ok(s.etag, `${s.path} has an ETag to revalidate with`);
    // Revalidated: the same file again is a 304 without a body.
    const again = await fetch(base + s.path, { headers: { 'If-None-Match': s.etag } });
    assert.equal(again.status, 304, s.path);
  }
});
