#include "dialogs/select_location_form.h"

#include "foundation/handled_error.h"
#include "foundation/shared_code.h"
#include "platform/platform.h"

namespace plexudo {
namespace {

constexpr wchar_t kSource[] = L"SelectLocation_Form";
constexpr wchar_t kPictureBox[] = L"XP_StyleFix_PictureBox(0)";

const Font kFrameFont{L"Segoe UI", 8.25, false};
const Font kControlFont{L"Segoe UI", 9, false};
const Font kButtonFont{L"Segoe UI Semibold", 9.75, true};

// Positions count from the container's corner: Location_Button ends at 5760 + 375 = 6135, exactly
// the width of the picture box that holds it.
Control Make(const wchar_t* name, ControlKind kind, const wchar_t* text, int left, int top, int width, int height,
             const wchar_t* container, const Font& font, const wchar_t* tool_tip = L"") {
  Control c = MakeControl(name, kind, text, left, top, width, height);
  c.container = container;
  c.font = font;
  c.tool_tip = tool_tip;
  return c;
}

// Where a sorted list puts a new entry: alphabetically, letter case ignored, after the entries
// it equals.
size_t SortedPlace(const std::vector<std::wstring>& entries, const std::wstring& entry) {
  const std::wstring key = ToLowerText(entry);
  // Walks back from the end, so the entries must already be in order. With "Alpha", "beta",
  // "Gamma" and the new entry "Beta", place goes from 3 to 2 and stops there, because "beta" is
  // not less than "beta".
  size_t place = entries.size();
  while (place > 0 && key < ToLowerText(entries[place - 1])) --place;
  return place;
}

// Keeps the index and the text in step, which matters because OkButtonClick looks only at the
// text. An index of -1 clears both; any other index must lie within the entries.
void SelectListEntry(Control& list, int index) {
  list.selected_index = index;
  list.text = index >= 0 ? list.entries[static_cast<size_t>(index)] : std::wstring();
}

}  // namespace

SelectLocation_Form::SelectLocation_Form() : FormModel(L"SelectLocation_Form") {
  caption = L"Corvane - Select Location";
  width = 6645;
  height = 2190;
  border = BorderStyle::FixedSingle;
  min_button = false;
  max_button = false;
  start_position = StartPosition::CenterScreen;

  AddControl(Make(L"Frame1", ControlKind::Frame, L"", 120, 120, 6375, 1335, L"", kFrameFont));
  AddControl(Make(kPictureBox, ControlKind::PictureBox, L"", 120, 195, 6135, 975, L"Frame1", Font{}));
  AddControl(Make(L"Location_Label", ControlKind::Label, L"Location:", 0, 120, 855, 375, kPictureBox, kControlFont));
  AddControl(Make(L"Location_Textbox", ControlKind::TextBox, L"", 840, 120, 4935, 375, kPictureBox, kControlFont));
  AddControl(Make(L"Location_Button", ControlKind::Button, L"...", 5760, 120, 375, 375, kPictureBox, kControlFont,
                  L"Browse to select a location (i.e. Project/Folder)"));
  AddControl(Make(L"ProfileType_Label", ControlKind::Label, L"Library:", 0, 600, 735, 375, kPictureBox, kControlFont));
  Control libraries = Make(L"ProfileType_ComboBox", ControlKind::ComboBox, L"", 840, 600, 1935, 345, kPictureBox,
                           kControlFont, L"Choose the library");
  libraries.sorted = true;
  libraries.drop_down_list = true;
  AddControl(std::move(libraries));
  Control form_label =
      Make(L"Form_Label", ControlKind::Label, L"Profile Form:", 2880, 600, 1095, 375, kPictureBox, kControlFont);
  form_label.right_aligned = true;
  AddControl(std::move(form_label));
  Control forms = Make(L"Form_ComboBox", ControlKind::ComboBox, L"", 4080, 600, 2055, 345, kPictureBox, kControlFont,
                       L"Choose the profile form");
  forms.sorted = true;
  forms.drop_down_list = true;
  AddControl(std::move(forms));
  Control location_id =
      Make(L"LocationID_Textbox", ControlKind::TextBox, L"", 120, 1800, 1455, 285, L"", kFrameFont);
  location_id.visible = false;
  AddControl(std::move(location_id));
  AddControl(Make(L"OK_Button", ControlKind::Button, L"&OK", 3720, 1560, 1335, 525, L"", kButtonFont,
                  L"Okay to use these settings"));
  AddControl(Make(L"Cancel_Button", ControlKind::Button, L"&Cancel", 5160, 1560, 1335, 525, L"", kButtonFont,
                  L"Cancel and close this form"));
  default_button = L"Cancel_Button";
  cancel_button = L"Cancel_Button";
  // The first control that takes the focus: the library list, not a button.
  focus = L"ProfileType_ComboBox";
}

// Raises while no screen is held. In ShowDialog that surfaces only in the last step, where it is
// logged and turns the result into -1 like any other failed step.
Screen& SelectLocation_Form::screen() {
  if (!screen_) RaiseObjectMissing(L"Screen");
  return *screen_;
}

void SelectLocation_Form::ShowDialog(LocationSource& parent, const std::wstring& location_name,
                                     const std::wstring& location_id, const std::wstring& profile_type,
                                     const std::wstring& form_type) {
  screen_ = CurrentPlatform().screen;
  // Gives each step its own trap. Should GetLibraryNames raise, for example, the library list
  // stays empty, the dialog still comes up, and OK refuses until that list has a selection.
  auto step = [&](auto&& body) {
    try {
      body();
    } catch (...) {
      const ErrorTrap trap;
      // A failure of the log itself is swallowed here, so the result below is still set and the
      // next step still runs.
      IgnoreErrors([] { LogError(kSource, L"ShowDialog", CurrentError().description); });
      dialog_result_ = -1;
    }
  };
  // Declared outside the steps because one step fetches a list and the next one reads it; after a
  // failed fetch the list is simply empty.
  std::vector<std::wstring> libraries;
  std::vector<std::wstring> forms;

  // 1.
  step([] { SetMousePointer(MousePointer::Hourglass); });
  // The wrapper the "..." button asks for the folder look-up.
  step([&] { ParentEDocs = &parent; });
  // The two lists, each with the caller's choice selected.
  step([&] { libraries = parent.GetLibraryNames(); });
  // 4.
  step([&] { FillCombobox(control(L"ProfileType_ComboBox"), libraries, profile_type); });
  // 5.
  step([&] { forms = parent.GetProfileFormNames(L"PROF"); });
  // 6.
  step([&] { FillCombobox(control(L"Form_ComboBox"), forms, form_type); });
  // The location as it was; only the "..." button changes it.
  step([&] {
    Control& box = control(L"Location_Textbox");
    box.text = location_name;
    // With typing disabled, the name and the id change only together, through the look-up.
    box.enabled = false;
  });
  // 8.
  step([&] {
    Control& box = control(L"LocationID_Textbox");
    box.text = location_id;
    box.enabled = false;
  });
  // 9.
  step([] { SetMousePointer(MousePointer::Default); });
  // Modal, without an owner window.
  step([&] { screen().ShowModal(*this); });
}

// Traps its own failures, so the step of ShowDialog that calls it completes normally and a failure
// in here does not set the result to -1.
void SelectLocation_Form::FillCombobox(Control& combo, const std::vector<std::wstring>& items,
                                       const std::wstring& text) {
  try {
    // 1.
    SetMousePointer(MousePointer::Hourglass);

    // The entries anew; a sorted list sorts them itself.
    combo.entries.clear();
    // Clears any earlier selection; otherwise a leftover index would keep step 4 from choosing the
    // first entry. Selecting waits until the list is filled, since a later insertion could shift
    // the entries under the index.
    SelectListEntry(combo, -1);
    for (int16_t i = 0; i < ArrayCount(items); ++i) {
      const std::wstring& item = items[static_cast<size_t>(i)];
      const size_t place = combo.sorted ? SortedPlace(combo.entries, item) : combo.entries.size();
      combo.entries.insert(combo.entries.begin() + static_cast<std::ptrdiff_t>(place), item);
    }

    // The caller's choice, matched exactly, letter case significant.
    for (size_t i = 0; i < combo.entries.size(); ++i) {
      // With the entries "finance", "HR", "Legal" and the text "hr" nothing matches, so step 4
      // selects "finance". Among equal entries the first one wins.
      if (combo.entries[i] == text) {
        SelectListEntry(combo, static_cast<int>(i));
        break;
      }
    }

    // Else the alphabetically first.
    if (combo.selected_index < 0 && !combo.entries.empty()) SelectListEntry(combo, 0);

    // 5.
    SetMousePointer(MousePointer::Default);
  } catch (...) {
    const ErrorTrap trap;
    IgnoreErrors([] { LogError(kSource, L"FillCombobox", CurrentError().description); });
    // Guarded separately from the log, so a failing log does not leave the hourglass showing.
    IgnoreErrors([] { SetMousePointer(MousePointer::Default); });
  }
}

void SelectLocation_Form::OnClick(const std::wstring& control_name) {
  if (control_name == L"Location_Button")
    LocationButtonClick();
  else if (control_name == L"OK_Button")
    OkButtonClick();
  else if (control_name == L"Cancel_Button")
    CancelButtonClick();
}

void SelectLocation_Form::LocationButtonClick() {
  try {
    // The pointer stays busy while the Quick Retrieve form is up.
    SetMousePointer(MousePointer::Hourglass);
    LogMessage(L"Loading eDocs Quick Retrieve form.", level::kProgress);

    // 2.
    if (!ParentEDocs) RaiseObjectMissing(L"ParentEDocs");
    // The look-up writes into locals, so an answer other than 1 leaves the location shown before
    // untouched, even if the look-up has altered them.
    std::wstring name;
    std::wstring id;
    const int16_t answer = ParentEDocs->ShowFolderLookup(false, name, id);

    // A folder chosen becomes the location.
    if (answer == 1) {
      control(L"Location_Textbox").text = name;
      control(L"LocationID_Textbox").text = id;
    }

    // 4.
    SetMousePointer(MousePointer::Default);
  } catch (...) {
    const ErrorTrap trap;
    IgnoreErrors([] { LogError(kSource, L"Location_Button", CurrentError().description); });
    IgnoreErrors([] { SetMousePointer(MousePointer::Default); });
  }
}

void SelectLocation_Form::OkButtonClick() {
  // No location chosen, or a list without a selection: a beep, and the dialog stays.
  if (control(L"LocationID_Textbox").text.empty() || control(L"ProfileType_ComboBox").text.empty() ||
      control(L"Form_ComboBox").text.empty()) {
    // Returns before anything is stored: the dialog stays open and the result keeps its earlier
    // value, including a -1 from a failed step.
    screen().Beep();
    return;
  }
  // The choices the caller reads after the dialog.
  dialog_result_ = 1;
  // Copied before Close unloads the form; the caller reads these members, not the controls, once
  // ShowDialog has returned.
  selected_location_name_ = control(L"Location_Textbox").text;
  selected_location_id_ = control(L"LocationID_Textbox").text;
  selected_library_ = control(L"ProfileType_ComboBox").text;
  selected_profile_form_ = control(L"Form_ComboBox").text;
  Close();
}

void SelectLocation_Form::CancelButtonClick() {
  dialog_result_ = 0;
  // Cleared so that the getters answer empty texts after Cancel, even when an earlier OK on the
  // same object had filled them.
  selected_location_name_.clear();
  selected_location_id_.clear();
  selected_library_.clear();
  selected_profile_form_.clear();
  Close();
}

void SelectLocation_Form::Close() {
  Hide();
  screen().DoEvents();
  Unload();
}

}  // namespace plexudo
