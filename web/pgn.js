// PGN of a line from a position set up: the tags, the moves numbered from the
// position's own move number, annotations, comments and variations, and the
// result, in lines of at most 79 characters.
import { parseFen } from './position.js';

const other = (turn) => (turn === 'w' ? 'b' : 'w');

// `moves`: [{san, nag, comment, variations}], where `nag` is a suffix such as
// "?" or "??", `comment` text, and `variations` lists of moves of the same
// form that stand in for this move; `comment` a comment before the moves.
export function writePgn({ tags, fen, moves, result, comment }) {
  const start = parseFen(fen);
  const words = comment ? commentWords(comment) : [];
  words.push(...movetext(moves, start.fullmove, start.turn));
  words.push(result);
  const lines = [];
  let row = '';
  for (const word of words) {
    if (row && row.length + 1 + word.length > 79) {
      lines.push(row);
      row = word;
    } else {
      row = row ? row + ' ' + word : word;
    }
  }
  lines.push(row);
  const tagText = tags.map(([k, v]) => `[${k} "${String(v).replace(/["\\]/g, '\\$&')}"]`).join('\n');
  return tagText + '\n\n' + lines.join('\n') + '\n';
}

// A move number stays on the line of its move; Black's move after a comment
// or variation takes its number again.
function movetext(moves, number, turn) {
  const words = [];
  let numbered = false;
  for (const m of moves) {
    const san = m.san + (m.nag || '');
    if (turn === 'w') words.push(`${number}. ${san}`);
    else if (!numbered) words.push(`${number}... ${san}`);
    else words.push(san);
    numbered = true;
    if (m.comment) {
      words.push(...commentWords(m.comment));
      numbered = false;
    }
    for (const variation of m.variations || []) {
      const inner = movetext(variation, number, turn);
      if (!inner.length) continue;
      inner[0] = '(' + inner[0];
      inner[inner.length - 1] += ')';
      words.push(...inner);
      numbered = false;
    }
    if (turn === 'b') number += 1;
    turn = other(turn);
  }
  return words;
}

// Word by word, so that a long comment wraps; a closing brace would end it
// early, so none may stand inside.
const commentWords = (text) => ['{', ...text.replace(/[{}]/g, '').split(/\s+/).filter(Boolean), '}'];
