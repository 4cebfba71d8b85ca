// The document security string: how a string is cut into entries and fields, and that what the
// trustees look-up writes reads back unchanged through an upload for every name without "|".
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "dm/security_string.h"
#include "upload_testbed.h"

namespace plexudo::testing {
namespace {

// Checks the text form of a trustee list in both directions. SecurityStringEntries cuts the string
// at "|||", and ReadSecurityEntry splits each entry at "||" and accepts it only with exactly three
// fields: name, type and rights. The rights stay text until rights() converts them, so an entry
// can read well and still fail as a number. The last test joins the two directions: random
// trustees go through the access form into a string, and that string goes through an upload into
// the stored document.
struct Field {
  std::wstring name, type, rights;
  bool person;
};

// Each string as the upload adapter cuts it, and each entry as the upload reads it.
TEST(SecurityString, ReadsEntriesAndFields) {
  struct Case {
    const char* name;
    std::wstring text;
    std::vector<std::optional<Field>> entries;  // none: an invalid entry
  };
  // Fields are not trimmed or checked for sense here; only their number decides. The text d||||9
  // contains "|||" and is therefore cut in two, and neither piece has three fields. An empty
  // string gives no entries at all, whereas a separator at the end adds an empty, invalid one.
  const std::vector<Case> cases = {
      {"the empty string has no entries", L"", {}},
      {"one entry", L"DMADMIN||P||1", {Field{L"DMADMIN", L"P", L"1", true}}},
      {"two entries", L"DMADMIN||P||1|||TEST GROUP||G||3",
       {Field{L"DMADMIN", L"P", L"1", true}, Field{L"TEST GROUP", L"G", L"3", false}}},
      {"a small p is a person; other types are groups", L"a||p||0|||b||g||255|||c||X||7",
       {Field{L"a", L"p", L"0", true}, Field{L"b", L"g", L"255", false}, Field{L"c", L"X", L"7", false}}},
      {"an empty type field holds a separator, so the string is cut there", L"d||||9", {std::nullopt, std::nullopt}},
      {"spaces around a name are the name's", L" DM ADMIN ||P||1", {Field{L" DM ADMIN ", L"P", L"1", true}}},
      {"two fields", L"DMADMIN||P", {std::nullopt}},
      {"four fields", L"DMADMIN||P||1||2", {std::nullopt}},
      {"a single bar before the rights", L"DMADMIN||P||1|||TEST GROUP||G|3",
       {Field{L"DMADMIN", L"P", L"1", true}, std::nullopt}},
      {"a trailing separator gives a last, empty entry", L"DMADMIN||P||1|||",
       {Field{L"DMADMIN", L"P", L"1", true}, std::nullopt}},
      {"rights are read as written", L"x||P||abc", {Field{L"x", L"P", L"abc", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::wstring> entries = SecurityStringEntries(c.text);
    // Both lists are indexed together below, so different lengths must end the test here.
    ASSERT_EQ(entries.size(), c.entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      const auto fields = ReadSecurityEntry(entries[i]);
      // Has to agree before the expected entry is dereferenced; the next line then leaves out
      // entries that are invalid on both sides.
      ASSERT_EQ(fields.has_value(), c.entries[i].has_value()) << ToUtf8(entries[i]);
      if (!fields) continue;
      EXPECT_EQ(fields->name, c.entries[i]->name);
      EXPECT_EQ(fields->type, c.entries[i]->type);
      EXPECT_EQ(fields->rights_text, c.entries[i]->rights);
      EXPECT_EQ(fields->is_person(), c.entries[i]->person);
    }
  }
}

TEST(SecurityString, RightsAreASigned32BitNumber) {
  EXPECT_EQ(ReadSecurityEntry(L"x||P||0")->rights(), 0);
  EXPECT_EQ(ReadSecurityEntry(L"x||P||255")->rights(), 255);
  EXPECT_EQ(ReadSecurityEntry(L"x||P||-3")->rights(), -3);
  // An empty text, a word, and a number above 2147483647. Each stands in an entry of three fields,
  // and it is the conversion to a number that raises.
  for (const wchar_t* text : {L"x||P||", L"x||P||all", L"x||P||99999999999"}) {
    SCOPED_TRACE(ToUtf8(text));
    EXPECT_THROW(ReadSecurityEntry(text)->rights(), HandledError);
  }
}

TEST(SecurityString, WritesNameTypeAndRights) {
  // The second argument says whether the trustee is a group: false writes P, true writes G.
  EXPECT_EQ(SecurityEntry(L"DMADMIN", false, 1), L"DMADMIN||P||1");
  EXPECT_EQ(SecurityEntry(L"TEST GROUP", true, 255), L"TEST GROUP||G||255");
  EXPECT_TRUE(IsWritableTrusteeName(L" any name, with spaces "));
  // Even a single bar is refused, because it can join a separator. A name ending in "|" followed
  // by "||P" would produce "|||" and be cut in the wrong place.
  EXPECT_FALSE(IsWritableTrusteeName(L"A|B"));
}

// A random trustee name of letters, digits, spaces, punctuation and letters beyond ASCII,
// never a "|".
std::wstring RandomName(std::mt19937& random) {
  static const std::wstring kCharacters = L"abcXYZ019 _-.,;:'\"&()[]{}/\\äÄßøΩЖ中";
  std::uniform_int_distribution<size_t> length(1, 12);
  // Both ends of the range are included, hence the size minus one; the size itself would be one
  // past the last character.
  std::uniform_int_distribution<size_t> pick(0, kCharacters.size() - 1);
  std::wstring name;
  // Drawn once before the loop, as a draw in the loop condition would give a new limit on every
  // pass.
  const size_t n = length(random);
  for (size_t i = 0; i < n; ++i) name += kCharacters[pick(random)];
  return name;
}

// Random trustee lists set in the access form, written by the look-up, cut as the upload
// adapter cuts them and filed with a new document: the document holds the same trustees.
TEST(SecurityStringRoundTrip, RandomTrusteeListsReadBackUnchanged) {
  // A fixed seed gives the same sequence on each run, so a failing round can be repeated.
  std::mt19937 random(20261218);
  for (int round = 0; round < 12; ++round) {
    reference::Testbed tb;
    BuildUploadLibrary(tb);
    std::uniform_int_distribution<int> count(1, 5);
    std::uniform_int_distribution<int> rights(0, 255);
    std::vector<TrusteeInfo> trustees;
    const int n = count(random);
    for (int i = 0; i < n; ++i) {
      // The index at the end keeps names within a round distinct, even if the random parts are
      // equal. The braces evaluate from left to right, so the draws for name, group and rights
      // keep a fixed order.
      TrusteeInfo trustee{RandomName(random) + std::to_wstring(i), random() % 2 == 0, rights(random)};
      // The name has to exist in the library as a group or a user before it is entered in the
      // access form.
      if (trustee.is_group) {
        tb.fixture().Group(trustee.name);
      } else {
        tb.fixture().User(trustee.name, L"Secret-9", kLibrary);
      }
      trustees.push_back(trustee);
    }
    ConnectTestbed(tb);
    std::vector<OperatorAction> actions;
    for (const TrusteeInfo& trustee : trustees) {
      actions.push_back(OperatorAction::Type(L"Name_Textbox", trustee.name));
      actions.push_back(OperatorAction::Type(L"Rights_Textbox", std::to_wstring(trustee.rights)));
      actions.push_back(OperatorAction::Click(trustee.is_group ? L"AddGroup_Button" : L"AddPerson_Button"));
    }
    actions.push_back(OperatorAction::Click(L"OK_Button"));
    // The script has to be in place before the look-up opens the form.
    tb.op->Expect(L"AccessForm", actions);
    std::wstring security;
    ASSERT_EQ(SharedEDocs->ShowTrusteesLookup(L"DEF_PROF", security), 1);
    SCOPED_TRACE(ToUtf8(security));

    UploadArgs upload;
    upload.path = tb.WriteFile("scan.pdf", "scanned").wstring();
    upload.trustees = SecurityStringEntries(security);
    ASSERT_EQ(upload.trustees.size(), trustees.size());
    ASSERT_TRUE(upload.Run());

    // The vectors are compared element by element, so the order of the trustees must survive along
    // with names, types and rights.
    EXPECT_EQ(tb.store->Trustees(std::stoi(upload.record_id)), trustees);
    EXPECT_TRUE(tb.op->satisfied());
  }
}

}  // namespace
}  // namespace plexudo::testing
