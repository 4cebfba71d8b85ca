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

// The sum of the weights of the rights the trustee has, each right's line written as it counts.
int32_t RightsOf(dm::TrusteeItem& trustee) {
  int32_t rights = 0;
  for (const RightsFlag& flag : kRightsFlags) {
    if (FlagSet(trustee.Property(flag.property))) {
      LogMessage(flag.line, level::kProgress);
      rights += flag.weight;
    }
  }
  return rights;
}

// The trustee list written as a document security string. The first trustee of the list
// replaces the text handed in, whether it is written or not: a trustee whose name holds "|"
// could not be read back, so it is left out, and a list of only such names leaves "" rather
// than rights the operator took away. Entries already written stay should a trustee fail.
void WriteTrustees(dm::TrusteeList& trustees, std::wstring& document_security) {
  const int32_t count = trustees.Count();
  LogMessage(L"Trustee indexes = " + std::to_wstring(count), level::kProgress);
  for (int32_t i = 1; i <= count; ++i) {
    LogMessage(L"Trustee index = " + std::to_wstring(i), level::kProgress);
    const std::shared_ptr<dm::TrusteeItem> trustee = Require(trustees.Item(i), L"trustee");
    const std::wstring name = trustee->Property(L"Name").AsText();
    const bool is_group = FlagSet(trustee->Property(L"IsGroup"));
    LogMessage(L"Trustee Name = " + name + L",Trustee Type = " + (is_group ? L"G" : L"P"), level::kProgress);
    if (i == 1) document_security.clear();
    if (!IsWritableTrusteeName(name)) {
      LogMessage(L"Trustee name " + name + L" contains \"|\" and cannot be written to the document security string",
                 level::kDmCondition);
      continue;
    }
    const std::wstring entry = SecurityEntry(name, is_group, RightsOf(*trustee));
    document_security += (document_security.empty() ? L"" : kSecurityEntrySeparator) + entry;
  }
  LogMessage(L"Trustees = " + document_security, level::kProgress);
}

}  // namespace

int16_t EDocs_Class::ShowTrusteesLookup(const std::wstring& profile_form_name, std::wstring& document_security) {
  // Dropped in this order on every way out: the trustee list, the profile, then the pointer.
  DefaultPointerOnExit pointer_back;
  std::shared_ptr<dm::Profile> profile;
  std::shared_ptr<dm::TrusteeList> trustees;
  try {
    SetMousePointer(MousePointer::Hourglass);
    // The library line comes before the form name is looked at.
    LogRuleLibrary();
    const std::shared_ptr<dm::Library> library = RuleLibrary();
    if (profile_form_name.empty()) return -1;

    // A fresh profile of the form, with restricted security, for the access form.
    LogMessage(L"Selecting Profile Form = " + profile_form_name, level::kProgress);
    LogMessage(last_library_.empty() ? L"Primary Library" : L"Current Library", level::kProgress);
    profile = library->NewProfileByFormName(profile_form_name);
    if (!profile) {
      LogMessage(L"Failed to select profile form name = " + profile_form_name, level::kProgress);
      return 0;
    }
    LogMessage(L"Successfully selected profile form name = " + profile_form_name, level::kProgress);
    LogMessage(L"Enabling Restricted Security on this profile", level::kProgress);
    Require(Require(profile->Columns(), L"columns")->ItemByName(L"$DEFAULT_RIGHTS"), L"column")->SetValue(L"1");

    // Confirmed or cancelled, the trustee list is read all the same.
    LogMessage(L"Displaying Access Form", level::kProgress);
    const int16_t form_answer = profile->ShowAccessForm(true);
    LogMessage(L"Form Return Value = " + std::to_wstring(form_answer), level::kProgress);

    LogMessage(L"Instantiating Trustee Object from profile", level::kProgress);
    trustees = profile->Trustees();
    if (!trustees) return 0;
    WriteTrustees(*trustees, document_security);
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
