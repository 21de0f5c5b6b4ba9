// The chessground board as both pages set it up, and the moves the API offers
// as the destinations it lets a person play.
import { Chessground } from 'chessground';
import { men, squareName } from './position.js';

// `onMove(from, to)` after a person's move on the board.
export function createBoard(element, onMove) {
  return Chessground(element, {
    // Empty until the page knows its position: no opening position of
    // ordinary chess for a frame.
    fen: '8/8/8/8/8/8/8/8',
    coordinates: true,
    animation: { enabled: true, duration: 120 },
    highlight: { lastMove: true, check: false },
    premovable: { enabled: false },
    movable: { free: false, showDests: true, events: { after: onMove } },
    drawable: { enabled: true, visible: true },
  });
}

// The API's moves (UCI) as chessground's map from a square to its targets.
export function destsOf(moves) {
  const dests = new Map();
  for (const m of moves) {
    const from = m.uci.slice(0, 2);
    if (!dests.has(from)) dests.set(from, []);
    const list = dests.get(from);
    if (!list.includes(m.uci.slice(2, 4))) list.push(m.uci.slice(2, 4));
  }
  return dests;
}

const pieceWord = { K: 'king', Q: 'queen', R: 'rook', B: 'bishop', N: 'knight', P: 'pawn' };

// The men in words, for a screen reader: "White rook h1, Black knight e5".
export function piecesText(pos) {
  const { white, black } = men(pos);
  const name = (m, colour) => `${colour} ${pieceWord[m.man]} ${squareName(m.square)}`;
  return white.map((m) => name(m, 'White')).concat(black.map((m) => name(m, 'Black'))).join(', ');
}
