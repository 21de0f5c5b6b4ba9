// Positions as the page needs them: FEN read and written, a move in UCI
// played on the board, and the set-up box's three ways of naming a position.
// The server stays the judge of what is legal; this only has to follow the
// moves it offers.

export const FILES = 'abcdefgh';
export const MEN = 'KNBRQP';

export function squareName(index) {
  return FILES[index & 7] + String((index >> 3) + 1);
}

export function squareIndex(name) {
  const file = FILES.indexOf(name[0]);
  const rank = Number(name[1]) - 1;
  if (name.length !== 2 || file < 0 || !(rank >= 0 && rank <= 7)) return -1;
  return rank * 8 + file;
}

// Pieces are FEN letters: upper case White, lower case Black.
export const isWhite = (piece) => piece === piece.toUpperCase();

// Reads a FEN; the fields after the placement may be left off. Throws an
// Error with a message a person can act on.
export function parseFen(text) {
  const fields = text.trim().split(/\s+/);
  const placement = fields[0] || '';
  const ranks = placement.split('/');
  if (ranks.length !== 8) throw new Error('a FEN needs 8 ranks separated by "/"');
  const board = new Array(64).fill(null);
  ranks.forEach((rank, i) => {
    let file = 0;
    for (const c of rank) {
      if (c >= '1' && c <= '8') {
        file += Number(c);
      } else if ('kqrbnpKQRBNP'.includes(c)) {
        if (file > 7) break;
        board[(7 - i) * 8 + file] = c;
        file += 1;
      } else {
        throw new Error(`"${c}" is not a man of a FEN`);
      }
    }
    if (file !== 8) throw new Error(`rank ${8 - i} does not have 8 squares`);
  });
  const turn = fields[1] || 'w';
  if (turn !== 'w' && turn !== 'b') throw new Error('the side to move must be w or b');
  const castling = fields[2] || '-';
  const ep = !fields[3] || fields[3] === '-' ? -1 : squareIndex(fields[3]);
  const halfmove = fields[4] === undefined ? 0 : Number(fields[4]);
  const fullmove = fields[5] === undefined ? 1 : Number(fields[5]);
  if (!Number.isInteger(halfmove) || !Number.isInteger(fullmove) || fullmove < 1) {
    throw new Error('the move counters must be numbers');
  }
  return { board, turn, castling, ep, halfmove, fullmove };
}

export function placementFen(pos) {
  let out = '';
  for (let rank = 7; rank >= 0; rank--) {
    let empty = 0;
    for (let file = 0; file < 8; file++) {
      const piece = pos.board[rank * 8 + file];
      if (piece) {
        if (empty) out += empty;
        empty = 0;
        out += piece;
      } else {
        empty += 1;
      }
    }
    if (empty) out += empty;
    if (rank) out += '/';
  }
  return out;
}

export function makeFen(pos) {
  const ep = pos.ep < 0 ? '-' : squareName(pos.ep);
  return `${placementFen(pos)} ${pos.turn} ${pos.castling} ${ep} ${pos.halfmove} ${pos.fullmove}`;
}

// The position after a move given in UCI (e2e4, a7a8q), which the server has
// offered as legal.
export function playUci(pos, uci) {
  const from = squareIndex(uci.slice(0, 2));
  const to = squareIndex(uci.slice(2, 4));
  const board = pos.board.slice();
  const piece = board[from];
  if (!piece || from < 0 || to < 0) throw new Error(`no man to move for ${uci}`);
  const pawn = piece.toLowerCase() === 'p';
  let capture = board[to] !== null;
  if (pawn && to === pos.ep && (to & 7) !== (from & 7) && !capture) {
    board[to + (isWhite(piece) ? -8 : 8)] = null;  // en passant
    capture = true;
  }
  board[to] = uci.length > 4 ? (isWhite(piece) ? uci[4].toUpperCase() : uci[4].toLowerCase()) : piece;
  board[from] = null;
  let ep = -1;
  if (pawn && Math.abs(to - from) === 16) {
    // Written only when a pawn can take it, as FENs from chessops and
    // lichess do, so that one position has one text.
    const passed = (from + to) / 2;
    const enemy = isWhite(piece) ? 'p' : 'P';
    const file = to & 7;
    if ((file > 0 && board[to - 1] === enemy) || (file < 7 && board[to + 1] === enemy)) ep = passed;
  }
  return {
    board,
    turn: pos.turn === 'w' ? 'b' : 'w',
    castling: '-',
    ep,
    halfmove: pawn || capture ? 0 : pos.halfmove + 1,
    fullmove: pos.turn === 'b' ? pos.fullmove + 1 : pos.fullmove,
  };
}

export function men(pos) {
  const white = [];
  const black = [];
  pos.board.forEach((piece, square) => {
    if (piece) (isWhite(piece) ? white : black).push({ man: piece.toUpperCase(), square });
  });
  // Higher types first, as the console names Black men.
  const order = (a, b) => MEN.indexOf(b.man) - MEN.indexOf(a.man) || a.square - b.square;
  white.sort(order);
  black.sort(order);
  return { white, black };
}

// "RvNN" for a rook against two knights; the name /stats takes.
export function endingName(pos) {
  const { white, black } = men(pos);
  return white.map((m) => m.man).join('') + 'v' + black.map((m) => m.man).join('');
}

// Our own notation for one White man against two Black men: "Rh1 Nd5 Ne5 W".
export function ourNotation(pos) {
  const { white, black } = men(pos);
  if (white.length !== 1 || black.length !== 2 || white.concat(black).some((m) => m.man === 'P')) return '';
  const name = (m) => m.man + squareName(m.square);
  return `${name(white[0])} ${name(black[0])} ${name(black[1])} ${pos.turn.toUpperCase()}`;
}

// Any position in the set-up box's notation: the one above for one White
// man against two Black men without pawns, else White's men, "v", Black's
// men and the side to move: "Pa2 v Kd5 Ne5 W", "Ra1 v Kb3 B".
export function writeNotation(pos) {
  const ours = ourNotation(pos);
  if (ours) return ours;
  const { white, black } = men(pos);
  const name = (m) => m.man + squareName(m.square);
  return `${white.map(name).join(' ')} v ${black.map(name).join(' ')} ${pos.turn.toUpperCase()}`;
}

// "RvNN" as the pages write a set: "R v N+N".
export function setLabel(ending) {
  const [white, black = ''] = ending.split('v');
  return `${[...white].join('+')} v ${[...black].join('+')}`;
}

export function lichessLink(fen) {
  return 'https://lichess.org/analysis/antichess/' + fen.trim().replace(/\s+/g, '_');
}

// What the set-up box was given, as a FEN, or an error: a FEN, a lichess
// analysis link, "Bd2 Kd5 Rd7 B" (White man, the two Black men, the side
// to move, W when left off; letters of any case, spaces optional, as the
// console reads them), or any men as "Pa2 v Kd5 Ne5 W". `note` says what
// was taken where the text left it open.
export function readSetup(text) {
  const typed = text.trim();
  if (!typed) return { error: 'Type a FEN, a lichess analysis link or a position such as Bd2 Kd5 Rd7 B' };
  const link = typed.match(/^(?:https?:\/\/)?(?:[\w.-]*lichess\.org)\/analysis\/(?:antichess\/)?([^?#]+)/i);
  if (link) {
    let fen;
    try {
      fen = decodeURIComponent(link[1]).replace(/_/g, ' ').trim();
    } catch {
      return { error: 'The link does not hold a readable FEN' };
    }
    // A link of the board alone: lichess takes White to move.
    if (!/\s/.test(fen)) return { fen: fen + ' w', note: 'The link names no side to move: White to move, as lichess takes it.' };
    return { fen };
  }
  if (typed.includes('/')) return { fen: typed.replace(/_/g, ' ') };
  if (typed.split(/\s+/).some((w) => w.toLowerCase() === 'v')) return readSides(typed);
  return readOurNotation(typed);
}

// "Pa2 v Kd5 Ne5 W": White's men, "v", Black's men, the side (W when left off).
function readSides(typed) {
  const words = typed.trim().split(/\s+/);
  const v = words.findIndex((w) => w.toLowerCase() === 'v');
  const last = words[words.length - 1].toUpperCase();
  const side = last === 'W' || last === 'B' ? last : 'W';
  const blackWords = words.slice(v + 1, last === 'W' || last === 'B' ? -1 : undefined);
  const board = new Array(64).fill(null);
  const sides = [[words.slice(0, v), 'w'], [blackWords, 'b']];
  for (const [list, colour] of sides) {
    if (!list.length) return { error: colour === 'w' ? 'No White men before "v"' : 'No Black men after "v"' };
    for (const word of list) {
      const man = word[0].toUpperCase();
      const square = squareIndex(word.slice(1).toLowerCase());
      if (word.length !== 3 || !MEN.includes(man)) return { error: `"${word}" is not a man and a square such as Ra1 (men K Q R B N P)` };
      if (square < 0) return { error: `The square of ${word} is not a1 to h8` };
      if (board[square]) return { error: 'Men on the same square' };
      board[square] = colour === 'w' ? man : man.toLowerCase();
    }
  }
  return { fen: makeFen({ board, turn: side.toLowerCase(), castling: '-', ep: -1, halfmove: 0, fullmove: 1 }) };
}

function readOurNotation(typed) {
  const text = typed.replace(/\s+/g, '');
  const found = [];
  let i = 0;
  for (let n = 0; n < 3; n++) {
    const man = (text[i] || '').toUpperCase();
    if (!'KNBRQ'.includes(man) || !man) {
      return { error: n === 0 && !text.match(/^[a-z]/i)
        ? 'Not a FEN, a lichess link or a position such as Bd2 Kd5 Rd7 B'
        : `Man ${n + 1} is not one of K N B R Q` };
    }
    const square = squareIndex((text[i + 1] || '').toLowerCase() + (text[i + 2] || ''));
    if (square < 0) return { error: `The square of man ${n + 1} is not a1 to h8` };
    if (found.some((m) => m.square === square)) return { error: 'Men on the same square' };
    found.push({ man, square });
    i += 3;
  }
  const side = text.slice(i).toUpperCase() || 'W';
  if (side !== 'W' && side !== 'B') return { error: 'Side to move must be W or B' };
  const board = new Array(64).fill(null);
  board[found[0].square] = found[0].man;
  board[found[1].square] = found[1].man.toLowerCase();
  board[found[2].square] = found[2].man.toLowerCase();
  return { fen: makeFen({ board, turn: side.toLowerCase(), castling: '-', ep: -1, halfmove: 0, fullmove: 1 }) };
}
