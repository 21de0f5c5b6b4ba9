// Maps: for each man of the position, the results with that man on every
// square and the others where they stand, White to move and Black to move.
// Colours are for the side to move: good for it, drawn, bad for it.
import { men, squareName, makeFen } from './position.js';
import { toneOf } from './api.js';

const TURN_NAME = { w: 'White', b: 'Black' };
const PIECE_WORD = { K: 'king', Q: 'queen', R: 'rook', B: 'bishop', N: 'knight', P: 'pawn' };

// sRGB of an HSL colour, and the contrast of two colours (WCAG 2).
function rgbOf(h, s, l) {
  const a = s * Math.min(l, 1 - l);
  const f = (n) => {
    const k = (n + h / 30) % 12;
    return l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1));
  };
  return [f(0), f(8), f(4)];
}
const luminance = (rgb) => {
  const [r, g, b] = rgb.map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
};
const contrast = (a, b) => (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);

// A cell's colour: green where the side to move wins, red where it loses,
// darker for shorter results; its ink black or white, whichever stands out
// more (either is at least 4.5:1 on any background).
export function shade(tone, plies, longest) {
  const t = longest > 1 ? Math.min(1, (plies - 1) / (longest - 1)) : 0;
  const hue = tone === 'good' ? 130 : 4;
  const lightness = 24 + 52 * t;
  const lum = luminance(rgbOf(hue, 0.55, lightness / 100));
  const ink = contrast(lum, 0) >= contrast(lum, 1) ? '#000000' : '#ffffff';
  return { background: `hsl(${hue} 55% ${lightness.toFixed(1)}%)`, ink };
}

async function getMap(fen, square) {
  const response = await fetch(`/board?fen=${encodeURIComponent(fen)}&square=${square}`);
  const body = await response.json().catch(() => ({ error: `the server answered ${response.status}` }));
  if (!response.ok) throw new Error(body.error || `the server answered ${response.status}`);
  // Rank 8 first, each rank from file a, as 64 cells by square (a1 = 0).
  const cells = (grid) => {
    const out = new Array(64).fill(null);
    grid.forEach((row, r) => row.forEach((cell, c) => { out[(7 - r) * 8 + c] = cell || null; }));
    return out;
  };
  return { w: cells(body.white_to_move), b: cells(body.black_to_move) };
}

let shownFor = '';

export async function renderMaps(container, pos, setFen) {
  const key = makeFen(pos);
  if (key === shownFor && container.childElementCount) return;
  shownFor = key;
  const { white, black } = men(pos);
  const all = [...white.map((m) => ({ ...m, colour: 'w' })), ...black.map((m) => ({ ...m, colour: 'b' }))];
  const answers = await Promise.all(all.map((m) => getMap(key, squareName(m.square)).catch((error) => ({ error }))));
  if (shownFor !== key) return;
  let longest = 1;
  for (const maps of answers) {
    if (maps.error) continue;
    for (const turn of ['w', 'b']) for (const cell of maps[turn]) if (cell && cell.category !== 'draw') longest = Math.max(longest, Math.abs(cell.dtw));
  }
  const figures = document.createElement('div');
  figures.className = 'maps';
  all.forEach((man, i) => {
    const title = `${TURN_NAME[man.colour]} ${PIECE_WORD[man.man]} (${man.man}${squareName(man.square)}) on every square`;
    if (answers[i].error) {
      figures.append(note(`${title}: ${answers[i].error.message}`));
      return;
    }
    for (const turn of ['w', 'b']) figures.append(mapFigure(man, all, title, turn, answers[i][turn], longest, pos, setFen));
  });
  container.replaceChildren(legend(longest), figures);
  container.dataset.fen = key;
}

function mapFigure(man, all, title, turn, cells, longest, pos, setFen) {
  const figure = document.createElement('figure');
  figure.className = 'map';
  figure.dataset.map = `${squareName(man.square)}-${turn}`;
  const caption = document.createElement('figcaption');
  caption.textContent = `${title}, ${TURN_NAME[turn]} to move`;
  // A table: ranks as rows with their numbers, files as columns below.
  const table = document.createElement('table');
  table.className = 'grid';
  const others = new Map(all.filter((m) => m !== man).map((m) => [m.square, m]));
  const body = document.createElement('tbody');
  for (let rank = 7; rank >= 0; rank--) {
    const tr = document.createElement('tr');
    const th = document.createElement('th');
    th.scope = 'row';
    th.textContent = String(rank + 1);
    tr.append(th);
    for (let file = 0; file < 8; file++) {
      const square = rank * 8 + file;
      const td = document.createElement('td');
      td.append(cellButton(man, turn, square, cells[square], others.get(square), longest, pos, setFen));
      tr.append(td);
    }
    body.append(tr);
  }
  const foot = document.createElement('tfoot');
  const files = document.createElement('tr');
  files.append(document.createElement('td'));
  for (const f of 'abcdefgh') {
    const th = document.createElement('th');
    th.scope = 'col';
    th.textContent = f;
    files.append(th);
  }
  foot.append(files);
  table.append(body, foot);
  figure.append(caption, table);
  return figure;
}

function cellButton(man, turn, square, cell, other, longest, pos, setFen) {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'cell';
  button.dataset.square = squareName(square);
  if (other) {
    button.classList.add('man');
    button.textContent = other.colour === 'w' ? other.man : other.man.toLowerCase();
    button.setAttribute('aria-label', `${squareName(square)}: ${TURN_NAME[other.colour]} ${PIECE_WORD[other.man]} stands here`);
    button.tabIndex = -1;
    return button;
  }
  if (!cell) {
    button.classList.add('empty');
    const backRank = man.man === 'P' && (square < 8 || square >= 56);
    button.setAttribute('aria-label', `${squareName(square)}: ${backRank ? 'no pawn stands here' : 'no result'}`);
    button.tabIndex = -1;
    return button;
  }
  const tone = toneOf(cell.category);
  if (square === man.square && turn === pos.turn) button.classList.add('here');
  button.dataset.category = cell.category;
  button.dataset.dtw = String(cell.dtw);
  button.dataset.tone = tone;
  if (tone !== 'draw') {
    const { background, ink } = shade(tone, Math.abs(cell.dtw), longest);
    button.style.background = background;
    button.style.color = ink;
    button.textContent = String(Math.abs(cell.dtw));
  } else {
    button.classList.add('draw');
    button.textContent = '=';
  }
  const winner = cell.category === 'win' ? turn : cell.category === 'loss' ? (turn === 'w' ? 'b' : 'w') : null;
  const result = winner ? `${TURN_NAME[winner]} wins in ${Math.abs(cell.dtw)} plies` : 'draw';
  button.title = `${man.man}${squareName(square)}, ${TURN_NAME[turn]} to move: ${result}`;
  button.setAttribute('aria-label', button.title);
  button.addEventListener('click', () => {
    const board = pos.board.slice();
    board[man.square] = null;
    board[square] = man.colour === 'w' ? man.man : man.man.toLowerCase();
    setFen(makeFen({ board, turn, castling: '-', ep: -1, halfmove: 0, fullmove: 1 }));
  });
  return button;
}

function legend(longest) {
  const box = document.createElement('div');
  box.className = 'legend';
  const ramp = (tone, words) => {
    const a = shade(tone, 1, longest).background;
    const b = shade(tone, longest, longest).background;
    const item = document.createElement('span');
    item.dataset.tone = tone;
    item.append(`${words}: 1 ply`);
    const bar = document.createElement('span');
    bar.className = 'ramp';
    bar.style.background = `linear-gradient(to right, ${a}, ${b})`;
    item.append(bar, `${longest} plies`);
    return item;
  };
  const swatch = (cls, text) => {
    const item = document.createElement('span');
    const sample = document.createElement('span');
    sample.className = `swatch ${cls}`;
    item.append(sample, text);
    return item;
  };
  box.append(ramp('good', 'the side to move wins'), ramp('bad', 'the side to move loses'),
    swatch('cell draw', 'draw (=)'), swatch('cell empty', 'no result'), swatch('cell here', 'the position on the board'));
  const words = document.createElement('span');
  words.textContent = 'Numbers are plies to the end of the game (DTW). Click a square to set that position.';
  box.append(words);
  return box;
}

function note(text) {
  const p = document.createElement('p');
  p.className = 'note';
  p.textContent = text;
  return p;
}
