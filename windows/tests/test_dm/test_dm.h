// The tests' handle on TestDmServer.dll (beside Plexudo.dll): registered in the test prefix while
// a test holds it, its answers scripted through the server's exports, its journal read back.
#pragma once

#include "com_client.h"

#include <string>
#include <vector>

namespace plexudo::windows::test {

class TestDm {
 public:
  TestDm()
      : library(LoadLibraryW((PlexudoPath().substr(0, PlexudoPath().size() - 11) + L"TestDmServer.dll").c_str())) {
    if (library) Function<DllFunction>("DllRegisterServer")();
    Reset();
  }
  ~TestDm() {
    Reset();
    if (library) Function<DllFunction>("DllUnregisterServer")();
  }
  TestDm(const TestDm&) = delete;
  TestDm& operator=(const TestDm&) = delete;

  // The four classes are no longer registered (the test prefix as without a DM client).
  void Unregister() const { Function<DllFunction>("DllUnregisterServer")(); }
  // Forgets every answer and the journal.
  void Reset() const { Function<void (*)()>("TestDmReset")(); }
  void AnswerText(const std::wstring& member, const std::wstring& text) const {
    Function<void (*)(const wchar_t*, const wchar_t*)>("TestDmAnswerText")(member.c_str(), text.c_str());
  }
  void AnswerLong(const std::wstring& member, long value) const {
    Function<void (*)(const wchar_t*, long)>("TestDmAnswerLong")(member.c_str(), value);
  }
  void AnswerVariant(const std::wstring& member, const VARIANT& value) const {
    Function<void (*)(const wchar_t*, const VARIANT*)>("TestDmAnswerVariant")(member.c_str(), &value);
  }
  // `member` answers a new object of `class_name`, whose members are scripted as class_name.Member.
  void AnswerObject(const std::wstring& member, const std::wstring& class_name) const {
    Function<void (*)(const wchar_t*, const wchar_t*)>("TestDmAnswerObject")(member.c_str(), class_name.c_str());
  }
  // The same for one call with given arguments, e.g. L"Libraries.Item(2)".
  void AnswerObjectForCall(const std::wstring& call, const std::wstring& class_name) const {
    Function<void (*)(const wchar_t*, const wchar_t*)>("TestDmAnswerObjectForCall")(call.c_str(), class_name.c_str());
  }
  // Number 0 leaves the exception information empty.
  void Raise(const std::wstring& member, long number, const std::wstring& description) const {
    Function<void (*)(const wchar_t*, long, const wchar_t*)>("TestDmRaise")(member.c_str(), number,
                                                                          description.c_str());
  }
  // The client's process goes: the objects made so far answer as a stopped server's proxies do.
  void Stop() const { Function<void (*)()>("TestDmStop")(); }
  std::vector<std::wstring> Journal() const {
    std::vector<std::wstring> entries;
    const int count = Function<int (*)()>("TestDmJournalCount")();
    for (int i = 0; i < count; ++i) entries.emplace_back(Function<const wchar_t* (*)(int)>("TestDmJournalEntry")(i));
    return entries;
  }
  // Whether the plug-in showed this pointer (IDC_WAIT, IDC_ARROW) at the last call of `member`.
  bool PointerAt(const wchar_t* member, const wchar_t* pointer) const {
    return Function<HCURSOR (*)(const wchar_t*)>("TestDmCursorAt")(member) == LoadCursorW(nullptr, pointer);
  }
  // A collection `name` (answered by `owner_member`) whose items are objects named name + index.
  void AnswerCollection(const std::wstring& owner_member, const std::wstring& name, size_t count) const {
    AnswerObject(owner_member, name);
    AnswerLong(name + L".Count", static_cast<long>(count));
    for (size_t i = 1; i <= count; ++i)
      AnswerObjectForCall(name + L".Item(" + std::to_wstring(i) + L")", name + std::to_wstring(i));
  }

  HMODULE library;

 private:
  template <typename F>
  F Function(const char* name) const {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
  }
};

}  // namespace plexudo::windows::test
