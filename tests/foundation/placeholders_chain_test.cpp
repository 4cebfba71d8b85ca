// The chained replacement against the chain written out the plain way: the scanner's matches,
// each in turn replacing every occurrence in the whole working text, letter case ignored. Random
// texts lean to what makes occurrences differ from matches: stray and nested "<<" and ">>",
// tokens followed by "<<", letters that fold to ASCII ones, answers that hold "<", ">", their own
// token or another, that are empty, shorter, longer, or the token in other letters.
#include <gtest/gtest.h>

#include <random>

#include "foundation/handled_error.h"
#include "foundation/placeholders.h"
#include "foundation/shared_code.h"
#include "shared_state_fixture.h"

namespace plexudo {
namespace {

// Answers drawn, per question, from a pool keyed by the question and the round.
class PoolSettings : public SystemSettings {
 public:
  explicit PoolSettings(uint32_t seed) : seed_(seed) {}
  std::wstring ReadSystemValue(const std::wstring&, const std::wstring& token) override {
    static const std::vector<std::wstring> pool = {
        L"", L"X", L"value", L"<", L">", L"<<", L">>", L")>>", L"<<(", L"<<(A)>>", L"<<(a)>>", L"<<S1>>", L"<<s1>>",
        L"<<F1>>", L"<<f12>>", L"a<<(b", L"b)>>c", L"\u017f", L"(\u212a)>>", L"<<S", L"x>>y", L"\n", L"<<(A)>><<"};
    ++asked_;
    const size_t pick = (std::hash<std::wstring>{}(token) + seed_ * 7919u + asked_ * 31u) % (pool.size() + 3);
    if (pick == pool.size()) return token;                    // the token itself
    if (pick == pool.size() + 1) return ToUpperText(token);   // the token in other letters
    if (pick == pool.size() + 2) return token + L"-" + token;  // its own token, twice
    return pool[pick];
  }
  std::vector<std::wstring> answers;

 private:
  uint32_t seed_;
  size_t asked_ = 0;
};

std::wstring TokenFor(const std::wstring& match, bool field) {
  if (!field && match == L"<<(Operator Name)>>") return L"<<S2>>";
  if (!field && match == L"<<(Date Processed)>>") return L"<<S3>>";
  if (!field && match == L"<<(Time Processed)>>") return L"<<S4>>";
  return match;
}

// The chain as it reads, with the growth bound: past it the text comes back unexpanded.
std::wstring PlainChain(const std::wstring& text, bool field, SystemSettings& host) {
  const std::vector<PlaceholderMatch> matches = field ? FindFieldPlaceholders(text) : FindSystemPlaceholders(text);
  std::wstring working = text;
  for (const PlaceholderMatch& m : matches) {
    const std::wstring match = text.substr(m.position, m.length);
    const std::wstring answer = host.ReadSystemValue(L"", TokenFor(match, field));
    working = ReplaceIgnoreCase(working, match, answer);
    if (working.size() > ExpansionLimit(text.size())) return text;
  }
  return working;
}

std::wstring RandomText(std::mt19937& random, bool field) {
  static const std::vector<std::wstring> system = {
      L"<<", L">>", L"<", L">", L"<<<", L">>>", L"<<S", L"<<s", L"<<(", L")>>", L"(", L")", L"S", L"1", L"A",
      L"a", L" ", L"x", L"\n", L"\u017f", L"\u212a", L"<<\u017f1>>", L"<<(\u212a)>>", L"<<S1>>", L"<<s1>>",
      L"<<S1>>\n", L"<<(A)>>", L"<<(a)>>", L"<<(A)>><<", L"<<<<<<(A)>>>>>>", L"<<(Operator Name)>>",
      L"<<(operator name)>>", L"<<(Date Processed)>>", L"<<(A b)>>", L"<<S1>>-<<S2>>", L"<<Sa>>>", L"<<S>>",
      L"<<S<<S", L"\U0001F600"};
  static const std::vector<std::wstring> fields = {
      L"<<", L">>", L"<", L">", L"<<<", L"<<F", L"<<f", L"F", L"1", L"12", L"123", L"x", L"\n", L"<<F1>>",
      L"<<f1>>", L"<<F12>>", L"<<F1>><<", L"<<<<<<F1>>>>>>", L"<<F123>>", L"<<F1>>>"};
  const std::vector<std::wstring>& fragments = field ? fields : system;
  std::wstring text;
  const size_t count = random() % 24;
  for (size_t i = 0; i < count; ++i) text += fragments[random() % fragments.size()];
  return text;
}

class PlaceholderChainDifferentialTest : public testing::SharedStateTest {};

TEST_F(PlaceholderChainDifferentialTest, ResultsEqualThePlainChainOnRandomAndHostileTexts) {
  for (const bool field : {false, true}) {
    std::mt19937 random(field ? 99 : 2027);
    int changed = 0;
    for (uint32_t round = 0; round < 6000; ++round) {
      const std::wstring text = RandomText(random, field);
      PoolSettings plain_host(round);
      const std::wstring expected = text.empty() ? L"" : PlainChain(text, field, plain_host);
      SharedSystemSettings = std::make_shared<PoolSettings>(round);
      const std::wstring actual = field ? ReplaceFieldPlaceholders(text) : ReplaceSystemPlaceholders(text);
      changed += actual != text;
      ASSERT_EQ(ToUtf8(actual), ToUtf8(expected)) << (field ? "field" : "system") << " round " << round
                                                  << " text: " << ToUtf8(text);
    }
    EXPECT_GT(changed, 2000) << field;
  }
}

// Texts where every "<<" that could start a token starts a match, with strays that cannot
// (as "<<x"), nested and doubled brackets, and answers that are empty, plain, hold ">" or are the
// token in other letters: the replacement splices these, and must still give the chain's result.
TEST_F(PlaceholderChainDifferentialTest, SplicedTextsGiveThePlainChainsResult) {
  static const std::vector<std::wstring> system = {
      L"<<(A)>>", L"<<(a)>>", L"<<S1>>\n", L"<<s1>>", L"<<S2 x>>\n", L"<<x", L"<", L">", L">>", L"<<<", L">>>", L"\n",
      L"w", L"<<(B c)>>", L"<<(Operator Name)>>", L"<<S<<x>>\n", L"<<S1>>>\n", L"<<\u017f1>>", L"<<(\u212a)>>",
      L"<<<<<<(A)>>>>>>", L"<<(A)>><<"};
  static const std::vector<std::wstring> fields = {L"<<F1>>", L"<<f1>>", L"<<F12>>", L"<<x",     L"<", L">",
                                                   L">>",     L"<<<",    L"w",       L"<<F1>><<", L"<<<<F2>>>>"};
  for (const bool field : {false, true}) {
    const std::vector<std::wstring>& fragments = field ? fields : system;
    std::mt19937 random(field ? 5 : 6);
    for (uint32_t round = 0; round < 4000; ++round) {
      std::wstring text;
      for (size_t k = random() % 16; k > 0; --k) text += fragments[random() % fragments.size()];
      PoolSettings plain_host(round);
      const std::wstring expected = text.empty() ? L"" : PlainChain(text, field, plain_host);
      SharedSystemSettings = std::make_shared<PoolSettings>(round);
      ASSERT_EQ(ToUtf8(field ? ReplaceFieldPlaceholders(text) : ReplaceSystemPlaceholders(text)), ToUtf8(expected))
          << (field ? "field" : "system") << " round " << round << " text: " << ToUtf8(text);
    }
  }
}

// The shapes that used to fold the whole text once per match, at a size where that would show:
// each must give the plain chain's result.
TEST_F(PlaceholderChainDifferentialTest, HostileShapesGiveThePlainChainsResult) {
  struct Shape {
    const char* name;
    std::wstring unit;
    bool field;
  };
  const std::vector<Shape> shapes = {
      {"tokens followed by <<", L"<<(A)>><<", false},
      {"nested", L"<<<<<<(A)>>>>>>", false},
      {"stray << on lines of numbered tokens", L"<<x <<S1>>\n", false},
      {"stray >> before tokens", L">> <<(B)>> >>\n", false},
      {"field tokens followed by <<", L"<<F1>><<", true},
  };
  for (const Shape& shape : shapes) {
    for (uint32_t seed = 0; seed < 8; ++seed) {
      std::wstring text;
      for (int i = 0; i < 300; ++i) text += shape.unit;
      PoolSettings plain_host(seed);
      const std::wstring expected = PlainChain(text, shape.field, plain_host);
      SharedSystemSettings = std::make_shared<PoolSettings>(seed);
      EXPECT_EQ(shape.field ? ReplaceFieldPlaceholders(text) : ReplaceSystemPlaceholders(text), expected)
          << shape.name << " seed " << seed;
    }
  }
}

}  // namespace
}  // namespace plexudo
