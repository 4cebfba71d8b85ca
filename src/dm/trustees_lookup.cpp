// The trustees look-up: the DM's access form on a fresh profile of a form, and the trustee
// list it leaves written back as a document security string.
#include <memory>
#include <string>

#include "dm/dm_client.h"
#include "dm/edocs_class.h"
#include "dm/security_string.h"
#include "foundation/handled_error.h"
#include "foundation/shared_code.h"
#include "platform/platform.h"

namespace plexudo {
namespace {

// The rights flags in the order they are read, with their weights and log lines.
struct RightsFlag {
  const wchar_t* property;
  int32_t weight;
  const wchar_t* line;
};
constexpr RightsFlag kRightsFlags[] = {
    {L"CanControlAccess", trustee_rights::kCanControlAccess, L"Can Control Access = Y"},
    {L"CanCopy", trustee_rights::kCanCopy, L"Can Copy = Y"},
    {L"CanDelete", trustee_rights::kCanDelete, L"Can Delete = Y"},
    {L"CanEditDocument", trustee_rights::kCanEditDocument, L"Can Edit Document = Y"},
    {L"CanEditProfile", trustee_rights::kCanEditProfile, L"Can Edit Profile = Y"},
    {L"CanRetrieve", trustee_rights::kCanRetrieve, L"Can Retrieve = Y"},
    {L"CanViewDocument", trustee_rights::kCanViewDocument, L"Can View Document = Y"},
    {L"CanViewProfile", trustee_rights::kCanViewProfile, L"Can View Profile = Y"},
};

// A flag as the DM reports it; a null value counts as false.
bool FlagSet(const dm::Variant& flag) { return !flag.is_null() && flag.AsBool(); }

}  // namespace

int16_t EDocs_Class::ShowTrusteesLookup(const std::wstring& profile_form_name, std::wstring& document_security) {
  // 12. Dropped in this order on every way out: the trustee list, the profile, then the pointer.
  DefaultPointerOnExit pointer_back;
  std::shared_ptr<dm::Profile> profile;
  std::shared_ptr<dm::TrusteeList> trustees;
  try {
    // 1.
    SetMousePointer(MousePointer::Hourglass);

    // 2.
    LogRuleLibrary();
    const std::shared_ptr<dm::Library> library = RuleLibrary();

    // 3.
    if (profile_form_name.empty()) return -1;

    // 4 and 5.
    LogMessage(L"Selecting Profile Form = " + profile_form_name, level::kProgress);
    LogMessage(last_library_.empty() ? L"Primary Library" : L"Current Library", level::kProgress);
    profile = library->NewProfileByFormName(profile_form_name);

    // 6.
    if (!profile) {
      LogMessage(L"Failed to select profile form name = " + profile_form_name, level::kProgress);
      return 0;
    }

    // 7 and 8.
    LogMessage(L"Successfully selected profile form name = " + profile_form_name, level::kProgress);
    LogMessage(L"Enabling Restricted Security on this profile", level::kProgress);
    Require(Require(profile->Columns(), L"columns")->ItemByName(L"$DEFAULT_RIGHTS"), L"column")->SetValue(L"1");

    // 9. Confirmed or cancelled, the trustee list is read all the same.
    LogMessage(L"Displaying Access Form", level::kProgress);
    const int16_t form_answer = profile->ShowAccessForm(true);
    LogMessage(L"Form Return Value = " + std::to_wstring(form_answer), level::kProgress);

    // 10.
    LogMessage(L"Instantiating Trustee Object from profile", level::kProgress);
    trustees = profile->Trustees();
    if (!trustees) return 0;

    // 11. The first entry written replaces the text handed in; a trustee whose name holds "|"
    // could not be read back, so it is left out.
    const int32_t count = trustees->Count();
    LogMessage(L"Trustee indexes = " + std::to_wstring(count), level::kProgress);
    bool first_entry = true;
    for (int32_t i = 1; i <= count; ++i) {
      LogMessage(L"Trustee index = " + std::to_wstring(i), level::kProgress);
      const std::shared_ptr<dm::TrusteeItem> trustee = Require(trustees->Item(i), L"trustee");
      const std::wstring name = trustee->Property(L"Name").AsText();
      const std::wstring letter = FlagSet(trustee->Property(L"IsGroup")) ? L"G" : L"P";
      LogMessage(L"Trustee Name = " + name + L",Trustee Type = " + letter, level::kProgress);
      if (!IsWritableTrusteeName(name)) {
        LogMessage(L"Trustee name " + name + L" contains \"|\" and cannot be written to the document security string",
                   level::kDmCondition);
        continue;
      }
      int32_t rights = 0;
      for (const RightsFlag& flag : kRightsFlags) {
        if (FlagSet(trustee->Property(flag.property))) {
          LogMessage(flag.line, level::kProgress);
          rights += flag.weight;
        }
      }
      const std::wstring entry = SecurityEntry(name, letter == L"G", rights);
      if (first_entry) {
        document_security = entry;
        first_entry = false;
      } else {
        document_security += kSecurityEntrySeparator + entry;
      }
    }
    LogMessage(L"Trustees = " + document_security, level::kProgress);
    return 1;
  } catch (...) {
    const ErrorTrap trap;
    // The profile's own account of the failure; with no profile, the error being handled.
    std::wstring description;
    IgnoreErrors([&] {
      if (profile) description = profile->ErrDescription();
    });
    IgnoreErrors([&] { LogError(L"EDocs_Class", L"ShowTrusteesLookup", description); });
    return -1;
  }
}

}  // namespace plexudo
