// Test only: compares the cases written by notation_cases (one JSON object a
// line, on standard input or in the file named) with chessops, an
// implementation of the same rules that we did not write.
//   position cases: the legal moves as a set of UCI strings, the SAN of each
//     (chessops marks a move that ends the game with '#': that mark must
//     stand exactly where our case says the game is over), chessops reading
//     our SAN back to the same move, and the FEN written again unchanged by
//     parseFen/makeFen, also through the position (which keeps only an en
//     passant square that a capture can use).
//   pgn cases: the PGN parses, every move replays, the DTW comments fall by
//     one a ply to 0, and the game ends with a side without men, won by the
//     side the case names and the Result tag says.
import { createReadStream } from 'node:fs';
import { createInterface } from 'node:readline';
import { parseFen, makeFen } from 'chessops/fen';
import { makeSan, parseSan } from 'chessops/san';
import { parsePgn, startingPosition } from 'chessops/pgn';
import { Antichess } from 'chessops/variant';
import { makeUci, squareRank } from 'chessops/util';

const input = process.argv[2] ? createReadStream(process.argv[2]) : process.stdin;
const lines = createInterface({ input, crlfDelay: Infinity });

const counts = { positions: 0, moves: 0, captures: 0, promotions: 0, en_passant: 0,
  disambiguated: 0, game_over: 0, pgn: 0, plies: 0, longest: 0 };
const winners = { w: 0, b: 0, draw: 0 };
const kinds = {};
let failures = 0;
const fail = (fen, what) => {
  failures++;
  if (failures <= 30) console.error(`FAIL ${fen}: ${what}`);
};

const promotionRoles = ['king', 'knight', 'bishop', 'rook', 'queen'];

function theirMoves(pos) {
  const moves = [];
  const ctx = pos.ctx();
  for (const [from, dests] of pos.allDests(ctx)) {
    const pawn = pos.board.getRole(from) === 'pawn';
    for (const to of dests) {
      const lastRank = squareRank(to) === 0 || squareRank(to) === 7;
      if (pawn && lastRank) for (const promotion of promotionRoles) moves.push({ from, to, promotion });
      else moves.push({ from, to });
    }
  }
  return moves;
}

function checkPosition(c) {
  counts.positions++;
  kinds[c.kind] = (kinds[c.kind] || 0) + 1;
  const setup = parseFen(c.fen);
  if (setup.isErr) return fail(c.fen, `parseFen: ${setup.error.message}`);
  if (makeFen(setup.value) !== c.fen) return fail(c.fen, `makeFen gives ${makeFen(setup.value)}`);
  const made = Antichess.fromSetup(setup.value);
  if (made.isErr) return fail(c.fen, `not a position for chessops: ${made.error.message}`);
  const pos = made.value;
  const again = makeFen(pos.toSetup());
  if (again !== c.fen) return fail(c.fen, `through the position makeFen gives ${again}`);

  const ours = new Map(c.moves.map(([uci, san, over]) => [uci, { san, over }]));
  const theirs = new Map();
  for (const move of theirMoves(pos)) theirs.set(makeUci(move), move);
  const missing = [...theirs.keys()].filter(u => !ours.has(u));
  const extra = [...ours.keys()].filter(u => !theirs.has(u));
  if (missing.length || extra.length)
    return fail(c.fen, `moves differ: chessops only [${missing}], ours only [${extra}]`);

  for (const [uci, move] of theirs) {
    const { san, over } = ours.get(uci);
    counts.moves++;
    const capture = san.includes('x');
    if (capture) counts.captures++;
    if (move.promotion) counts.promotions++;
    if (pos.board.getRole(move.from) === 'pawn' && capture && !pos.board.occupied.has(move.to))
      counts.en_passant++;
    if (/^[KNBRQ][a-h1-8]x?[a-h][1-8]|^[KNBRQ][a-h][1-8]x?[a-h][1-8]/.test(san)) counts.disambiguated++;
    let their = makeSan(pos, move);
    const mate = their.endsWith('#');
    if (mate) their = their.slice(0, -1);
    if (their !== san) fail(c.fen, `${uci}: SAN ${san}, chessops ${their}`);
    if (mate !== (over === 1)) fail(c.fen, `${uci}: game over after it: ours ${over === 1}, chessops ${mate}`);
    if (over === 1) counts.game_over++;
    const back = parseSan(pos, san);
    if (!back || makeUci(back) !== uci) fail(c.fen, `chessops reads ${san} as ${back ? makeUci(back) : 'nothing'}`);
  }
}

function checkPgn(c) {
  counts.pgn++;
  const games = parsePgn(c.pgn);
  if (games.length !== 1) return fail(c.fen, `${games.length} games in the PGN`);
  const game = games[0];
  if (game.headers.get('Variant') !== 'Antichess') return fail(c.fen, 'no Variant tag');
  if (game.headers.get('FEN') !== c.fen) return fail(c.fen, `FEN tag ${game.headers.get('FEN')}`);
  if (game.headers.get('SetUp') !== '1') return fail(c.fen, 'no SetUp tag');
  const start = startingPosition(game.headers);
  if (start.isErr) return fail(c.fen, `startingPosition: ${start.error.message}`);
  const pos = start.value;
  let dtw;
  let plies = 0;
  for (const node of game.moves.mainline()) {
    const move = parseSan(pos, node.san);
    if (!move) return fail(c.fen, `${node.san} does not replay at ${makeFen(pos.toSetup())}`);
    pos.play(move);
    counts.plies++;
    plies++;
    const comment = (node.comments || []).join(' ').trim();
    if (!/^-?\d+$/.test(comment)) return fail(c.fen, `${node.san}: comment '${comment}' is no DTW`);
    const value = Number(comment);
    if (dtw !== undefined && (Math.abs(value) !== Math.abs(dtw) - 1 || (value !== 0 && Math.sign(value) === Math.sign(dtw))))
      return fail(c.fen, `${node.san}: DTW ${value} after ${dtw}`);
    dtw = value;
  }
  counts.longest = Math.max(counts.longest, plies);
  winners[c.winner || 'draw']++;
  const result = game.headers.get('Result');
  if (c.winner === null) {
    if (plies) return fail(c.fen, 'a drawn line with moves');
    if (result !== '1/2-1/2') return fail(c.fen, `draw with Result ${result}`);
    return;
  }
  if (dtw !== 0) return fail(c.fen, `the line ends with DTW ${dtw}`);
  if (pos.board.white.nonEmpty() && pos.board.black.nonEmpty())
    return fail(c.fen, `the line ends with both sides on the board: ${makeFen(pos.toSetup())}`);
  const outcome = pos.outcome();
  const winner = outcome && outcome.winner ? outcome.winner[0] : null;
  if (winner !== c.winner) return fail(c.fen, `chessops sees winner ${winner}, the case ${c.winner}`);
  const expected = c.winner === 'w' ? '1-0' : '0-1';
  if (result !== expected) return fail(c.fen, `Result ${result}, ${expected} wanted`);
}

for await (const line of lines) {
  if (!line) continue;
  const c = JSON.parse(line);
  if (c.kind === 'pgn') checkPgn(c);
  else checkPosition(c);
}
console.log(`positions ${counts.positions} (${Object.entries(kinds).map(([k, n]) => `${k} ${n}`).join(', ')})`);
console.log(`moves ${counts.moves}: captures ${counts.captures}, promotions ${counts.promotions}, ` +
  `en passant ${counts.en_passant}, disambiguated ${counts.disambiguated}, ending the game ${counts.game_over}`);
console.log(`pgn lines ${counts.pgn} (won by White ${winners.w}, by Black ${winners.b}, drawn ${winners.draw}), ` +
  `plies replayed ${counts.plies}, longest line ${counts.longest}`);
if (counts.positions + counts.pgn === 0) {
  console.error('no cases read');
  process.exit(1);
}
if (failures) {
  console.error(`${failures} disagreements with chessops`);
  process.exit(1);
}
console.log('chessops agrees');
