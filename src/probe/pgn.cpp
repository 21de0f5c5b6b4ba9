/*
 * Writes games as PGN and reads them back, one game at a time from a longer text. Writing replays
 * the moves from the start position, because each move's notation depends on the position before
 * it. Reading is a single pass by a cursor that carries offset, line and column: tags are
 * collected, the first move token fixes the start position from them, and each move is then read
 * against the current position and played. After a bad game the same cursor skips to the next one,
 * so a caller can continue from the place handed back.
 */
#include "probe/pgn.h"

#include <cstdlib>
#include <optional>

#include "probe/san.h"
#include "probe/text.h"

namespace triodex::probe {

namespace {

// The two arrays run in parallel: a tag without a value in the game takes the default at the same
// index.
constexpr const char* roster[] = {"Event", "Site", "Date", "Round", "White", "Black"};
constexpr const char* roster_default[] = {"?", "?", "????.??.??", "?", "?", "?"};
// Written from the game itself, never from its tags.
constexpr const char* own_tags[] = {"Result", "Variant", "FEN", "SetUp"};

// The first tag of a repeated name wins. The pointer leads into the vector and holds only while
// that is unchanged.
const std::string* find_tag(const std::vector<PgnTag>& tags, std::string_view name) {
  for (const PgnTag& t : tags)
    if (t.name == name) return &t.value;
  return nullptr;
}

std::string tag_line(std::string_view name, std::string_view value) {
  // Appended piece by piece, as below: GCC 12 warns (-Wrestrict, wrongly) on
  // "literal" + std::string&& once the library's code is inlined.
  std::string s(1, '[');
  s += name;
  s += " \"";
  // Quotes and backslashes get a backslash in front, which read_tag takes off again.
  for (const char c : value) {
    if (c == '"' || c == '\\') s += '\\';
    s += c;
  }
  return s + "\"]\n";
}

// Joins tokens with blanks into lines of at most 79 characters.
struct Lines {
  std::string text, line;
  // The 1 counts the blank before the token. A token is never cut: one that does not fit starts a
  // new line.
  void add(const std::string& token) {
    if (!line.empty() && line.size() + 1 + token.size() > 79) {
      text += line + '\n';
      line.clear();
    }
    line += (line.empty() ? "" : " ") + token;
  }
  std::string done() { return text + line + '\n'; }
};

}  // namespace

// In this game the side to move wins when it has no men or no moves, so White to move then gives
// "1-0".
std::string pgn_result(const Position& end) {
  switch (game_end(end)) {
    case GameEnd::NO_MEN:
    case GameEnd::NO_MOVES:
      return end.side == WHITE ? "1-0" : "0-1";
    case GameEnd::OPPONENT_NONE:
      return end.side == WHITE ? "0-1" : "1-0";
    case GameEnd::NONE:
      break;
  }
  return "*";
}

// A game that starts with Black's move at number 5 begins "5..."; White's next move gets "6.".
std::string write_pgn(const PgnGame& game) {
  Position p = game.start.position;
  Lines lines;
  int number = game.start.fullmove_number;
  bool show_number = true;  // for Black: at the start and after a comment
  for (std::size_t i = 0; i < game.moves.size(); ++i) {
    const Move& m = game.moves[i];
    if (p.side == WHITE)
      lines.add(std::to_string(number) + ".");
    else if (show_number)
      lines.add(std::to_string(number) + "...");
    lines.add(write_san(p, m));
    show_number = false;
    // dtw may be shorter than the move list or have gaps. A comment interrupts the moves, so a
    // Black move after it needs its number again.
    if (i < game.dtw.size() && game.dtw[i]) {
      std::string comment(1, '{');
      comment += std::to_string(*game.dtw[i]);
      comment += '}';
      lines.add(comment);
      show_number = true;
    }
    // The number goes up after Black's move, and p.side must be tested before play replaces the
    // position.
    if (p.side == BLACK) ++number;
    p = play(p, m);
  }
  // A result given with the game takes precedence; otherwise the final position decides, which is
  // why the moves are written before the tags.
  const std::string result = game.result.empty() ? pgn_result(p) : game.result;
  lines.add(result);

  std::string s;
  for (std::size_t i = 0; i < std::size(roster); ++i) {
    const std::string* value = find_tag(game.tags, roster[i]);
    s += tag_line(roster[i], value ? *value : roster_default[i]);
  }
  s += tag_line("Result", result);
  s += tag_line("Variant", "Antichess");
  s += tag_line("FEN", write_fen(game.start));
  s += tag_line("SetUp", "1");
  for (const PgnTag& t : game.tags) {
    bool written = false;
    for (const char* name : roster) written = written || t.name == name;
    for (const char* name : own_tags) written = written || t.name == name;
    if (!written) s += tag_line(t.name, t.value);
  }
  return s + "\n" + lines.done();
}

// Accepts a bare number filling the whole comment, or a [%dtw ...] command anywhere in it. For
// "good [%dtw -12]" it returns -12 with *at 5 and *size 10, the span of the command. Any other
// text gives no value and leaves both outputs untouched.
std::optional<int> comment_dtw(std::string_view body, std::size_t* at, std::size_t* size) {
  std::size_t from = 0, to = body.size();
  std::string_view number = body;
  if (const std::size_t command = body.find("[%dtw "); command != std::string_view::npos) {
    const std::size_t close = body.find(']', command);
    if (close == std::string_view::npos) return std::nullopt;
    // 6 is the length of "[%dtw ", so the view begins right after the blank.
    number = body.substr(command + 6, close - command - 6);
    from = command;
    to = close + 1;
  }
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!number.empty() && blank(number.front())) number.remove_prefix(1);
  while (!number.empty() && blank(number.back())) number.remove_suffix(1);
  const std::size_t sign = !number.empty() && (number[0] == '-' || number[0] == '+') ? 1 : 0;
  // At least one digit and at most six after the sign, which keeps atoi within int.
  if (number.size() == sign || number.size() > sign + 6) return std::nullopt;
  for (std::size_t k = sign; k < number.size(); ++k)
    if (number[k] < '0' || number[k] > '9') return std::nullopt;
  if (at != nullptr) *at = from;
  if (size != nullptr) *size = to - from;
  return std::atoi(std::string(number).c_str());
}

namespace {

// Without castling rights: there is no castling in Losing Chess.
constexpr const char* standard_start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1";

bool is_result(std::string_view token) {
  return token == "1-0" || token == "0-1" || token == "1/2-1/2" || token == "*";
}

constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// A dot does not end a token, so "1.Rd8" arrives whole and read_token separates the number.
constexpr bool ends_token(char c) {
  return is_space(c) || c == '{' || c == '}' || c == '(' || c == ')' || c == '[' || c == ']' ||
         c == ';' || c == '$';
}

// One Reader serves one game: any_game, then read, then skip_rest if that failed, all moving the
// same cursor. The game, error, options and layout belong to the caller and must outlive it;
// layout may be null.
class Reader {
 public:
  Reader(std::string_view text, PgnPlace place, PgnGame& game, PgnError& error,
         const FenOptions& options, PgnLayout* layout)
      : text_(text), game_(game), error_(error), options_(options), layout_(layout),
        i_(place.offset), line_(place.line), column_(place.column) {}

  PgnPlace place() const { return {i_, line_, column_}; }

  // Skips blanks, escaped lines and line comments: false where nothing of
  // a game is left.
  bool any_game() {
    while (skip_space()) {
      const char c = text_[i_];
      if ((c == '%' && column_ == 1) || c == ';')
        skip_line();
      else
        return true;
    }
    return false;
  }

  bool read() {
    game_ = PgnGame{};
    if (layout_ != nullptr) *layout_ = PgnLayout{};
    if (layout_ != nullptr) layout_->begin = i_;
    while (skip_space()) {
      const char c = text_[i_];
      if (c == '%' && column_ == 1) {
        skip_line();
      } else if (c == ';') {
        skip_line();
      } else if (c == '[') {
        // The bracket is left unread, so the next call begins with that game's first tag.
        if (started_) break;  // the next game's tags
        if (!read_tag()) return false;
      } else if (c == '{') {
        if (!read_comment()) return false;
      } else if (c == '(') {
        if (!skip_variation()) return false;
      } else if (c == ')' || c == ']' || c == '}') {
        return fail(std::string("unexpected '") + c + "'");
      } else if (c == '$') {
        advance();
        while (i_ < text_.size() && text_[i_] >= '0' && text_[i_] <= '9') advance();
        extend_move();
      } else {
        if (layout_ != nullptr && layout_->movetext == PgnLayout::npos) layout_->movetext = i_;
        // The start position has to be set before the first move can be read; later calls return
        // at once.
        if (!start()) return false;
        if (!read_token()) return false;
        if (!game_.result.empty()) break;
      }
    }
    // A game with tags but no move text has not been started yet, and its tags still need
    // checking.
    if (!start()) return false;
    if (game_.result.empty()) {
      // Without a result in the move text the Result tag is used, if it is one of the four valid
      // forms.
      const std::string* tag = find_tag(game_.tags, "Result");
      game_.result = tag && is_result(*tag) ? *tag : "*";
    }
    // Pads with empty entries, so that each move has one even when no comment followed it.
    game_.dtw.resize(game_.moves.size());
    if (layout_ != nullptr) {
      std::size_t end = i_;
      while (end > layout_->begin && is_space(text_[end - 1])) --end;
      layout_->end = end;
    }
    return true;
  }

  // After a failure: on past the rest of the game, to where the next one
  // begins (its first tag once move text has been seen) or past its result.
  void skip_rest() {
    while (skip_space()) {
      const char c = text_[i_];
      // Comments are passed over whole, so a result or bracket inside one does not end the game
      // early.
      if (c == '{') {
        while (i_ < text_.size() && text_[i_] != '}') advance();
        if (i_ < text_.size()) advance();
      } else if ((c == '%' && column_ == 1) || c == ';') {
        skip_line();
      } else if (c == '[') {
        // While only tags have been seen, a further tag still belongs to the failed game; after
        // move text it opens the next.
        if (started_) return;
        skip_tag();
      } else if (ends_token(c)) {
        advance();
      } else {
        std::size_t end = i_;
        while (end < text_.size() && !ends_token(text_[end])) ++end;
        const bool result = is_result(text_.substr(i_, end - i_));
        while (i_ < end) advance();
        if (result) return;
        started_ = true;
      }
    }
  }

 private:
  bool fail(std::string message) { return fail_at(line_, column_, std::move(message)); }
  bool fail_at(int line, int column, std::string message) {
    error_.line = line;
    error_.column = column;
    error_.message =
        "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + message;
    return false;
  }

  // The only way the cursor moves, which keeps line and column true to the offset. It must not be
  // called at the end of the text.
  void advance() {
    if (text_[i_] == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    ++i_;
  }
  // Skips blanks; false at the end of the text.
  bool skip_space() {
    while (i_ < text_.size() && is_space(text_[i_])) advance();
    return i_ < text_.size();
  }
  // Stops in front of the line end. The next skip_space takes it and sets the column to 1, which
  // the test for '%' relies on.
  void skip_line() {
    while (i_ < text_.size() && text_[i_] != '\n') advance();
  }
  // A tag that did not read: to its ']' or the end of its line.
  void skip_tag() {
    while (i_ < text_.size() && text_[i_] != '\n' && text_[i_] != ']') advance();
    if (i_ < text_.size() && text_[i_] == ']') advance();
  }

  // What follows a move (NAGs, comments, variations) belongs to it.
  void extend_move() {
    if (layout_ != nullptr && !layout_->moves.empty()) layout_->moves.back().after = i_;
  }

  bool read_tag() {
    advance();  // [
    skip_space();
    std::string name;
    while (i_ < text_.size() && !is_space(text_[i_]) && text_[i_] != '"' && text_[i_] != ']') {
      name += text_[i_];
      advance();
    }
    if (name.empty()) return fail("a tag without a name");
    skip_space();
    if (i_ >= text_.size() || text_[i_] != '"')
      return fail("the tag " + shown(name) + " has no quoted value");
    advance();
    std::string value;
    for (;;) {
      if (i_ >= text_.size() || text_[i_] == '\n')
        return fail("the value of the tag " + shown(name) + " has no closing '\"'");
      if (text_[i_] == '"') break;
      // PGN escapes only a quote and a backslash; a backslash before anything
      // else is itself, so a line end after one still ends the value unclosed.
      if (text_[i_] == '\\' && i_ + 1 < text_.size() &&
          (text_[i_ + 1] == '"' || text_[i_ + 1] == '\\'))
        advance();
      value += text_[i_];
      advance();
    }
    advance();  // "
    skip_space();
    if (i_ >= text_.size() || text_[i_] != ']')
      return fail("the tag " + shown(name) + " has no closing ']'");
    advance();
    game_.tags.push_back({std::move(name), std::move(value)});
    return true;
  }

  // A comment that gives a DTW gives that after the move before it.
  bool read_comment() {
    // Remembered so that an unclosed comment is reported at its opening brace, not at the end of
    // the text.
    const int line = line_, column = column_;
    advance();  // {
    const std::size_t open = i_;
    while (i_ < text_.size() && text_[i_] != '}') advance();
    if (i_ >= text_.size()) return fail_at(line, column, "a comment without its closing '}'");
    const std::string_view body = text_.substr(open, i_ - open);
    advance();  // }
    // A comment before the first move belongs to no move; the layout keeps the span of the first
    // such comment only.
    if (game_.moves.empty()) {
      if (layout_ != nullptr && layout_->opening_comment == PgnLayout::npos) {
        layout_->opening_comment = open;
        layout_->opening_comment_end = i_ - 1;
      }
      return true;
    }
    if (layout_ != nullptr && !layout_->moves.empty()) {
      PgnMoveSpan& span = layout_->moves.back();
      // The span is kept only for a comment that comes before any other comment or variation of
      // the move.
      if (span.comment == PgnLayout::npos && !span.commented) {
        span.comment = open;
        span.comment_end = i_ - 1;
      }
      span.commented = true;
      span.after = i_;
    }
    // The first comment that gives one counts, as the annotator writes it.
    game_.dtw.resize(game_.moves.size());
    // The resize above gives moves without comments empty entries, so back() is the entry of the
    // latest move.
    if (!game_.dtw.back()) game_.dtw.back() = comment_dtw(body);
    return true;
  }

  // A variation ends at its ')'; a '[' outside its comments is the next
  // game's tags, so the variation was never closed.
  bool skip_variation() {
    const int line = line_, column = column_;
    // The first '(' raises this to 1. "(12. Rd8 (12. Kc3) Kb4)" runs through 1, 2, 1 and 0, so the
    // inner bracket does not end it. The moves inside are not read.
    int depth = 0;
    while (i_ < text_.size()) {
      const char c = text_[i_];
      if (c == '{') {
        while (i_ < text_.size() && text_[i_] != '}') advance();
        if (i_ >= text_.size()) break;
      } else if (c == ';') {
        skip_line();
        continue;
      } else if (c == '[') {
        break;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        advance();
        if (layout_ != nullptr && !layout_->moves.empty()) layout_->moves.back().commented = true;
        extend_move();
        return true;
      }
      advance();
    }
    return fail_at(line, column, "a variation without its closing ')'");
  }

  // The start position, once, when the move text begins.
  bool start() {
    if (started_) return true;
    // Set before the checks, so that after a refused variant or FEN skip_rest already treats a
    // following '[' as a new game.
    started_ = true;
    if (const std::string* variant = find_tag(game_.tags, "Variant")) {
      std::string v;
      for (const char c : *variant) v += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      if (v != "antichess" && v != "anti chess" && v != "anti")
        return fail("the variant '" + shown(*variant) + "' is not Antichess");
    }
    const std::string* fen = find_tag(game_.tags, "FEN");
    FenError fen_error;
    // The initial position goes through the same options, so a game without a FEN tag fails where
    // they refuse pawns or 32 men.
    if (!read_fen(fen ? *fen : standard_start, game_.start, fen_error, options_))
      return fail(std::string(fen ? "the FEN tag: " : "no FEN tag, so the initial position: ") +
                  fen_error.message);
    position_ = game_.start.position;
    return true;
  }

  bool read_token() {
    std::size_t end = i_;
    while (end < text_.size() && !ends_token(text_[end])) ++end;
    std::string_view token = text_.substr(i_, end - i_);
    // Tested first, as a result is no move and must not reach read_move.
    if (is_result(token)) {
      game_.result = std::string(token);
      while (i_ < end) advance();
      return true;
    }
    // A move number, with its dots, maybe glued to the move: "12.", "12...", "1.Rd8".
    std::size_t k = 0;
    while (k < token.size() && token[k] >= '0' && token[k] <= '9') ++k;
    // Digits count as a move number only with a dot after them. "1.Rd8" loses two characters and
    // goes on as "Rd8"; a lone "12." ends here and the move comes as the next token.
    if (k > 0 && k < token.size() && token[k] == '.') {
      while (k < token.size() && token[k] == '.') ++k;
      for (std::size_t j = 0; j < k; ++j) advance();
      token.remove_prefix(k);
      numbered_ = true;
      if (token.empty()) return true;
    }
    Move move;
    MoveError move_error;
    if (!read_move(position_, token, move, move_error))
      return fail("move " + std::to_string(game_.moves.size() + 1) + ": " + move_error.message);
    if (layout_ != nullptr) {
      PgnMoveSpan span;
      span.begin = i_;
      span.end = span.after = end;
      // The trailing '!' and '?' are left out of san_end but stay inside end: for "Rd8!?" the two
      // differ by 2.
      span.san_end = end;
      while (span.san_end > span.begin &&
             (text_[span.san_end - 1] == '!' || text_[span.san_end - 1] == '?'))
        --span.san_end;
      span.numbered = numbered_;
      layout_->moves.push_back(span);
    }
    numbered_ = false;
    while (i_ < end) advance();
    game_.moves.push_back(move);
    // Keeps position_ as the one before the next move, which read_move needs.
    position_ = play(position_, move);
    return true;
  }

  std::string_view text_;
  PgnGame& game_;
  PgnError& error_;
  const FenOptions& options_;
  PgnLayout* layout_;
  std::size_t i_ = 0;
  int line_ = 1, column_ = 1;
  // Set once move text begins; from then on a '[' belongs to the next game.
  bool started_ = false;
  bool numbered_ = false;  // a move number since the last move
  Position position_;
};

}  // namespace

// Reads the first game from the start of the text and does not look at what follows it.
bool read_pgn(std::string_view text, PgnGame& game, PgnError& error, const FenOptions& options) {
  return Reader(text, PgnPlace{}, game, error, options, nullptr).read();
}

PgnNext read_next_pgn(std::string_view text, PgnPlace& place, PgnGame& game, PgnError& error,
                      const FenOptions& options, PgnLayout* layout) {
  Reader reader(text, place, game, error, options, layout);
  if (!reader.any_game()) {
    place = reader.place();
    return PgnNext::END;
  }
  const bool read = reader.read();
  // Only a failed read needs this, since a good one already stops past its result or at the next
  // game's tags. The place is handed back either way, so the caller's loop moves on.
  if (!read) reader.skip_rest();
  place = reader.place();
  return read ? PgnNext::GAME : PgnNext::BAD_GAME;
}

}  // namespace triodex::probe
