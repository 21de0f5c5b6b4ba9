// The layout of the pawn tables: places, squares and the packed positions
// the solvers keep in their lists.
#include "board/pawn_address.h"

#include <gtest/gtest.h>

#include <utility>

#include "board/types.h"

namespace triodex {
namespace {

TEST(SetLayout, PackedPositionsKeepTheirPlaceAndImages) {
  const Material::Key sets[] = {{PAWN_MAN, KING, -1},          {ROOK, PAWN_MAN, -1},
                                {KING, PAWN_MAN, PAWN_MAN},    {PAWN_MAN, PAWN_MAN, KNIGHT},
                                {QUEEN, PAWN_MAN, BISHOP},     {PAWN_MAN, PAWN_MAN, PAWN_MAN}};
  for (const Material::Key& set : sets) {
    SCOPED_TRACE(material_plus_name(set.material()));
    const SetLayout layout(set);
    const bool three = set.men() == 3, same_black = three && set.b1 == set.b2;
    int checked = 0;
    for (int p = 0; p < layout.size(); ++p) {
      const SetLayout::Squares s = layout.squares(p);
      const int b2 = three ? s.b2 : 0;
      if (s.w == s.b1 || (three && (s.w == b2 || s.b1 == b2))) continue;
      const std::uint32_t k = SetLayout::pack(s.wtm, s.w, s.b1, b2);
      const SetLayout::Squares u = SetLayout::unpack(k);
      ASSERT_EQ(u.wtm, s.wtm) << p;
      ASSERT_EQ(u.w, s.w) << p;
      ASSERT_EQ(u.b1, s.b1) << p;
      ASSERT_EQ(u.b2, b2) << p;
      ASSERT_EQ(layout.place(k), p);
      // The stored position is its own canonical form; its a-h mirror and,
      // with two Black men of one type, the other order come back to it.
      const std::uint32_t stored =
          same_black && s.b1 > b2 ? SetLayout::pack(s.wtm, s.w, b2, s.b1) : k;
      ASSERT_EQ(layout.canonical(s.wtm, s.w, s.b1, b2), stored) << p;
      ASSERT_EQ(layout.canonical(s.wtm, s.w ^ 7, s.b1 ^ 7, three ? b2 ^ 7 : 0), stored) << p;
      if (same_black) {
        ASSERT_EQ(layout.canonical(s.wtm, s.w ^ 7, b2 ^ 7, s.b1 ^ 7), stored) << p;
      }
      ++checked;
    }
    EXPECT_GT(checked, layout.size() / 2);
  }
}

}  // namespace
}  // namespace triodex
