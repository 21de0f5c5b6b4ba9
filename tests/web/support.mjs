// What the browser tests and the page benchmark share: a triodex-serve on an
// ephemeral loopback port, a headless chromium, and readers of the page.
import { spawn } from 'node:child_process';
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
export async function waitForPosition(page, fen, timeout = 5000) {
  await page.waitForFunction(([want, placement]) => {
    if (document.body.dataset.fen !== want) return false;
    const els = document.querySelectorAll('#board cg-board piece:not(.fading):not(.ghost)');
    const seen = [...els].filter((e) => !e.cgAnimating).length;
    return seen === placement;
  }, [fen, Object.keys(piecesOfFen(fen)).length], { timeout, polling: 'raf' });
}
