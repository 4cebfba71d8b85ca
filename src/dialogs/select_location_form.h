#pragma once
// SelectLocation_Form: the modal dialog in which the operator chooses, before a document is
// filed, the DM location (picked through the folder look-up behind "..."; it cannot be typed),
// the library and the profile form. A fixed single-border window without minimize or maximize
// button. Cancel_Button is both its default and its cancel button, so Enter cancels unless the
// focus is on another button.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/form_model.h"
#include "platform/screen.h"

namespace plexudo {

// What the dialog asks of the DM wrapper that shows it: the catalogue for its two lists and the
// folder look-up behind its "..." button.
class LocationSource {
 public:
  virtual ~LocationSource() = default;
  virtual std::vector<std::wstring> GetLibraryNames() = 0;
  virtual std::vector<std::wstring> GetProfileFormNames(const std::wstring& filter) = 0;
  virtual int16_t ShowFolderLookup(bool show_documents, std::wstring& location_name, std::wstring& location_id) = 0;
};

class SelectLocation_Form : public FormModel {
 public:
  SelectLocation_Form();

  // Fills the dialog from `parent` with the preselection (location name and id, library name as
  // profile_type, profile form name as form_type) and shows it modally; returns when it is
  // closed. A step that fails is written, sets DialogResult to -1, and the next step runs.
  void ShowDialog(LocationSource& parent, const std::wstring& location_name, const std::wstring& location_id,
                  const std::wstring& profile_type, const std::wstring& form_type);

  // 1 after OK; 0 after Cancel and at the start; -1 after a failed step of ShowDialog that
  // neither OK nor Cancel overwrote. The close box changes nothing.
  int16_t DialogResult() const { return dialog_result_; }
  const std::wstring& SelectedLocationName() const { return selected_location_name_; }
  const std::wstring& SelectedLocationID() const { return selected_location_id_; }
  const std::wstring& SelectedLibrary() const { return selected_library_; }
  const std::wstring& SelectedProfileForm() const { return selected_profile_form_; }

 protected:
  void OnClick(const std::wstring& control_name) override;

 private:
  void FillCombobox(Control& combo, const std::vector<std::wstring>& items, const std::wstring& text);
  void LocationButtonClick();
  void OkButtonClick();
  void CancelButtonClick();
  // Hide, let pending window messages be processed, unload: ends the modal show.
  void Close();
  Screen& screen();

  int16_t dialog_result_ = 0;
  std::wstring selected_location_name_;
  std::wstring selected_location_id_;
  std::wstring selected_library_;
  std::wstring selected_profile_form_;
  LocationSource* ParentEDocs = nullptr;
  // The screen the dialog is shown on, held while it is up.
  std::shared_ptr<Screen> screen_;
};

}  // namespace plexudo
