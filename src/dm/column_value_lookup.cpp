// The value look-up of a profile form column: the DM's own look-up list for the column, shown on
// a fresh profile of the form that is never saved; the chosen row's value is handed back.
#include <cstdint>
#include <memory>
#include <string>

#include "dm/dm_client.h"
#include "dm/edocs_class.h"
#include "foundation/handled_error.h"
#include "foundation/shared_code.h"
#include "platform/platform.h"

namespace plexudo {
namespace {

constexpr wchar_t kSource[] = L"EDocs_Class";

// The DM's arguments to a column's look-up list, handed over as they are.
constexpr int16_t kLookupFirst = 0;
constexpr int16_t kLookupSecond = 0;

}  // namespace

int16_t EDocs_Class::ShowProfileFormColumnValueLookup(const std::wstring& profile_form_name,
                                                      const std::wstring& column_name, std::wstring& selected_item) {
  std::shared_ptr<dm::Profile> profile;
  try {
    int16_t result = 0;

    SetMousePointer(MousePointer::Hourglass);

    if (profile_form_name.empty()) {
      LogMessage(L"No profile form specified!", level::kFailed);
      result = -1;
    } else {
      // A fresh profile of the form, in the library of the rule.
      LogMessage(L"Selecting Profile Form = " + profile_form_name, level::kProgress);

      LogRuleLibrary();
      profile = RuleLibrary()->NewProfileByFormName(profile_form_name);

      if (!profile) {
        LogMessage(L"Failed to select profile form name = " + profile_form_name, level::kProgress);
        SetMousePointer(MousePointer::Default);
        return 0;
      }

      // The DM's look-up list comes up with the normal pointer.
      LogMessage(L"Successfully selected profile form name = " + profile_form_name, level::kProgress);
      SetMousePointer(MousePointer::Default);

      std::shared_ptr<dm::Column> column =
          Require(Require(profile->Columns(), L"column collection")->ItemByName(column_name), L"column");
      std::shared_ptr<dm::LookupRow> row = column->ShowLookup(kLookupFirst, kLookupSecond);

      // The chosen row's value of the column; an empty value counts as no choice.
      if (row) {
        const std::wstring value = row->ColumnValue(column_name).AsText();
        if (!value.empty()) {
          selected_item = value;
          result = 1;
        }
      }
      row.reset();
      column.reset();
    }

    profile.reset();
    SetMousePointer(MousePointer::Default);
    return result;
  } catch (...) {
    const ErrorTrap trap;
    // The profile's own account of the failure; none when no profile was obtained.
    std::wstring description;
    if (profile) IgnoreErrors([&] { description = profile->ErrDescription(); });
    IgnoreErrors([&] { LogError(kSource, L"ShowProfileFormColumnValueLookup", description); });
    IgnoreErrors([&] { profile.reset(); });
    IgnoreErrors([] { SetMousePointer(MousePointer::Default); });
    return -1;
  }
}

}  // namespace plexudo
