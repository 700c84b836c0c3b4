// The shared text helpers: the standard number conversion, the bounded
// copy and the saturating arithmetic.
#include "Text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

struct Number_Case {
  std::string text;
  std::int32_t value;
};

TEST(ToInt32, StandardConversionSaturatedAtTheIntRange) {
  // The last case needs its explicit length of 5, or the string would end at the zero byte. Its
  // literal is split because "\034" would be read as one octal escape.
  const Number_Case cases[] = {
      {"0", 0},
      {"1050", 1050},
      {"  \t\n42", 42},
      {"+17", 17},
      {"-550", -550},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"1_3 \r\n", 1},
      {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},
      {"99999999999999999999999", INT_MAX},
      {"-2147483648", INT_MIN},
      {"-2147483649", INT_MIN},
      {"-99999999999999999999999", INT_MIN},
      {std::string("12\0"
                   "34",
                   5),
       12},
  };
  for (const auto& c : cases) EXPECT_EQ(transit::to_Int32(std::string_view(c.text)), c.value) << c.text;
  // A default view has no data pointer at all; it is read as empty text.
  EXPECT_EQ(transit::to_Int32(std::string_view()), 0);
}

// The bounded copy stops at the text's terminator or at its width, fills
// the whole field behind it with terminators and never leaves the field
// unterminated.
TEST(SetText, StopsAtTerminatorOrWidthAndAlwaysTerminates) {
  struct Case {
    std::string_view text;
    std::size_t width;
    std::string field;
  };
  const Case cases[] = {
      {"ab", 5, std::string("ab\0\0\0\0", 6)},
      {"abcdefgh", 5, std::string("abcde\0", 6)},
      {"abcdefgh", 8, std::string("abcde\0", 6)},  // never past N - 1
      {std::string_view("a\0cd", 4), 5, std::string("a\0\0\0\0\0", 6)},
      {"abcdef", 2, std::string("ab\0\0\0\0", 6)},
      {std::string_view(), 5, std::string(6, '\0')},
  };
  for (const Case& c : cases) {
    char field[6];
    // The filler makes a byte that set_Text leaves unwritten show up in the six-byte comparison
    // below.
    std::memset(field, 'x', sizeof field);
    transit::set_Text(field, c.text, c.width);
    EXPECT_EQ(std::string(field, sizeof field), c.field) << c.text << " " << c.width;
    EXPECT_EQ(transit::text_Of(field), c.field.substr(0, c.field.find('\0')));
  }
}

TEST(SaturatingArithmetic, StaysInsideTheIntRange) {
  EXPECT_EQ(transit::saturating_Sub(1000000, 1050), 998950);
  EXPECT_EQ(transit::saturating_Sub(INT_MIN, 1050), INT_MIN);
  // Subtracting a negative can overflow upwards: INT_MAX + 5 clamps to INT_MAX.
  EXPECT_EQ(transit::saturating_Sub(INT_MAX, -5), INT_MAX);
  EXPECT_EQ(transit::saturating_Add(INT_MAX, 1), INT_MAX);
  EXPECT_EQ(transit::saturating_Add(INT_MIN, -1), INT_MIN);
}

TEST(StartsWithDigits, NeedsEveryCharacter) {
  // Only the first 12 characters count, so the line feed after them does no harm; 11 digits are
  // too few.
  EXPECT_TRUE(transit::starts_With_Digits("201412120830\n", 12));
  EXPECT_FALSE(transit::starts_With_Digits("20141212083", 12));
  EXPECT_FALSE(transit::starts_With_Digits("2014121208a0", 12));
}

}  // namespace
