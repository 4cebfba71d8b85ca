// The catalogue the logged-in user can see: the DM's libraries, the profile forms of the current
// library, and a library's record-in-file setting read through the DM's SQL object.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dm/dm_access.h"
#include "dm/dm_client.h"
#include "dm/edocs_class.h"
#include "foundation/handled_error.h"
#include "foundation/shared_code.h"
#include "platform/platform.h"

namespace plexudo {
namespace {

constexpr wchar_t kSource[] = L"EDocs_Class";

// The form type codes of the profile forms (other codes are search and list forms).
constexpr int16_t kProfileFormType = 1;
constexpr int16_t kProfileFormTypeAlternate = 33;

constexpr wchar_t kRecordInFileStatement[] =
    L"SELECT SETTING FROM DOCSADM.SETTINGS WHERE SECTION_NAME = 'Library' AND NAME = 'RequireRecordInFile'";

// A collection count as the size of an array of that many entries.
size_t ArraySize(int32_t count) {
  if (count < 0) RaiseSubscriptOutOfRange();
  return static_cast<size_t>(count);
}

}  // namespace

std::vector<std::wstring> EDocs_Class::GetLibraryNames() {
  try {
    const std::shared_ptr<dm::Application> application = Application();

    const int32_t count = application->LibraryCount();
    std::vector<std::wstring> names(ArraySize(count));

    LogMessage(L"No of libraries = " + std::to_wstring(count), level::kProgress);

    // Each library's name, in the DM's order.
    for (int32_t i = 1; i <= count; ++i) {
      const std::wstring name = Require(application->LibraryItem(i), L"library")->Name();
      LogMessage(L"Library Name = " + name, level::kProgress);
      names[static_cast<size_t>(i - 1)] = name;
    }

    SetMousePointer(MousePointer::Default);
    return names;
  } catch (...) {
    const ErrorTrap trap;
    IgnoreErrors([] { LogError(kSource, L"GetLibraryNames", L""); });
    IgnoreErrors([] { SetMousePointer(MousePointer::Default); });
    return {};
  }
}

std::vector<std::wstring> EDocs_Class::GetProfileFormNames(const std::wstring& filter) {
  try {
    const std::shared_ptr<dm::Application> application = Application();

    // The forms always come from the current library; with no library name remembered it is
    // tested and named first.
    std::shared_ptr<dm::Library> library;
    if (last_library_.empty()) {
      library = application->CurrentLibrary();
      if (!library) {
        LogMessage(L"No current DOCS library available", level::kDmCondition);
        SetMousePointer(MousePointer::Default);
        return {};
      }
      LogMessage(L"Using Library = " + library->Name(), level::kProgress);
    } else {
      library = Require(application->CurrentLibrary(), L"current library");
    }

    // The profile forms whose name holds the filter, each name once, in the DM's order.
    std::vector<std::wstring> names;
    const int32_t count = library->FormCount();
    for (int32_t j = 1; j <= count; ++j) {
      const std::shared_ptr<dm::FormDescription> form = Require(library->Form(j), L"form");
      const std::wstring name = form->Name();
      const int16_t type_code = form->FormTypeCode();
      if (type_code != kProfileFormType && type_code != kProfileFormTypeAlternate) continue;
      if (!filter.empty() && !ContainsText(name, filter)) continue;
      bool listed = false;
      for (const std::wstring& known : names) listed = listed || known == name;
      if (listed) continue;
      names.push_back(name);
    }

    SetMousePointer(MousePointer::Default);
    return names;
  } catch (...) {
    const ErrorTrap trap;
    IgnoreErrors([] { LogError(kSource, L"GetProfileFormNames", L""); });
    IgnoreErrors([] { SetMousePointer(MousePointer::Default); });
    return {};
  }
}

bool EDocs_Class::RequiresRecordInFile(const std::wstring& security_token, const std::wstring& library_name) {
  // Each step that fails is written and the next one still runs; the answer is True only when
  // the value is read, and it is other than "N".
  bool answer = false;
  std::shared_ptr<dm::SqlQuery> query;
  auto step = [](auto&& body) {
    try {
      body();
    } catch (...) {
      const ErrorTrap trap;
      IgnoreErrors([] { LogError(kSource, L"RequiresRecordInFile", L""); });
    }
  };
  auto sql = [&]() -> dm::SqlQuery& { return *Require(query, L"SQL object"); };
  enum class Next { Continue, Release };
  Next next = Next::Continue;

  step([&] { query = CreateSqlQuery(); });
  step([&] {
    sql().SetLibrary(library_name);
    sql().SetSecurityToken(security_token);
  });
  // A query that fails, or finds no row, goes straight to the release.
  step([&] {
    if (sql().Execute(kRecordInFileStatement) != 0) next = Next::Release;
  });
  if (next == Next::Continue) step([&] {
      if (sql().RowCount() <= 0) next = Next::Release;
    });
  // The value itself, not trimmed: " N" is a value other than "N".
  if (next == Next::Continue) step([&] { answer = ToUpperText(sql().ColumnValue(1).AsText()) != L"N"; });
  step([&] { sql().ReleaseResults(); });
  query.reset();
  return answer;
}

}  // namespace plexudo
