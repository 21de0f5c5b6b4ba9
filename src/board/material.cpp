/*
 * Converts sets of men between typed text, vectors, the three-int key and written names, and lists
 * the sets the database holds. Typed text goes through parse_material(), which leaves the limits
 * on men and sides to held(). held_sets() pairs the sides built by sides_of() and takes its order
 * from them. Names and keys keep the men as they stand, so canonical() must come first where one
 * set needs one spelling.
 */
#include "board/material.h"

#include <algorithm>
#include <functional>

#include "board/types.h"

namespace triodex {

int Material::pawns() const {
  return static_cast<int>(std::count(men[0].begin(), men[0].end(), PAWN_MAN) +
                          std::count(men[1].begin(), men[1].end(), PAWN_MAN));
}

Material Material::Key::material() const {
  Material m{{{w}, {b1}}};
  if (b2 >= 0) m.men[1].push_back(b2);
  return m;
}

Material::Key Material::key() const {
  // Both sides must have a man, since the first of each is read unchecked; a second White man or
  // third Black man would be dropped.
  return {men[0][0], men[1][0], men[1].size() > 1 ? men[1][1] : -1};
}

Material Material::canonical() const {
  Material c = *this;
  // Sorting through reverse iterators puts the highest man first: {1, 5} becomes {5, 1}.
  for (std::vector<int>& side : c.men) std::sort(side.rbegin(), side.rend());
  return c;
}

bool held(const Material& set, int most) {
  for (const std::vector<int>& side : set.men) {
    if (side.empty()) return false;
    for (int man : side)
      if (man < 0 || man >= ALL_MAN_TYPES) return false;
  }
  return set.count() <= most;
}

bool is_section(const Material& set) {
  return set.men[0].size() == 1 && set.men[1].size() == 2 && !set.has_pawn() && held(set);
}

namespace {

// Every side of `n` men, highest man first, in ascending order of its men.
std::vector<std::vector<int>> sides_of(int n) {
  std::vector<std::vector<int>> sides;
  std::vector<int> side;
  std::function<void(int)> extend = [&](int highest) {
    if (static_cast<int>(side.size()) == n) {
      sides.push_back(side);
      return;
    }
    // From {2} with n = 2 this yields {2, 0}, {2, 1} and {2, 2}; the cap at `highest` keeps one
    // order of each pair, so 21 sides of two men, not 36.
    for (int man = 0; man <= highest; ++man) {
      side.push_back(man);
      extend(man);
      side.pop_back();
    }
  };
  // The first man may be any; each later one no higher than the one before.
  for (int man = 0; man < ALL_MAN_TYPES && n > 0; ++man) {
    side = {man};
    extend(man);
  }
  return sides;
}

}  // namespace

std::vector<Material> held_sets(int most) {
  std::vector<Material> sets;
  for (int n = 2; n <= most; ++n)
    for (int white = 1; white < n; ++white)
      for (const std::vector<int>& w : sides_of(white))
        for (const std::vector<int>& b : sides_of(n - white)) sets.push_back({{w, b}});
  return sets;
}

bool parse_material(std::string_view text, Material& set, int most) {
  set = {};
  int side = 0;
  bool good = true, joined = false;  // joined: a '+' waits for its man
  for (const char c : text) {
    if (c == ' ') continue;
    if (c == 'v' && side == 0 && !joined) {
      side = 1;
    } else if (c == '+' && !set.men[side].empty() && !joined) {
      joined = true;
    } else {
      // A second v or a misplaced + also lands here and fails, being no man's letter; `good` then
      // stays false to the end.
      const int man = find_char(all_man_letters, c);
      good = good && man >= 0;
      set.men[side].push_back(man);
      joined = false;
    }
  }
  // `joined` still set means a trailing +, as in RvN+; held() refuses a side left empty, as in vK.
  good = good && side == 1 && !joined && held(set, most);
  if (!good) set = {};
  return good;
}

std::string material_refusal(int most) {
  return "an ending is written as the White men, v, the Black men, at least one a side and " +
         std::to_string(most) +
         " at most in all, such as RvNN, KPvR or K v B+B (men K, N, B, R, Q, P)";
}

std::string material_name(const Material& set) {
  std::string name;
  for (int man : set.men[0]) name += any_man_letter(man);
  name += 'v';
  for (int man : set.men[1]) name += any_man_letter(man);
  return name;
}

std::string material_plus_name(const Material& set) {
  std::string name;
  for (int colour : {0, 1}) {
    if (colour == 1) name += 'v';
    for (std::size_t i = 0; i < set.men[colour].size(); ++i) {
      if (i > 0) name += '+';
      name += any_man_letter(set.men[colour][i]);
    }
  }
  return name;
}

}  // namespace triodex
