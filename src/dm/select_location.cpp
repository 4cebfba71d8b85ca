// The select location dialog as the DM wrapper shows it: the operator's choice of location,
// library and profile form, handed back through the four in/out arguments only after OK.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/select_location_form.h"
#include "dm/edocs_class.h"
#include "foundation/handled_error.h"
#include "foundation/shared_code.h"
#include "foundation/shared_objects.h"

namespace plexudo {
namespace {

constexpr wchar_t kSource[] = L"EDocs_Class";

// The dialog's view of the wrapper that shows it.
class WrapperLocationSource final : public LocationSource {
 public:
  explicit WrapperLocationSource(EDocs_Class& edocs) : edocs_(edocs) {}
  std::vector<std::wstring> GetLibraryNames() override { return edocs_.GetLibraryNames(); }
  std::vector<std::wstring> GetProfileFormNames(const std::wstring& filter) override {
    return edocs_.GetProfileFormNames(filter);
  }
  int16_t ShowFolderLookup(bool show_documents, std::wstring& location_name, std::wstring& location_id) override {
    return edocs_.ShowFolderLookup(show_documents, location_name, location_id);
  }

 private:
  EDocs_Class& edocs_;
};

}  // namespace

int16_t EDocs_Class::ShowSelectLocationForm(std::wstring& location_name, std::wstring& location_id,
                                            std::wstring& library_name, std::wstring& profile_form) {
  // The dialog pumps the host's messages; should the host release the shared wrapper meanwhile,
  // and this is it, it stays alive until the call returns.
  const std::shared_ptr<EDocs_Class> held = SharedEDocs;
  std::unique_ptr<SelectLocation_Form> form;
  try {
    form = std::make_unique<SelectLocation_Form>();
    WrapperLocationSource parent(*this);
    form->ShowDialog(parent, location_name, location_id, library_name, profile_form);

    const int16_t result = form->DialogResult();

    // Only OK hands the choices back.
    if (result == 1) {
      location_name = form->SelectedLocationName();
      location_id = form->SelectedLocationID();
      library_name = form->SelectedLibrary();
      profile_form = form->SelectedProfileForm();
    }

    form.reset();
    return result;
  } catch (...) {
    const ErrorTrap trap;
    IgnoreErrors([] { LogError(kSource, L"ShowSelectLocationForm", CurrentError().description); });
    form.reset();
    return -1;
  }
}

}  // namespace plexudo
