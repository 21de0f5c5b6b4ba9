// The statistics of the current ending: the win/draw/loss shares, a
// histogram of wins and losses by length, the longest of each. Lengths are
// the depth to win in plies by default, for every set, counted as the index
// counts them; for one White man against two Black men without pawns the
// console's measure (moves until the first capture) is a second view.
import { men, endingName, parseFen, writeNotation, setLabel } from './position.js';

const TURN_NAME = { w: 'White', b: 'Black' };
const cache = new Map();
let shownFor = '';

const number = (n) => n.toLocaleString('en');
const sum = (counts) => counts.reduce((a, b) => a + b, 0);

// The API's figures in the page's terms: counts and lengths by result for
// the side to move.
export function summarise(body) {
  const t = body.totals;
  const dtw = body.measure === 'dtw';
  const unit = body.unit === 'plies' ? 'plies' : 'moves';
  const byLength = new Map();
  const at = (length) => {
    if (!byLength.has(length)) byLength.set(length, { length, wins: 0, losses: 0 });
    return byLength.get(length);
  };
  // A row is [length, count] or, for the endings walked in two passes,
  // [length, count, count].
  for (const [length, ...counts] of body.by_length.wins) at(length).wins += sum(counts);
  for (const [length, ...counts] of body.by_length.losses) at(length).losses += sum(counts);
  const console = !dtw && unit === 'moves';
  const counts = console
    ? { win: t.wins_1 + t.wins_2 + t.wins_3_plus, draw: t.draws_1 + t.draws_2_plus, loss: t.losses_1 + t.losses_2 + t.losses_3_plus }
    : { win: t.wins, draw: t.draws, loss: t.losses };
  return {
    measure: dtw ? 'dtw' : 'console',
    unit,
    positions: t.total,
    placements: dtw ? body.placements : null,
    placed: dtw ? { win: body.placement_totals.wins, draw: body.placement_totals.draws, loss: body.placement_totals.losses } : null,
    drawsByCapture: console ? t.draws_1 : null,
    counts,
    shares: body.shares,
    longestLength: { win: body.max_win, loss: body.max_loss },
    lengths: [...byLength.values()].filter((l) => l.wins || l.losses).sort((a, b) => a.length - b.length),
    longest: { win: body.longest_wins, loss: body.longest_losses },
  };
}

const lengthWords = (n, unit) => `${n} ${n !== 1 ? unit : unit === 'plies' ? 'ply' : 'move'}`;

function getStats(ending, side, measure) {
  const key = `${ending}&side=${side}&${measure}`;
  if (!cache.has(key)) {
    const query = `/stats?ending=${ending}&side=${side}` + (measure === 'dtw' ? '&measure=dtw' : '');
    cache.set(key, fetch(query).then(async (response) => {
      const body = await response.json().catch(() => ({}));
      if (!response.ok) {
        cache.delete(key);
        throw new Error(body.error || `the server answered ${response.status}`);
      }
      return summarise(body);
    }));
  }
  return cache.get(key);
}

// One White man against two Black men without pawns: a section of the
// console's database, which has its own measure.
const isSection = (white, black) => white.length === 1 && black.length === 2 && !white.concat(black).some((m) => m.man === 'P');

export async function renderStats(container, pos, setFen) {
  const { white, black } = men(pos);
  const ending = endingName(pos);
  const side = container.dataset.side || pos.turn;
  const section = isSection(white, black);
  const measure = section && container.dataset.measure === 'console' ? 'console' : 'dtw';
  const key = `${ending}|${side}|${measure}`;
  if (key === shownFor && container.childElementCount) return;
  shownFor = key;
  let stats;
  try {
    stats = await getStats(ending, side, measure);
  } catch (error) {
    container.replaceChildren(note(`Statistics of ${setLabel(ending)}: ${error.message}`));
    return;
  }
  if (shownFor !== key) return;
  container.replaceChildren();
  container.dataset.ending = ending;
  container.dataset.shown = measure;

  const again = () => renderStats(container, pos, setFen);
  const controls = document.createElement('div');
  controls.className = 'stats-controls';
  controls.append(choice('To move', [['w', 'White to move'], ['b', 'Black to move']], side, (s) => {
    container.dataset.side = s;
    again();
  }, 'side'));
  if (section) {
    controls.append(choice('Lengths', [['dtw', 'DTW: plies to the end of the game'], ['console', 'the console’s: moves until the first capture']], measure, (m) => {
      container.dataset.measure = m;
      again();
    }, 'measure'));
  }
  container.append(controls);

  const heading = document.createElement('p');
  heading.className = 'stats-heading';
  heading.append(`${setLabel(ending)}, ${TURN_NAME[side]} to move: ${number(stats.positions)} positions.`);
  container.append(heading);
  const counted = document.createElement('p');
  counted.className = 'stats-note';
  counted.textContent = stats.measure === 'dtw'
    ? `Positions are counted as the index of endings counts them: a position and its mirror and turned images count once. On the board they are ${number(stats.placements)} placements of the men. Lengths are plies to the end of the game with best play (DTW), as the move list and the status line give them.`
    : 'Positions are counted once with their mirror and turned images, the same positions as the index. Lengths are the console’s measure: moves until the first capture, a win by an immediate capture being a win in 1 move, so that these figures are the console’s complete analysis of this ending.';
  container.append(counted);

  const winner = { win: side, loss: side === 'w' ? 'b' : 'w' };
  container.append(sharesBar(stats), countsTable(stats, side));
  container.append(histogram(stats.lengths, stats.unit, container.clientWidth || 800));
  container.append(lengthTable(stats));
  container.append(longestLists(stats, side, winner));
}

// A row of toggle buttons, the one chosen pressed.
function choice(label, options, chosen, pick, name) {
  const group = document.createElement('span');
  group.className = 'side-choice';
  group.setAttribute('role', 'group');
  group.setAttribute('aria-label', label);
  group.dataset.choice = name;
  const words = document.createElement('span');
  words.textContent = `${label}:`;
  group.append(words);
  for (const [value, text] of options) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = text;
    button.dataset.value = value;
    button.setAttribute('aria-pressed', String(value === chosen));
    button.addEventListener('click', () => pick(value));
    group.append(button);
  }
  return group;
}

function sharesBar(stats) {
  const bar = document.createElement('div');
  bar.className = 'shares';
  bar.setAttribute('role', 'img');
  const parts = [['win', 'var(--good)'], ['draw', 'var(--draw)'], ['loss', 'var(--bad)']];
  const words = [];
  for (const [kind, colour] of parts) {
    const share = stats.shares[kind];
    const span = document.createElement('span');
    span.style.width = `${(share * 100).toFixed(3)}%`;
    span.style.background = colour;
    span.textContent = share >= 0.06 ? `${(share * 100).toFixed(1)}%` : '';
    span.dataset.kind = kind;
    bar.append(span);
    words.push(`${kind === 'win' ? 'wins' : kind === 'draw' ? 'draws' : 'losses'} ${(share * 100).toFixed(1)}%`);
  }
  bar.setAttribute('aria-label', `For the side to move: ${words.join(', ')}`);
  return bar;
}

function countsTable(stats, side) {
  const table = document.createElement('table');
  table.className = 'stats-table';
  const placed = stats.placed ? '<th scope="col">placements</th>' : '';
  table.innerHTML = `<thead><tr><th scope="col">for the side to move</th><th scope="col">positions</th>${placed}<th scope="col">share</th><th scope="col">longest (${stats.unit})</th></tr></thead>`;
  const body = document.createElement('tbody');
  const draws = stats.drawsByCapture !== null ? `draw (${number(stats.drawsByCapture)} by capture)` : 'draw';
  const rows = [
    ['win', `${TURN_NAME[side]} wins`, stats.longestLength.win],
    ['draw', draws, null],
    ['loss', `${TURN_NAME[side]} loses`, stats.longestLength.loss],
  ];
  for (const [kind, text, longest] of rows) {
    const tr = document.createElement('tr');
    tr.dataset.kind = kind;
    const cells = [text, number(stats.counts[kind])];
    if (stats.placed) cells.push(number(stats.placed[kind]));
    cells.push(`${(stats.shares[kind] * 100).toFixed(2)}%`, longest ? String(longest) : '');
    cells.forEach((c, i) => {
      const td = document.createElement(i === 0 ? 'th' : 'td');
      if (i === 0) td.scope = 'row';
      td.textContent = c;
      tr.append(td);
    });
    body.append(tr);
  }
  table.append(body);
  return table;
}

// Wins above the axis, losses below, one column a length. Heights are
// logarithmic, with their scale on the left: immediate results outnumber the
// long ones by thousands, and the long ones are what a player looks for.
// Drawn at the width it is shown, so that its text keeps its size; length
// labels as often as they fit, counts on the bars where they fit.
function histogram(lengths, unit, shownWidth) {
  const NS = 'http://www.w3.org/2000/svg';
  const first = unit === 'plies' ? 0 : 1;
  const longest = lengths.reduce((m, l) => Math.max(m, l.length), first);
  const columns = longest - first + 1;
  const most = lengths.reduce((m, l) => Math.max(m, l.wins, l.losses), 1);
  const width = Math.max(300, Math.min(900, shownWidth));
  const left = 44;
  const step = (width - left - 8) / columns;
  const half = 100;
  const top = 18;
  const axis = top + half;
  const height = (count) => Math.max(2, (Math.log10(1 + count) / Math.log10(1 + most)) * half);
  const svg = document.createElementNS(NS, 'svg');
  svg.setAttribute('viewBox', `0 0 ${width} ${2 * half + 2 * top + 20}`);
  svg.setAttribute('width', String(width));
  svg.setAttribute('class', 'histogram');
  svg.setAttribute('role', 'img');
  svg.setAttribute('aria-label', `Positions by length in ${unit}: wins above the line, losses below, heights on a logarithmic scale; the table below gives the counts`);
  const add = (name, attrs, text, parent = svg) => {
    const el = document.createElementNS(NS, name);
    for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, v);
    if (text !== undefined) el.textContent = text;
    parent.append(el);
    return el;
  };
  const short = (n) => (n >= 1e6 ? `${n / 1e6}M` : n >= 1e3 ? `${n / 1e3}k` : String(n));
  // The scale: powers of ten up and down from the axis.
  for (let v = 1; v <= most; v *= 10) {
    for (const sign of [-1, 1]) {
      const y = axis + sign * height(v);
      add('line', { x1: left - 4, y1: y.toFixed(1), x2: width - 8, y2: y.toFixed(1), stroke: '#e2ddd5' });
      add('text', { x: left - 6, y: (y + 4).toFixed(1), 'text-anchor': 'end', class: 'tick' }, short(v));
    }
  }
  add('line', { x1: left, y1: axis, x2: width - 8, y2: axis, stroke: '#777' });
  const every = [1, 2, 5, 10, 20, 50].find((k) => k * step >= 26) || 100;
  const counts = step >= 24;
  for (const l of lengths) {
    const x = left + (l.length - first) * step;
    const middle = (x + step / 2).toFixed(1);
    for (const [kind, count] of [['win', l.wins], ['loss', l.losses]]) {
      if (!count) continue;
      const h = height(count);
      const bar = add('rect', {
        x: (x + step * 0.1).toFixed(2), width: Math.max(1, step * 0.8).toFixed(2),
        y: (kind === 'win' ? axis - h : axis).toFixed(2), height: h.toFixed(2),
        fill: kind === 'win' ? 'var(--good)' : 'var(--bad)',
        'data-kind': kind, [`data-${unit}`]: l.length, 'data-count': count,
      });
      add('title', {}, `${number(count)} ${kind === 'win' ? 'wins' : 'losses'} in ${lengthWords(l.length, unit)}`, bar);
      if (counts) add('text', { x: middle, y: (kind === 'win' ? axis - h - 3 : axis + h + 12).toFixed(1), 'text-anchor': 'middle', class: 'count' }, count < 1e5 ? number(count) : `${Math.round(count / 1e3)}k`);
    }
  }
  for (let length = first; length <= longest; length++) {
    if ((length - first) % every) continue;
    const x = left + (length - first + 0.5) * step;
    add('text', { x: x.toFixed(1), y: 2 * half + top + 30, 'text-anchor': 'middle', class: 'length' }, String(length));
  }
  const figure = document.createElement('figure');
  figure.className = 'histogram-figure';
  const caption = document.createElement('figcaption');
  caption.className = 'stats-note';
  caption.textContent = (unit === 'plies' ? 'Length in plies to the end of the game (DTW)' : 'Length in moves until the first capture') +
    ': wins of the side to move above the line, losses below; the numbers on the left are positions, on a logarithmic scale.';
  figure.append(svg, caption);
  return figure;
}

// The histogram's counts as a table a person can read at any width.
function lengthTable(stats) {
  const details = document.createElement('details');
  details.className = 'length-table';
  const summary = document.createElement('summary');
  summary.textContent = `Counts by length (${stats.unit})`;
  const table = document.createElement('table');
  table.className = 'stats-table';
  table.innerHTML = `<thead><tr><th scope="col">${stats.unit}</th><th scope="col">wins</th><th scope="col">losses</th></tr></thead>`;
  const body = document.createElement('tbody');
  for (const l of stats.lengths) {
    const tr = document.createElement('tr');
    tr.dataset.length = String(l.length);
    for (const [i, c] of [String(l.length), number(l.wins), number(l.losses)].entries()) {
      const td = document.createElement(i === 0 ? 'th' : 'td');
      if (i === 0) td.scope = 'row';
      td.textContent = c;
      tr.append(td);
    }
    body.append(tr);
  }
  table.append(body);
  details.append(summary, table);
  return details;
}

function longestLists(stats, side, winner) {
  const box = document.createElement('div');
  for (const [kind, title] of [['win', 'Longest wins'], ['loss', 'Longest losses']]) {
    const list = stats.longest[kind];
    const heading = document.createElement('h3');
    const length = stats.longestLength[kind];
    heading.textContent = list.count
      ? `${title} for ${TURN_NAME[side]} to move, ${lengthWords(length, stats.unit)}: ${number(list.count)} ${list.count === 1 ? 'position' : 'positions'}`
      : `${title} for ${TURN_NAME[side]} to move: none`;
    box.append(heading);
    if (!list.fens.length) continue;
    const items = document.createElement('ol');
    items.className = 'longest';
    for (const fen of list.fens) {
      const item = document.createElement('li');
      const link = document.createElement('a');
      link.href = '/?fen=' + fen.replace(/ /g, '_');
      link.dataset.fen = fen;
      link.textContent = writeNotation(parseFen(fen));
      link.title = fen;
      link.className = winner[kind] === side ? 'good' : 'bad';
      item.append(link);
      items.append(item);
    }
    box.append(items);
    if (list.count > list.fens.length) box.append(note(`The first ${list.fens.length} of ${number(list.count)} are listed.`));
  }
  return box;
}

function note(text) {
  const p = document.createElement('p');
  p.className = 'note';
  p.textContent = text;
  return p;
}
