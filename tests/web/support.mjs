// What the browser tests and the page benchmark share: a triodex-serve on an
// ephemeral loopback port, a headless chromium, and readers of the page.
import { spawn } from 'node:child_process';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';

// Starts the server and resolves with its base address once it says where it
// listens; bounded in time.
export function startServer({ serve, data, web }) {
  const args = ['--host', '127.0.0.1', '--port', '0', '--data', data];
  if (web) args.push('--web', web);
  const child = spawn(serve, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let seen = '';
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`triodex-serve did not say where it listens within 10 s:\n${seen}`));
    }, 10000);
    const look = (chunk) => {
      seen += chunk;
      const found = seen.match(/https?:\/\/(127\.0\.0\.1|localhost):(\d+)/);
      if (found) {
        clearTimeout(timer);
        resolve({ base: `http://127.0.0.1:${found[2]}`, child, log: () => seen });
      }
    };
    child.stdout.setEncoding('utf8').on('data', look);
    child.stderr.setEncoding('utf8').on('data', (chunk) => {
      // The access log grows with every request; keep only the start.
      if (seen.length < 20000) seen += chunk;
      look('');
    });
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`triodex-serve ended (${code ?? signal}) before it listened:\n${seen}`));
    });
  });
}

export async function stopServer(server) {
  if (!server || server.child.exitCode !== null) return;
  const ended = new Promise((resolve) => server.child.on('exit', resolve));
  server.child.kill('SIGTERM');
  const timer = setTimeout(() => server.child.kill('SIGKILL'), 5000);
  await ended;
  clearTimeout(timer);
}

export function launchBrowser(executablePath) {
  return chromium.launch({
    executablePath,
    // playwright adds --no-sandbox itself where it runs as root.
    args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run'],
  });
}

export async function getJson(base, path) {
  const response = await fetch(base + path);
  const text = await response.text();
  let body;
  try {
    body = JSON.parse(text);
  } catch {
    body = text;
  }
  return { status: response.status, body };
}

export const addressOf = (fen) => '/?fen=' + fen.trim().replace(/ /g, '_');

// The men chessground shows, as {square: FEN letter}: what a person sees.
export function readPieces(page) {
  return page.$$eval('#board cg-board piece:not(.fading):not(.ghost)', (els) => {
    const letters = { king: 'k', queen: 'q', rook: 'r', bishop: 'b', knight: 'n', pawn: 'p' };
    const pieces = {};
    for (const el of els) {
      const colour = el.classList.contains('white') ? 'w' : 'b';
      const type = Object.keys(letters).find((t) => el.classList.contains(t));
      pieces[el.cgKey] = colour === 'w' ? letters[type].toUpperCase() : letters[type];
    }
    return pieces;
  });
}

export function piecesOfFen(fen) {
  const pieces = {};
  fen.split(' ')[0].split('/').forEach((rank, i) => {
    let file = 0;
    for (const c of rank) {
      if (c >= '1' && c <= '8') file += Number(c);
      else pieces['abcdefgh'[file++] + (8 - i)] = c;
    }
  });
  return pieces;
}

export function readMoves(page) {
  return page.$$eval('#moves button.move', (els) => els.map((el) => ({
    uci: el.dataset.uci,
    san: el.dataset.san,
    category: el.dataset.category,
    dtw: Number(el.dataset.dtw),
    // Empty for a position with a pawn, whose capture distance is null.
    dtc: el.dataset.dtc === '' ? null : Number(el.dataset.dtc),
    group: el.closest('.move-group').dataset.group,
    badges: [...el.querySelectorAll('.badge')].map((b) => b.textContent),
  })));
}

// Resolves once the page shows `fen` with its move list and chessground has
// drawn its men.
export async function waitForPosition(page, fen, timeout = 60000) {
  await page.waitForFunction(([want, placement]) => {
    if (document.body.dataset.fen !== want) return false;
    const els = document.querySelectorAll('#board cg-board piece:not(.fading):not(.ghost)');
    const seen = [...els].filter((e) => !e.cgAnimating).length;
    return seen === placement;
  }, [fen, Object.keys(piecesOfFen(fen)).length], { timeout, polling: 'raf' });
}

// A fresh page that records every request it makes, so that a test can check
// that nothing left the server, and fails on any script error or message
// of the browser's console. Only the paths in `mayFail` may answer with an
// error status (and log it); every file and query of the page must load,
// and a position refused is no failed request.
export async function newCheckedPage(browser, base, t, { viewport = { width: 1200, height: 900 }, mayFail = [] } = {}) {
  const context = await browser.newContext({ viewport, acceptDownloads: true });
  // Bounds on waiting for a state, not timings: generous, because the suite
  // runs beside every other test on a machine that may be loaded many times over.
  context.setDefaultTimeout(60000);
  const page = await context.newPage();
  page.requests = [];
  page.errors = [];
  page.on('request', (r) => page.requests.push(r.url()));
  page.on('pageerror', (e) => page.errors.push(e.message));
  const allowed = (url) => { try { return mayFail.includes(new URL(url).pathname); } catch { return false; } };
  page.on('console', (m) => m.type() === 'error' && !(/^Failed to load resource/.test(m.text()) && allowed(m.location().url)) &&
    page.errors.push(`${m.text()} (${m.location().url})`));
  page.on('response', (r) => r.status() >= 400 && !mayFail.includes(new URL(r.url()).pathname) &&
    page.errors.push(`${r.status()} for ${r.url()}`));
  t.after(async () => {
    await context.close();
    assert.deepEqual(page.errors, [], 'no script errors');
    const foreign = page.requests.filter((u) => !u.startsWith(base + '/') && !/^(data|blob):/.test(u));
    assert.deepEqual(foreign, [], 'every request goes to the server');
  });
  return page;
}

// Plays `uci` on the board as a person would: a click on the man, then one
// on its square, the board seen from `orientation`'s side.
export async function clickMove(page, uci, orientation = 'white') {
  for (const key of [uci.slice(0, 2), uci.slice(2, 4)]) {
    const box = await page.$eval('#board cg-board', (el) => el.getBoundingClientRect().toJSON());
    let file = key.charCodeAt(0) - 97;
    let rank = Number(key[1]) - 1;
    if (orientation === 'black') {
      file = 7 - file;
      rank = 7 - rank;
    }
    const size = box.width / 8;
    await page.mouse.click(box.x + (file + 0.5) * size, box.y + (7 - rank + 0.5) * size);
  }
}
