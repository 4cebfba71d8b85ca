#pragma once
// The test bed with two users on two libraries, the host's log and settings shared, and a check
// after every test that no password reached the log and that the operator's script was used up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dm/edocs_class.h"
#include "foundation/handled_error.h"
#include "foundation/shared_code.h"
#include "foundation/shared_objects.h"
#include "reference/testbed/testbed.h"

namespace plexudo::testing {

using reference::LogLine;
using reference::OperatorAction;

inline const std::wstring kAlicePassword = L"Alice-Pw-7391";
inline const std::wstring kBobPassword = L"Bob-Pw-2648";
inline const std::wstring kWrongPassword = L"Wrong-Pw-5550";

class ConnectionTest : public ::testing::Test {
 protected:
  ConnectionTest() {
    tb.store->AddLibrary(L"LIB1");
    tb.store->AddLibrary(L"LIB2");
    tb.store->AddUser(L"alice", kAlicePassword, L"LIB1");
    tb.store->AddUser(L"bob", kBobPassword, L"LIB2");
    tb.ShareHostObjects();
  }

  void TearDown() override {
    for (const LogLine& line : tb.log->lines())
      for (const std::wstring& secret : passwords_)
        EXPECT_EQ(line.text.find(secret), std::wstring::npos) << "a password reached the log: " << ToUtf8(line.text);
    for (const std::wstring& failure : tb.op->failures()) ADD_FAILURE() << "operator: " << ToUtf8(failure);
    EXPECT_EQ(tb.op->remaining(), 0u) << "forms expected but never shown";
  }

  // A further password the test hands in, for the check after the test.
  const std::wstring& UsePassword(const std::wstring& password) { return passwords_.emplace_back(password); }

  // EDocs_Class::Connect, checking that every return leaves the default mouse pointer.
  bool Connect(EDocs_Class& edocs, const std::wstring& library, const std::wstring& user, const std::wstring& password,
               std::wstring& error_message) {
    const bool result = edocs.Connect(library, user, password, error_message);
    EXPECT_EQ(tb.screen->GetMousePointer(), MousePointer::Default) << "pointer left busy by Connect";
    return result;
  }
  bool Connect(EDocs_Class& edocs, const std::wstring& library, const std::wstring& user,
               const std::wstring& password) {
    std::wstring error_message;
    return Connect(edocs, library, user, password, error_message);
  }

  // Logged in to LIB1 as alice, with the log, journal and screen records cleared afterwards.
  void LogInAlice(EDocs_Class& edocs) {
    ASSERT_TRUE(Connect(edocs, L"LIB1", L"alice", kAlicePassword));
    ClearRecords();
  }

  void ClearRecords() {
    tb.log->Clear();
    tb.dm->journal().Clear();
    tb.screen->ClearRecords();
  }

  std::vector<LogLine> Lines() const { return tb.log->lines(); }

  reference::Testbed tb;

 private:
  std::vector<std::wstring> passwords_{kAlicePassword, kBobPassword, kWrongPassword};
};

inline LogLine Line(std::wstring text, int32_t level) { return LogLine{std::move(text), level}; }
inline LogLine Text(std::wstring text) { return LogLine{std::move(text), std::nullopt}; }

}  // namespace plexudo::testing
