// The columns of a profile form, read from a fresh profile of it that is never saved: name,
// type, maximum length (never read from the DM) and read-only flag of each.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dm/dm_client.h"
#include "dm/edocs_class.h"
#include "foundation/handled_error.h"
#include "foundation/shared_code.h"

namespace plexudo {
namespace {

constexpr wchar_t kSource[] = L"EDocs_Class";

// The DM's first argument when it makes a profile from an application id.
constexpr int32_t kApplicationProfileFirst = 0;

struct ColumnType {
  Field_Types_Enum type;
  const wchar_t* text;
};

ColumnType MapColumnType(int16_t type_code) {
  switch (type_code) {
    case 1:
      return {DateType, L"Date"};
    case 4:
      return {IntegerType, L"Integer"};
    default:  // 0 is text; codes the plug-in does not know are taken as text too
      return {StringType, L"String"};
  }
}

}  // namespace

bool EDocs_Class::GetProfileFormColumns(const std::wstring& profile_form, const std::wstring& application_id,
                                        std::vector<std::wstring>& column_name,
                                        std::vector<Field_Types_Enum>& column_type,
                                        std::vector<int16_t>& column_max_length, std::vector<bool>& column_readonly) {
  std::shared_ptr<dm::Profile> profile;
  try {
    // Only the primary library is named in the log.
    if (last_library_.empty()) LogMessage(L"Using Primary Library ", level::kProgress);
    const std::shared_ptr<dm::Library> library = RuleLibrary();

    if (!profile_form.empty()) {
      // A fresh profile of the named form, else of the application's form.
      LogMessage(L"Selecting Profile Form for DOCS Profile_Form = " + profile_form, level::kProgress);
      profile = library->NewProfileByFormName(profile_form);
      if (!profile) LogMessage(L"Invalid Profile Name = " + profile_form, level::kProgress);
    } else if (!application_id.empty()) {
      LogMessage(L"Selecting Profile Form for DOCS Application_ID = " + application_id, level::kProgress);
      profile = library->NewProfileByApplicationId(kApplicationProfileFirst, application_id);
      if (!profile)
        LogMessage(L"Unable To Select Profile Form From DOCS Application ID = " + application_id, level::kProgress);
    }

    if (!profile) {
      LogMessage(L"Unable to resolve which Profile or Application ID to use! No fields have been auto populated!",
                 level::kFailed);
      return false;
    }

    LogMessage(L"Selected Profile name = " + profile->DocumentName(), level::kProgress);

    const std::shared_ptr<dm::ColumnCollection> columns = Require(profile->Columns(), L"column collection");
    const int32_t count = columns->Count();
    LogMessage(L"Profile column count = " + std::to_wstring(count), level::kProgress);

    LogMessage(L"Getting list of Profile specific columns", level::kProgress);

    // One element per column; a form without columns answers four empty arrays.
    if (count < 0) RaiseSubscriptOutOfRange();
    const size_t size = static_cast<size_t>(count);
    column_name.assign(size, std::wstring());
    column_type.assign(size, StringType);
    column_max_length.assign(size, 0);
    column_readonly.assign(size, false);

    // Each column's name, type and whether it is read-only, in the form's order.
    for (int32_t i = 1; i <= count; ++i) {
      const size_t at = static_cast<size_t>(i - 1);
      const std::shared_ptr<dm::Column> column = Require(columns->ItemByIndex(i), L"column");
      column_name[at] = column->Name();
      const ColumnType type = MapColumnType(column->TypeCode());
      column_type[at] = type.type;
      column_max_length[at] = 0;
      column_readonly[at] = column->ReadOnly();
      LogMessage(L"Found field " + column_name[at] + L" (" + type.text + L"," + L"0" + L"," +
                     BoolText(column_readonly[at]) + L")",
                 level::kProgress);
    }

    // The profile was only read: neither saved nor released in the DM.
    profile.reset();
    return true;
  } catch (...) {
    const ErrorTrap trap;
    IgnoreErrors([] { LogError(kSource, L"GetProfileFormColumns", L""); });
    profile.reset();
    return false;
  }
}

}  // namespace plexudo
