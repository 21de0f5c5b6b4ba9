// The board page's pasted game in headless chromium: the line as the server
// annotates it, each answered position a link that sets it on the board; a
// game that does not read named beside the box; and the page without its
// board library saying so in words.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  startServer, stopServer, launchBrowser, waitForPosition, newCheckedPage,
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

// Four men into the bishops' ending whose White to move loses in 47 plies,
// with lichess's clock comments: a slow move, then a win given away.
const game = [
  '[Event "Rated Antichess game"]', '[Site "https://lichess.org/AbCdEfGh"]', '[Result "*"]',
  '[Variant "Antichess"]', '[FEN "8/8/K7/8/8/6R1/8/3bb3 b - - 0 30"]', '[SetUp "1"]', '',
  '30... Bxg3 { [%clk 0:00:41] } 31. Kb5 { [%clk 0:00:40] } 31... Ba4 { [%clk 0:00:39] } 32. Kxa4 *',
].join('\n');

async function annotated() {
  const response = await fetch(base + '/antichess/annotate', { method: 'POST', body: game });
  assert.equal(response.status, 200);
  return response.json();
}

async function paste(page, text) {
  await page.goto(base + '/');
  await page.waitForFunction(() => document.body.dataset.fen);
  await page.click('#annotate-area > summary');
  await page.fill('#annotate-input', text);
  await page.click('#annotate-form button[type=submit]');
}

test('a pasted game is shown with the notes the server gives, each position a link', async (t) => {
  const page = await newCheckedPage(browser, base, t);
  const want = await annotated();
  await paste(page, game);
  await page.waitForSelector('#annotate-line');
  const shown = await page.$$eval('#annotate-line .annotate-move', (moves) => moves.map((m) => {
    const position = m.querySelector('.annotate-position');
    const best = m.querySelector('.annotate-best');
    return {
      text: position.firstChild.textContent,
      fen: position.dataset.fen ?? null,
      mark: position.classList.contains('annotate-changed') ? '??' : position.classList.contains('annotate-slow') ? '?' : '',
      best: best ? { text: best.firstChild.textContent, fen: best.dataset.fen } : null,
    };
  }));
  assert.equal(shown.length, want.moves.length);
  want.moves.forEach((m, i) => {
    const number = m.side === 'w' ? `${m.number}.` : `${m.number}...`;
    assert.equal(shown[i].text, `${number}\u00a0${m.san}${m.mark}`);
    assert.equal(shown[i].mark, m.mark);
    assert.equal(shown[i].fen, m.dtw === null ? null : m.fen);
    assert.deepEqual(shown[i].best, m.best ? { text: `better ${m.best.san}`, fen: m.best.fen } : null);
  });
  // What the server found, seen on the page.
  assert.deepEqual(shown.map((s) => s.mark), ['', '?', '??', '']);
  assert.equal(shown[1].best.text, 'better Kb6');
  assert.match(await page.textContent('#annotate-line'), /30\.\.\.\u00a0Bxg3 \u221247/);
  assert.match(await page.textContent('#annotate-pgn pre'), /31\. Kb5\? \{ \[%dtw 30\] \[%clk 0:00:40\] \}/);

  // A click on a move's position, then on a better move, sets each on the board.
  await page.click('#annotate-line [data-ply="1"] .annotate-position');
  await waitForPosition(page, want.moves[1].fen);
  assert.equal(await page.evaluate(() => new URL(location.href).searchParams.get('fen')),
    want.moves[1].fen.replace(/ /g, '_'));
  await page.click('#annotate-line [data-ply="2"] .annotate-best');
  await waitForPosition(page, want.moves[2].best.fen);
  fs.mkdirSync(env.TRIODEX_ARTIFACTS, { recursive: true });
  await page.screenshot({ path: path.join(env.TRIODEX_ARTIFACTS, 'annotate.png'), fullPage: true });
});

test('a game that does not read is named beside the box', async (t) => {
  const page = await newCheckedPage(browser, base, t, { mayFail: ['/antichess/annotate'] });
  await paste(page, '[FEN "8/3r4/8/3k4/8/8/3B4/8 b - - 0 1"]\n1... Rd8 2. Bd3 *');
  await page.waitForFunction(() => document.getElementById('annotate-error').textContent !== '');
  assert.equal(await page.textContent('#annotate-error'),
    "Not a game we can read: line 2, column 13: move 2: 'Bd3' is not legal here");
  assert.equal(await page.$('#annotate-line'), null);
});

test('without its board library the page says so in words', async (t) => {
  // The page's files without node_modules, as a server started from an
  // install that lacks the library would serve them.
  const bare = fs.mkdtempSync(path.join(os.tmpdir(), 'triodex-web-'));
  for (const name of fs.readdirSync(env.TRIODEX_WEB))
    if (name !== 'node_modules') fs.cpSync(path.join(env.TRIODEX_WEB, name), path.join(bare, name), { recursive: true });
  const lacking = await startServer({ serve: env.TRIODEX_SERVE, data: env.TRIODEX_DATA, web: bare });
  const context = await browser.newContext();
  t.after(async () => {
    await context.close();
    await stopServer(lacking);
    fs.rmSync(bare, { recursive: true, force: true });
  });
  for (const address of ['/', '/train']) {
    const page = await context.newPage();
    await page.goto(lacking.base + address);
    await page.waitForSelector('#library-missing', { timeout: 5000 });
    const note = await page.textContent('#library-missing');
    assert.match(note, /^The board cannot be shown: its library, chessground, did not load/);
    assert.ok(await page.isVisible('#library-missing'), address);
  }
  // With the library the note never appears.
  const page = await newCheckedPage(browser, base, t);
  await page.goto(base + '/');
  await page.waitForFunction(() => document.body.dataset.fen);
  assert.equal(await page.$('#library-missing'), null);
});
