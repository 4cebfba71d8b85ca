// dm::Variant: each constructor takes exactly its kind, and numbers read as 64-bit values.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include "dm/dm_client.h"
#include "foundation/handled_error.h"

namespace plexudo {
namespace {

using dm::Variant;

// Type-trait checks fix which C++ types can build a Variant, and value checks fix how text,
// integers, Booleans, empty and Null read back through AsInteger and AsBool. The first test covers
// construction and the kind that results. The second runs two tables, one of readable values with
// their numbers and one of values that must raise a HandledError with a given number.
TEST(VariantTest, ConstructorsAreExplicitAndTakeOnlyTheirKind) {
  // A narrow text once became the Boolean True through the pointer conversion.
  EXPECT_FALSE((std::is_constructible_v<Variant, const char*>));
  EXPECT_FALSE((std::is_constructible_v<Variant, const void*>));
  EXPECT_FALSE((std::is_constructible_v<Variant, std::nullptr_t>));
  EXPECT_FALSE((std::is_constructible_v<Variant, wchar_t>));
  EXPECT_FALSE((std::is_constructible_v<Variant, uint64_t>));  // not every value fits
  // is_convertible asks for an implicit conversion, so it is false for an explicit constructor.
  // The same bool and int64_t do construct a Variant when it is spelled out, as below.
  EXPECT_FALSE((std::is_convertible_v<std::wstring, Variant>));
  EXPECT_FALSE((std::is_convertible_v<bool, Variant>));
  EXPECT_FALSE((std::is_convertible_v<int64_t, Variant>));
  EXPECT_TRUE((std::is_constructible_v<Variant, long>));  // 32 or 64 bits, never ambiguous
  EXPECT_TRUE((std::is_constructible_v<Variant, long long>));
  EXPECT_TRUE((std::is_constructible_v<Variant, unsigned int>));
  EXPECT_TRUE(Variant(42L).is_integer());
  EXPECT_TRUE(Variant(int16_t{-1}).is_integer());
  EXPECT_TRUE(Variant(true).is_bool());
  EXPECT_TRUE(Variant(L"abc").is_text());
  EXPECT_EQ(Variant(7L), Variant(int64_t{7}));
  // 4000000000 is above the int32_t maximum of 2147483647. A detour through 32 signed bits would
  // read back as -294967296.
  EXPECT_EQ(Variant(4000000000u).AsInteger(), 4000000000LL);
}

TEST(VariantTest, ReadsNumbersAsSixtyFourBitValues) {
  struct Case {
    Variant value;
    int64_t number;
  };
  const Case cases[] = {
      {Variant(L" 9000000000 "), 9000000000LL},
      {Variant(L"-9223372036854775808"), std::numeric_limits<int64_t>::min()},
      {Variant(L"+12"), 12},
      {Variant(int64_t{1} << 40), int64_t{1} << 40},
      {Variant(true), -1},
      {Variant(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.value.AsText()));
    EXPECT_EQ(c.value.AsInteger(), c.number);
  }
  EXPECT_TRUE(Variant(L"9000000000").AsBool());
  EXPECT_TRUE(Variant(L"TRUE").AsBool());
  EXPECT_FALSE(Variant(L"False").AsBool());
  struct Bad {
    Variant value;
    int32_t number;
  };
  // The first text is one above the int64_t maximum, so it overflows, while the same digits with a
  // minus sign are the minimum and pass in the table above.
  const Bad bad[] = {
      {Variant(L"9223372036854775808"), error_number::kOverflow},
      {Variant(L"12a"), error_number::kTypeMismatch},
      {Variant(L"3.5"), error_number::kTypeMismatch},
      {Variant(L"٣"), error_number::kTypeMismatch},  // only ASCII digits make a number
      {Variant::MakeNull(), error_number::kInvalidUseOfNull},
  };
  for (const Bad& c : bad) {
    try {
      c.value.AsInteger();
      // Reached when AsInteger returns normally. Without it, a value that raises nothing would
      // pass unnoticed.
      ADD_FAILURE() << "no error raised";
    } catch (const HandledError& error) {
      EXPECT_EQ(error.number(), c.number);
    }
  }
}

}  // namespace
}  // namespace plexudo
