#include "probe/probe.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <mutex>
#include <string>
#include <tuple>

#include "board/address.h"
#include "board/four_index.h"
#include "board/types.h"
#include "database/binary_file.h"
#include "database/datum.h"
#include "database/dtw_file.h"
#include "database/dtz_file.h"
#include "database/format.h"
#include "database/four_dtz_file.h"
#include "database/four_file.h"
#include "database/section_load.h"
#include "probe/pawn_tables.h"

namespace triodex::probe {

namespace {

constexpr int TABLE = SLICES * SLICE_SIZE;

std::string path_in(const std::string& directory, const char* name) {
  if (directory.empty()) return name;
  std::string path = directory;
  if (path.back() != '/') path.push_back('/');
  return path + name;
}

// Plies to the next capture from the datum, for the side to move: a win in n
// moves is n moves of the side and n - 1 of the opponent, then the
// opponent's capture; a loss in n ends with the side's own capture after
// n - 1 moves of each.
constexpr int capture_distance(int datum) {
  if (datum == WIN_BY_CAPTURE) return 1;
  if (is_win(datum)) return 2 * length_of(datum);
  if (is_loss(datum)) return -(2 * length_of(datum) - 1);
  return 0;
}
static_assert(capture_distance(win_in(1)) == 2 && capture_distance(loss_in(2)) == -3);
static_assert(capture_distance(LOSS_BY_CAPTURE) == -1 && capture_distance(DRAW_BY_CAPTURE) == 0);

// A finished game: its result for the side to move is the rules'; its
// distance to zeroing is one ply, signed as the result.
Result game_over(GameEnd end) {
  Result r;
  r.game_end = end;
  const Outcome o = end == GameEnd::NO_MOVES ? Rules::side_without_moves
                 : end == GameEnd::NO_MEN   ? Rules::side_without_men
                                            : opposite(Rules::side_without_men);
  r.category = o;
  r.dtz = o == Outcome::WIN ? 1 : -1;
  return r;
}

// The result from a DTW value; the value of a side without moves has won at
// once.
Result from_dtw(int value) {
  if (value == DTW_NO_MOVE) return game_over(GameEnd::NO_MOVES);
  Result r;
  r.dtw = value;
  r.category = dtw_outcome(value);
  return r;
}

// The distance to zeroing from a stored value, a side without a move having
// won at once.
int dtz_of_stored(int value) { return value == DTZ_NO_MOVE ? 1 : value; }

// The men of a position, found in one pass over the board.
struct Men {
  int count[2] = {0, 0};
  int type[2][3] = {};
  int square[2][3] = {};
  bool pawn = false;
  bool malformed = false;
};

// shakmaty's antichess rule: with bishops only, a side none of whose bishops
// can ever meet one of the other's; both sides so, nobody can take anything.
bool insufficient(const Position& p) {
  bool light[2] = {false, false}, dark[2] = {false, false};
  for (int sq = 0; sq < 64; ++sq) {
    const Piece piece = p.squares[sq];
    if (piece.empty()) continue;
    if (piece.type != BISHOP || (piece.colour != WHITE && piece.colour != BLACK)) return false;
    ((code_row(sq) + code_col(sq)) % 2 == 0 ? dark : light)[piece.colour] = true;
  }
  auto stuck = [&](int us) {
    const int them = opponent(us);
    return (light[us] || dark[us]) && (light[them] || dark[them]) &&
           ((light[us] && !light[them]) || (dark[us] && !dark[them]));
  };
  return stuck(WHITE) && stuck(BLACK);
}

Men men_of(const Position& p) {
  Men m;
  for (int sq = 0; sq < 64; ++sq) {
    const Piece piece = p.squares[sq];
    if (piece.empty()) continue;
    if (piece.type >= ALL_MAN_TYPES || (piece.colour != WHITE && piece.colour != BLACK)) {
      m.malformed = true;
      continue;
    }
    if (piece.type == PAWN_MAN) m.pawn = true;
    int& n = m.count[piece.colour];
    if (n < 3) {
      m.type[piece.colour][n] = piece.type;
      m.square[piece.colour][n] = sq;
    }
    ++n;
  }
  return m;
}

}  // namespace

RuleCategory negated(RuleCategory c) {
  switch (c) {
    case RuleCategory::LOSS: return RuleCategory::WIN;
    case RuleCategory::MAYBE_LOSS: return RuleCategory::MAYBE_WIN;
    case RuleCategory::BLESSED_LOSS: return RuleCategory::CURSED_WIN;
    case RuleCategory::CURSED_WIN: return RuleCategory::BLESSED_LOSS;
    case RuleCategory::MAYBE_WIN: return RuleCategory::MAYBE_LOSS;
    case RuleCategory::WIN: return RuleCategory::LOSS;
    case RuleCategory::UNKNOWN:
    case RuleCategory::DRAW: break;
  }
  return c;
}

const char* category_name(RuleCategory c) {
  switch (c) {
    case RuleCategory::LOSS: return "loss";
    case RuleCategory::UNKNOWN: return "unknown";
    case RuleCategory::MAYBE_LOSS: return "maybe-loss";
    case RuleCategory::BLESSED_LOSS: return "blessed-loss";
    case RuleCategory::DRAW: break;
    case RuleCategory::CURSED_WIN: return "cursed-win";
    case RuleCategory::MAYBE_WIN: return "maybe-win";
    case RuleCategory::WIN: return "win";
  }
  return "draw";
}

RuleCategory category_under_rule(const Result& r, int halfmoves_before, int halfmoves) {
  const bool stalemate = r.game_end == GameEnd::NO_MOVES;
  const bool won = r.game_end == GameEnd::NO_MEN || stalemate;
  const bool lost = r.game_end == GameEnd::OPPONENT_NONE;
  const bool late = halfmoves_before >= DTZ_RULE;
  if (!won && !lost && (stalemate || r.insufficient_material || (r.known && r.dtz == 0)))
    return RuleCategory::DRAW;
  if (lost) return late ? RuleCategory::BLESSED_LOSS : RuleCategory::LOSS;
  if (won) return late ? RuleCategory::CURSED_WIN : RuleCategory::WIN;
  if (!r.known) return RuleCategory::UNKNOWN;
  if (late) return r.dtz < 0 ? RuleCategory::BLESSED_LOSS : RuleCategory::CURSED_WIN;
  // Our distances are exact: the zeroing move comes in |dtz| plies, in time
  // if the clock has room for them.
  const int plies = r.dtz < 0 ? -r.dtz : r.dtz;
  const bool in_time = plies <= DTZ_RULE && plies + halfmoves <= DTZ_RULE;
  if (r.dtz > 0) return in_time ? RuleCategory::WIN : RuleCategory::CURSED_WIN;
  return in_time ? RuleCategory::LOSS : RuleCategory::BLESSED_LOSS;
}

namespace {

// A man's rank in the lichess server's tie-break (shakmaty's roles: pawn 1,
// knight 2, bishop 3, rook 4, queen 5, king 6), 0 for none.
constexpr int role_rank(int type) {
  constexpr int ranks[ALL_MAN_TYPES] = {6, 2, 3, 4, 5, 1};  // K N B R Q P
  return type < 0 ? 0 : ranks[type];
}

}  // namespace

void order_moves(const Position& position, std::vector<MoveInfo>& moves) {
  // The lichess server's sort key, each part turned so that smaller is
  // better for the side that moves; a position beyond the tables has no DTZ
  // and counts as 0 where the key asks for its sign.
  constexpr int NONE_LAST = INT_MAX, NONE_FIRST = INT_MIN;
  auto key = [&](const MoveInfo& m) {
    const Result& a = m.after;
    const int dtz = a.known ? a.dtz : 0;
    const bool won = a.game_end == GameEnd::NO_MEN || a.game_end == GameEnd::NO_MOVES;
    const bool lost = a.game_end == GameEnd::OPPONENT_NONE;
    const bool stalemate = a.game_end == GameEnd::NO_MOVES;
    const bool zeroing = m.move.capture || position.squares[m.move.from].type == PAWN_MAN;
    const int taken = m.move.en_passant ? PAWN_MAN
                      : m.move.capture  ? position.squares[m.move.to].type
                                        : -1;
    const bool winning = dtz > 0;  // the opponent wins after the move
    return std::tuple(
        static_cast<int>(m.category), std::tuple(!lost, won),
        std::tuple(!stalemate, !a.insufficient_material),
        a.known && dtz < 0 ? -a.dtw : NONE_LAST,  // the opponent's shortest loss first
        a.known && dtz > 0 ? -a.dtw : NONE_FIRST,  // its longest win first
        zeroing != !winning, m.move.capture != !winning,
        a.known ? -dtz : NONE_FIRST,
        std::tuple(-role_rank(taken), -role_rank(m.move.promotion)));
  };
  std::stable_sort(moves.begin(), moves.end(),
                   [&](const MoveInfo& a, const MoveInfo& b) { return key(a) < key(b); });
}

struct Prober::Impl {
  // One of the five text files, shared by every thread: the loads from it
  // take turns, as the stream and its count of openings are one.
  struct TextFile {
    std::string path;
    std::FILE* file = nullptr;
    int brackets_read = 0;
    std::mutex mutex;
  };

  // One section, loaded once by whichever thread needs it first; read-only
  // from then on. `error` is kept, so that a damaged section is reported
  // again rather than read again.
  struct Section {
    std::once_flag once;
    std::string error;
    std::unique_ptr<unsigned char[]> datum;  // White to move, then Black, by place
    std::vector<std::int8_t> dtw[2];         // White to move, Black to move, by place
  };

  TextFile files[MAN_TYPES];
  DtwFile dtw_file;
  Section sections[MAN_TYPES][SECTIONS];
  PawnTables pawns;
  PawnTables zeroing{DTZ_FORMAT_NAME};

  // A four-man set's file, opened by whichever thread needs it first; its
  // blocks are read into the cache as they are asked for.
  struct FourSlot {
    std::once_flag once;
    std::string path, error;
    FourFile file;
  };
  std::unique_ptr<FourSlot[]> four_slots;
  std::unique_ptr<FourSlot[]> four_dtz_slots;  // NAME.dtz4, the distance to zeroing
  std::vector<four::FourIndex> four_indexes;
  bool four_present = false;  // some four-man file is there
  std::string directory;
  std::unique_ptr<BlockCache> cache;

  ~Impl() {
    for (TextFile& f : files)
      if (f.file != nullptr) std::fclose(f.file);
  }

  void load(Section& s, int w_man, int b1_man, int b2_man) {
    TextFile& f = files[w_man];
    auto datum = std::make_unique<unsigned char[]>(2 * TABLE);
    {
      std::lock_guard lock(f.mutex);
      const SectionLoad load = load_section(f.file, f.brackets_read, datum.get(),
                                            datum.get() + TABLE, w_man, b1_man, b2_man);
      if (load.failure != LoadFailure::NONE) {
        // The next load in this file searches from the top, whatever this
        // one left behind.
        std::rewind(f.file);
        f.brackets_read = 0;
        s.error = f.path + ", section " + section_header(w_man, b1_man, b2_man) + ": " +
                  failure_text(load);
        return;
      }
    }
    // The depth-to-win file is read at given offsets: no turns to take.
    std::string error;
    if (!dtw_file.read_section(w_man, b1_man, b2_man, s.dtw[0], s.dtw[1], error)) {
      s.error = error;
      return;
    }
    s.datum = std::move(datum);
  }

  const Section& section(int w_man, int b1_man, int b2_man) {
    Section& s = sections[w_man][section_map[b1_man][b2_man] - 1];
    std::call_once(s.once, [&] { load(s, w_man, b1_man, b2_man); });
    return s;
  }

  bool probe(const Position& p, Result& result, Error& error) {
    if (p.side != WHITE && p.side != BLACK) {
      error = {ErrorKind::OUTSIDE, "no side to move"};
      return false;
    }
    const Men men = men_of(p);
    if (men.malformed) {
      error = {ErrorKind::OUTSIDE, "a man of no known type or colour"};
      return false;
    }
    const int total = men.count[WHITE] + men.count[BLACK];
    if (total == 4 && four_present) {
      if (!probe_four(p, result, error)) return false;
      result.insufficient_material = insufficient(p);
      return true;
    }
    if (total > 3) {
      // Worded as the FEN reader words it, which stops such positions first.
      error = {ErrorKind::BEYOND, std::to_string(total) +
                                      " men on the board: our endings have at most " +
                                      (four_present ? "4" : "3")};
      return false;
    }
    if (!probe_men(p, men, result, error)) return false;
    result.insufficient_material = insufficient(p);
    return true;
  }

  bool probe_men(const Position& p, const Men& men, Result& result, Error& error) {
    const int total = men.count[WHITE] + men.count[BLACK];
    if (men.pawn || p.ep_square >= 0) return probe_pawns(p, men, result, error);
    const int us = p.side, them = opponent(us);
    if (men.count[us] == 0) {
      result = game_over(GameEnd::NO_MEN);
      return true;
    }
    if (men.count[them] == 0) {
      result = game_over(GameEnd::OPPONENT_NONE);
      return true;
    }
    if (total == 2) {
      result = from_dtw(dtw_file.two_man(men.type[WHITE][0], men.type[BLACK][0], us == WHITE,
                                         men.square[WHITE][0], men.square[BLACK][0]));
      // The next capture ends the game.
      result.dtc = result.dtw;
      if (result.game_end == GameEnd::NONE) result.dtz = result.dtw;
      return true;
    }

    // One man against two. Two White men against one are stored with the
    // colours exchanged and the ranks mirrored, the lone man's side to move
    // standing for White to move.
    const int lone = men.count[WHITE] == 1 ? WHITE : BLACK;
    const int pair = opponent(lone);
    auto stored = [&](int sq) { return lone == WHITE ? sq : flipped_square(sq); };
    const int w_sq = stored(men.square[lone][0]);
    int b1 = 0, b2 = 1;
    if (men.type[pair][1] > men.type[pair][0]) std::swap(b1, b2);
    const int b1_man = men.type[pair][b1], b2_man = men.type[pair][b2];
    const int b1_sq = stored(men.square[pair][b1]), b2_sq = stored(men.square[pair][b2]);
    const int w_man = men.type[lone][0];
    const bool wtm = p.side == lone;

    const Section& s = section(w_man, b1_man, b2_man);
    if (!s.error.empty()) {
      error = {ErrorKind::DAMAGED, s.error};
      return false;
    }
    int slice, address;
    encode_address(slice, address, code_row(b1_sq), code_col(b1_sq), code_row(b2_sq),
                   code_col(b2_sq), code_row(w_sq), code_col(w_sq));
    const int place = slice * SLICE_SIZE + address;
    const int datum = s.datum[(wtm ? 0 : TABLE) + place];
    if (!is_result_code(datum)) {
      error = {ErrorKind::DAMAGED, files[w_man].path + ", section " +
                                       section_header(w_man, b1_man, b2_man) +
                                       ": no result at place " + std::to_string(place)};
      return false;
    }

    result = from_dtw(s.dtw[wtm ? 0 : 1][place]);
    result.datum = datum;
    result.dtc = capture_distance(datum);
    // Without pawns only a capture zeroes.
    if (result.game_end == GameEnd::NONE) result.dtz = result.dtc;
    return true;
  }

  // A position with a pawn, or given with an en passant square: from the
  // pawn file, or from the captures that a usable en passant square leaves
  // as the only moves. No capture distance is known here.
  bool probe_pawns(const Position& p, const Men& men, Result& result, Error& error) {
    if (std::string why = pawns_outside(p); !why.empty()) {
      error = {ErrorKind::OUTSIDE, why};
      return false;
    }
    if (men.count[p.side] == 0 || men.count[opponent(p.side)] == 0) {
      // Flagged like every position with a pawn, so that whether a number is
      // there depends on the men alone.
      result = game_over(men.count[p.side] == 0 ? GameEnd::NO_MEN : GameEnd::OPPONENT_NONE);
      result.has_dtc = false;
      return true;
    }
    int value = 0, dtz = 0;
    const std::vector<Move> moves = p.ep_square >= 0 ? legal_moves(p) : std::vector<Move>{};
    if (std::any_of(moves.begin(), moves.end(), [](const Move& m) { return m.en_passant; })) {
      // Every move is a capture, and zeroes.
      for (size_t i = 0; i < moves.size(); ++i) {
        Result after;
        if (!probe(play(p, moves[i]), after, error)) return false;
        const int v = dtw_of_move(after.game_end == GameEnd::NONE ? after.dtw : DTW_NO_MOVE);
        value = i == 0 ? v : dtw_better(value, v);
        const int z = dtz_of_zeroing(
            after.game_end == GameEnd::NONE ? wdl_of_dtz(after.dtz) : after.category == Outcome::WIN
                                                                    ? Wdl::WIN
                                                                    : Wdl::LOSS);
        dtz = i == 0 ? z : dtz_better(dtz, z);
      }
    } else {
      // An en passant square that no capture can use changes nothing.
      Position plain = p;
      plain.ep_square = -1;
      if (!men.pawn) return probe(plain, result, error);
      if (std::string message;
          !pawns.value(plain, value, message) || !zeroing.value(plain, dtz, message)) {
        error = {ErrorKind::DAMAGED, message};
        return false;
      }
      dtz = dtz_of_stored(dtz);
    }
    result = from_dtw(value);
    result.has_dtc = false;
    if (result.game_end == GameEnd::NONE) result.dtz = dtz;
    return true;
  }

  // Whether `p` is a four-man position answered from the files (none that
  // the probe refuses) whose side to move has moves and no capture: then
  // its moves are in `moves`.
  bool four_from_moves(const Position& p, MoveList& moves) {
    if (!four_present || (p.side != WHITE && p.side != BLACK)) return false;
    const Men men = men_of(p);
    if (men.malformed || men.count[WHITE] + men.count[BLACK] != 4 || !pawns_outside(p).empty())
      return false;
    return legal_moves(p, moves) && !moves.empty() && !moves[0].capture;
  }

  // The four-man set of a position and the position's place in the set's
  // files.
  struct FourPlace {
    int id;
    std::uint64_t place;
  };
  FourPlace four_place(const Position& p) const {
    four::Man men[four::MEN];
    int n = 0;
    for (int sq = 0; sq < 64 && n < four::MEN; ++sq)
      if (!p.squares[sq].empty()) men[n++] = {p.squares[sq].type, p.squares[sq].colour, sq};
    int squares[four::MEN];
    const four::SetOf set = four::arrange(men, squares);
    const int side = set.exchanged ? opponent(p.side) : p.side;
    return {set.id, four_indexes[set.id].canonical(side, squares)};
  }

  // Four men: the depth to win and the distance to zeroing from the set's
  // two files, or, where the side to move must capture (the depth-to-win
  // file holds no value of its own there, en passant included), both from
  // the three-man positions the captures leave: every capture zeroes, so
  // its DTZ is the result under the rule after it, as the DTZ file holds
  // it, and no block of either file is read.
  bool probe_four(const Position& p, Result& result, Error& error) {
    if (std::string why = pawns_outside(p); !why.empty()) {
      error = {ErrorKind::OUTSIDE, why};
      return false;
    }
    MoveList moves;
    // Three men a side at most: the list has room. Captures are compulsory,
    // so the first legal move is one only when all are.
    if (legal_moves(p, moves) && !moves.empty() && moves[0].capture) {
      int code = 0, dtz = 0;
      for (int i = 0; i < moves.size(); ++i) {
        Result after;
        if (!probe(play(p, moves[i]), after, error)) return false;
        const int v = four::four_after_move(code_of(after));
        code = i == 0 ? v : four::four_better(code, v);
        const int z = dtz_of_zeroing(after.game_end == GameEnd::NONE ? wdl_of_dtz(after.dtz)
                                     : after.category == Outcome::WIN ? Wdl::WIN
                                                                       : Wdl::LOSS);
        dtz = i == 0 ? z : dtz_better(dtz, z);
      }
      result = from_code(code);
      if (result.game_end == GameEnd::NONE) result.dtz = dtz;
      return true;
    }
    const FourPlace at = four_place(p);
    const four::FourIndex& index = four_indexes[at.id];
    const std::uint64_t place = at.place;
    const FourFile* file = four_file(four_slots[at.id], at.id, index.per_side(), FOUR_MAGIC, error);
    if (file == nullptr) return false;
    std::string why;
    const BlockCache::Block block = cache->get(*file, static_cast<std::uint32_t>(at.id),
                                               static_cast<int>(place / file->block_size()), why);
    if (!block) {
      error = {ErrorKind::DAMAGED, why};
      return false;
    }
    result = from_code((*block)[place % file->block_size()]);
    if (result.game_end != GameEnd::NONE) return true;
    const FourFile* dtz_file =
        four_file(four_dtz_slots[at.id], at.id, index.per_side(), FOUR_DTZ_MAGIC, error);
    if (dtz_file == nullptr) return false;
    const int width = four_dtz_width(*dtz_file, index.per_side());
    const std::uint64_t byte = static_cast<std::uint64_t>(width) * place;
    // Keys past the depth-to-win files' in the one cache.
    const BlockCache::Block dtz_block =
        cache->get(*dtz_file, static_cast<std::uint32_t>(four::four_sets().size() + at.id),
                   static_cast<int>(byte / dtz_file->block_size()), why);
    if (!dtz_block) {
      error = {ErrorKind::DAMAGED, why};
      return false;
    }
    const int v = four_dtz_at(*dtz_block, byte % dtz_file->block_size(), width);
    result.dtz = v == FOUR_DTZ_NO_MOVE ? 1 : v;
    return true;
  }

  // A set's file (its depth to win or, by `magic`, its DTZ) of `per_side`
  // places a side, opened by whichever thread needs it first; nullptr and
  // DAMAGED naming it when it is missing or damaged, every time it is
  // asked for.
  const FourFile* four_file(FourSlot& slot, int id, std::uint64_t per_side, const char* magic,
                            Error& error) {
    std::call_once(slot.once, [&] {
      std::string why;
      const std::string& name = four::four_sets()[id].name();
      const bool opened = magic == FOUR_DTZ_MAGIC ? open_four_dtz(slot.file, slot.path, name, per_side, why)
                                                  : slot.file.open(slot.path, name, per_side, why, magic);
      if (!opened) slot.error = why;
    });
    if (!slot.error.empty()) {
      error = {ErrorKind::DAMAGED, slot.error};
      return nullptr;
    }
    return &slot.file;
  }

  // The code of a result: plies, parity the result; a game over is won at
  // once by the side to move, or lost by it when the opponent has no men
  // (never after a move: the mover cannot lose his last man himself).
  static int code_of(const Result& r) {
    if (r.game_end != GameEnd::NONE) return r.category == Outcome::WIN ? 0 : 1;
    return r.category == Outcome::DRAW ? four::FOUR_DRAW : r.dtw < 0 ? -r.dtw : r.dtw;
  }
  static Result from_code(int code) {
    Result r = code == 0 ? from_dtw(DTW_NO_MOVE) : from_dtw(four::four_signed(code));
    r.has_dtc = false;
    return r;
  }

  // Why a position with pawns or an en passant square is none of ours, or
  // empty.
  static std::string pawns_outside(const Position& p) {
    for (int sq = 0; sq < 64; ++sq)
      if (p.squares[sq].type == PAWN_MAN && (code_row(sq) == 0 || code_row(sq) == 7))
        return std::string("a pawn on ") + file_letter(code_col(sq)) + rank_digit(code_row(sq)) +
               ": pawns never stand on the first or last rank";
    if (p.ep_square < 0) return "";
    // The square a pawn of the side that moved last passed over: empty, as is
    // the square it came from, the pawn standing just beyond.
    const int e = p.ep_square;
    const int forward = p.side == WHITE ? -8 : 8;  // the mover's pawn went this way
    const int row = p.side == WHITE ? 5 : 2;
    const Piece beyond = e >= 0 && e < 64 && code_row(e) == row ? p.squares[e + forward] : Piece{};
    if (e >= 64 || code_row(e) != row || !p.squares[e].empty() || !p.squares[e - forward].empty() ||
        beyond.type != PAWN_MAN || beyond.colour != opponent(p.side))
      return "an en passant square no pawn could have passed over";
    return "";
  }
};

Prober::Prober(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Prober::~Prober() = default;

std::unique_ptr<Prober> Prober::open(const std::string& directory, Error& error) {
  return open(directory, ProbeOptions{}, error);
}

std::unique_ptr<Prober> Prober::open(const std::string& directory, const ProbeOptions& options,
                                     Error& error) {
  auto impl = std::make_unique<Impl>();
  impl->directory = directory;
  {
    const auto& sets = four::four_sets();
    impl->four_slots = std::make_unique<Impl::FourSlot[]>(sets.size());
    impl->four_dtz_slots = std::make_unique<Impl::FourSlot[]>(sets.size());
    for (size_t k = 0; k < sets.size(); ++k) {
      impl->four_indexes.emplace_back(sets[k]);
      impl->four_dtz_slots[k].path = path_in(directory, (sets[k].name() + FOUR_DTZ_SUFFIX).c_str());
      impl->four_slots[k].path = path_in(directory, four_file_name(sets[k].name()).c_str());
      struct stat st {};
      if (::stat(impl->four_slots[k].path.c_str(), &st) == 0) impl->four_present = true;
    }
    impl->cache = std::make_unique<BlockCache>(options.four_cache_bytes);
  }
  for (int w = 0; w < MAN_TYPES; ++w) {
    Impl::TextFile& f = impl->files[w];
    f.path = path_in(directory, input_filename[w]);
    std::string why;
    f.file = binary::open_regular_stream(f.path, why);
    if (f.file == nullptr) {
      error = {ErrorKind::DAMAGED, why};
      return nullptr;
    }
  }
  std::string message;
  if (!impl->dtw_file.open(path_in(directory, dtw_filename), message) ||
      !impl->pawns.open(path_in(directory, pawn_filename), message) ||
      !impl->zeroing.open(path_in(directory, dtz_filename), message)) {
    error = {ErrorKind::DAMAGED, message};
    return nullptr;
  }
  return std::unique_ptr<Prober>(new Prober(std::move(impl)));
}

bool Prober::has_four_men() const { return impl_->four_present; }

std::uint64_t Prober::four_blocks_read() const { return impl_->cache->reads(); }

const std::string& Prober::directory() const { return impl_->directory; }

bool Prober::probe(const Position& p, Result& result, Error& error) const {
  return impl_->probe(p, result, error);
}

bool Prober::answer(const Position& p, Answer& answer, Error& error, int halfmoves,
                    bool beyond_tables) const {
  answer.moves.clear();
  auto probe_or_unknown = [&](const Position& q, Result& r) {
    if (impl_->probe(q, r, error)) return true;
    if (!beyond_tables || error.kind != ErrorKind::BEYOND) return false;
    // Beyond the tables: only how the game stands is known.
    r = Result{};
    r.known = false;
    const GameEnd e = game_end(q);
    if (e != GameEnd::NONE) r = game_over(e);
    r.insufficient_material = insufficient(q);
    return true;
  };
  // A four-man position with moves and no capture among them: its depth to
  // win and DTZ follow from its moves, which the answer looks up anyway, so
  // its own blocks are not read (the files hold exactly those values: the
  // proof checks each against its moves).
  MoveList four_moves;
  const bool from_moves = impl_->four_from_moves(p, four_moves);
  if (!from_moves && !probe_or_unknown(p, answer.result)) return false;
  if (from_moves || answer.result.game_end == GameEnd::NONE) {
    const std::vector<Move> moves =
        from_moves ? std::vector<Move>(four_moves.begin(), four_moves.end()) : legal_moves(p);
    int code = 0, dtz = 0;
    for (std::size_t i = 0; i < moves.size(); ++i) {
      const Move& m = moves[i];
      MoveInfo info{m, {}, RuleCategory::DRAW};
      if (!probe_or_unknown(play(p, m), info.after)) return false;
      const bool zeroing = m.capture || p.squares[m.from].type == PAWN_MAN;
      info.category = category_under_rule(info.after, halfmoves, zeroing ? 0 : halfmoves + 1);
      if (from_moves) {
        const Result& after = info.after;
        const int v = four::four_after_move(Impl::code_of(after));
        const int z = after.game_end != GameEnd::NONE ? -1
                      : zeroing                       ? dtz_of_zeroing(wdl_of_dtz(after.dtz))
                                                      : four_dtz_of_quiet(after.dtz);
        code = i == 0 ? v : four::four_better(code, v);
        dtz = i == 0 ? z : dtz_better(dtz, z);
      }
      answer.moves.push_back(info);
    }
    if (from_moves) {
      answer.result = Impl::from_code(code);
      answer.result.dtz = dtz;
      answer.result.insufficient_material = insufficient(p);
    }
    order_moves(p, answer.moves);
  }
  answer.category = answer.moves.empty()
                        ? category_under_rule(answer.result, std::max(halfmoves - 1, 0), halfmoves)
                        : negated(answer.moves.front().category);
  return true;
}

bool Prober::mainline(const Position& p, std::vector<Move>& line, Error& error) const {
  line.clear();
  Answer a;
  if (!answer(p, a, error)) return false;
  // Each ply the distance falls by one, so the line is exactly as long as
  // the first DTW says; the bound keeps a damaged table from looping.
  const int plies = a.result.dtw < 0 ? -a.result.dtw : a.result.dtw;
  Position at = p;
  while (a.result.category != Outcome::DRAW && a.result.game_end == GameEnd::NONE &&
         !a.moves.empty() && static_cast<int>(line.size()) < plies) {
    const Move m = a.moves.front().move;
    line.push_back(m);
    at = play(at, m);
    if (!answer(at, a, error)) return false;
  }
  return true;
}

}  // namespace triodex::probe
