/*
 * Models the document dialogs as forms whose controls are found by name, so an operator can be
 * scripted against them without a real window. Each constructor sets the caption and width, adds
 * its controls and then the OK and Cancel row. Clicks reach the form's own OnClick, which handles
 * its special buttons and passes the others to DmForm. There OK asks Accept and either closes the
 * form as accepted or beeps and leaves it open, while Cancel closes it as not accepted. Forms with
 * lists keep the entries in the same order as the data behind them, because a choice is read back
 * by its index.
 */
#include "reference/dm/dm_forms.h"

#include "foundation/handled_error.h"
#include "foundation/shared_code.h"

namespace plexudo::reference {
namespace {
// Labels are 60 and text boxes 30 lower than this, while buttons take the full height.
constexpr int kRowHeight = 375;
constexpr int kMargin = 120;
}  // namespace

DmForm::DmForm(std::wstring form_name, Screen& screen) : FormModel(std::move(form_name)), screen_(screen) {}

Control& DmForm::AddLabel(const std::wstring& name, const std::wstring& caption, int left, int top, int width) {
  return AddControl(MakeControl(name, ControlKind::Label, caption, left, top, width, kRowHeight - 60));
}

Control& DmForm::AddTextBox(const std::wstring& name, const std::wstring& text, int left, int top, int width) {
  return AddControl(MakeControl(name, ControlKind::TextBox, text, left, top, width, kRowHeight - 30));
}

// All buttons have the width 1095, a figure AddOkCancel uses again to place its two from the right
// edge.
Control& DmForm::AddButton(const std::wstring& name, const std::wstring& caption, int left, int top) {
  return AddControl(MakeControl(name, ControlKind::Button, caption, left, top, 1095, kRowHeight));
}

Control& DmForm::AddList(const std::wstring& name, std::vector<std::wstring> entries, int left, int top, int width,
                         int height) {
  Control c = MakeControl(name, ControlKind::ListBox, L"", left, top, width, height);
  c.entries = std::move(entries);
  return AddControl(std::move(c));
}

// The form's width must be set before this call, since both buttons are placed from the right.
// With 6600, OK starts at 4170 and Cancel at 5385, which leaves the margin of 120 after it. The
// row also ends the form: its height is worked out from top, so controls placed further down would
// lie outside.
void DmForm::AddOkCancel(int top) {
  AddButton(L"OK_Button", L"OK", width - 2 * (1095 + kMargin), top);
  AddButton(L"Cancel_Button", L"Cancel", width - (1095 + kMargin), top);
  default_button = L"OK_Button";
  cancel_button = L"Cancel_Button";
  height = top + kRowHeight + kMargin;
}

// A refused Accept leaves the form open with everything entered still in place, and the beep is
// the only sign given here. Names other than these two are ignored, so derived forms can pass on
// whatever they do not know.
void DmForm::OnClick(const std::wstring& control_name) {
  if (control_name == L"OK_Button") {
    if (Accept()) {
      Close(true);
    } else {
      screen_.Beep();
    }
  } else if (control_name == L"Cancel_Button") {
    Close(false);
  }
}

void DmForm::Close(bool accepted) {
  // Stored before the form unloads, so the outcome is already settled for whatever the unloading
  // sets off.
  accepted_ = accepted;
  Unload();
}

// ---- Quick Retrieve ----

QuickRetrieveForm::QuickRetrieveForm(Screen& screen, std::vector<Item> items, const std::wstring& library)
    : DmForm(L"QuickRetrieve", screen), items_(std::move(items)) {
  caption = L"Quick Retrieve - " + library;
  width = 6600;
  AddLabel(L"Search_Label", L"Document name or number:", kMargin, kMargin, 2200);
  AddTextBox(L"Search_Textbox", L"", 2400, kMargin, 2800);
  AddButton(L"Search_Button", L"Search", 5340, kMargin);
  AddList(L"Results_List", {}, kMargin, 600, 6360, 2400);
  AddLabel(L"Selection_Label", L"Selected:", kMargin, 3120, 1200);
  AddList(L"Selection_List", {}, kMargin, 3480, 5100, 1200);
  AddButton(L"Clear_Button", L"Clear", 5340, 3480);
  AddOkCancel(4800);
  // Comes last because it looks up the search box and the result list by name. With the box still
  // empty it fills the list with all items.
  Filter();
}

// Scripts pick a result by this exact text, for example "4711 - Scan", so its format is relied on
// outside this form.
std::wstring QuickRetrieveForm::EntryText(const Item& item) {
  return std::to_wstring(item.number) + L" - " + item.name;
}

// An empty search keeps all items. Otherwise an item stays if its name contains the text or its
// number equals it as a whole, so "47" does not find 4711 by number but "4711" does.
void QuickRetrieveForm::Filter() {
  const std::wstring search = TrimText(control(L"Search_Textbox").text);
  shown_.clear();
  std::vector<std::wstring> entries;
  for (const auto& item : items_) {
    if (!search.empty() && !ContainsText(item.name, search) && std::to_wstring(item.number) != search) continue;
    // Grows in step with the entries, so that an index in the visible list leads to the right item
    // in OnListClick.
    shown_.push_back(item);
    entries.push_back(EntryText(item));
  }
  Control& list = control(L"Results_List");
  list.entries = std::move(entries);
  // The old index would now point at a different item or past the end, so a new filter drops the
  // highlight.
  list.selected_index = -1;
  list.text.clear();
}

// Shows the chosen documents in the order they were chosen. It searches all items rather than the
// filtered ones, so a choice made under one search stays visible under the next.
void QuickRetrieveForm::ShowSelection() {
  std::vector<std::wstring> entries;
  for (int32_t number : selection_)
    for (const auto& item : items_)
      if (item.number == number) entries.push_back(EntryText(item));
  control(L"Selection_List").entries = std::move(entries);
}

void QuickRetrieveForm::OnClick(const std::wstring& control_name) {
  if (control_name == L"Search_Button") {
    // Typing has already filtered the list through OnTextChanged, so this mainly serves to run the
    // same search again and drop the highlight.
    Filter();
  } else if (control_name == L"Clear_Button") {
    selection_.clear();
    ShowSelection();
  } else {
    DmForm::OnClick(control_name);
  }
}

void QuickRetrieveForm::OnTextChanged(const std::wstring& control_name) {
  if (control_name == L"Search_Textbox") Filter();
}

// A click adds the document to the selection. Clicking it again neither removes nor repeats it,
// and only the Clear button empties the selection.
void QuickRetrieveForm::OnListClick(const std::wstring& control_name) {
  if (control_name != L"Results_List") return;
  const int index = control(L"Results_List").selected_index;
  // Without a highlighted row the index is -1, and nothing is added.
  if (index < 0 || static_cast<size_t>(index) >= shown_.size()) return;
  const int32_t number = shown_[static_cast<size_t>(index)].number;
  for (int32_t chosen : selection_)
    if (chosen == number) return;
  selection_.push_back(number);
  ShowSelection();
}

// ---- Profile form ----

ProfileForm::ProfileForm(Screen& screen, const FormInfo& form, const std::map<std::wstring, std::wstring>& values,
                         int32_t document_number)
    : DmForm(L"ProfileForm", screen), columns_(form.columns) {
  caption = L"Document Profile - " + form.name;
  // Only a positive number is shown, so a profile that has none yet gets the form's name alone.
  if (document_number > 0) caption += L" - " + std::to_wstring(document_number);
  width = 6600;
  int top = kMargin;
  // Each column takes a row of 435, so with three columns the labels sit at 120, 555 and 990, and
  // the buttons follow at 1545.
  for (const auto& column : columns_) {
    AddLabel(column.name + L"_Label", column.name + L":", kMargin, top, 2200);
    // A column without a given value starts empty rather than being left out.
    auto it = values.find(column.name);
    Control& box = AddTextBox(column.name + L"_Textbox", it == values.end() ? L"" : it->second, 2400, top, 4080);
    // A read-only column is shown but cannot be edited, and values() still returns its text.
    box.enabled = !column.read_only;
    top += kRowHeight + 60;
  }
  AddButton(L"Launch_Button", L"Launch: No", kMargin, top + kMargin);
  // Shares its row with the Launch button, which sits at the left edge while these two are placed
  // from the right.
  AddOkCancel(top + kMargin);
}

void ProfileForm::OnClick(const std::wstring& control_name) {
  if (control_name == L"Launch_Button") {
    // The flag and the button's caption change together, so the caption tells the current state
    // and not what a click would do.
    launch_ = !launch_;
    control(L"Launch_Button").text = launch_ ? L"Launch: Yes" : L"Launch: No";
  } else {
    DmForm::OnClick(control_name);
  }
}

// Reads the boxes as they stand now, one entry per column, including those left empty. The name
// must be put together exactly as in the constructor.
std::map<std::wstring, std::wstring> ProfileForm::values() const {
  std::map<std::wstring, std::wstring> out;
  for (const auto& column : columns_) out[column.name] = control(column.name + L"_Textbox").text;
  return out;
}

// ---- Version chooser ----

VersionChooserForm::VersionChooserForm(Screen& screen, const std::wstring& caption_text,
                                       const std::wstring& document_name, const std::vector<VersionInfo>& versions)
    : DmForm(L"VersionChooser", screen), versions_(versions) {
  caption = caption_text;
  width = 5400;
  AddLabel(L"Document_Label", document_name, kMargin, kMargin, 5160);
  std::vector<std::wstring> entries;
  for (const auto& v : versions_) {
    std::wstring entry = L"Version " + v.label;
    if (!v.comment.empty()) entry += L" - " + v.comment;
    entries.push_back(entry);
  }
  Control& list = AddList(L"Versions_List", entries, kMargin, 600, 5160, 2000);
  // The last version in the list is highlighted from the start, so OK can be clicked without
  // choosing. With no versions at all Accept refuses, and only Cancel closes the form.
  if (!entries.empty()) {
    list.selected_index = static_cast<int>(entries.size()) - 1;
    list.text = entries.back();
  }
  AddOkCancel(2760);
}

// The entries were built from versions_ in the same order, so the row's index finds the version. A
// refusal leaves chosen_ as it was.
bool VersionChooserForm::Accept() {
  const int index = control(L"Versions_List").selected_index;
  if (index < 0 || static_cast<size_t>(index) >= versions_.size()) return false;
  chosen_ = versions_[static_cast<size_t>(index)].version_number;
  return true;
}

// ---- New version ----

NewVersionForm::NewVersionForm(Screen& screen, const std::wstring& document_name, const std::wstring& author_id,
                               const std::wstring& typist_id, const std::wstring& comment_text)
    : DmForm(L"NewVersion", screen) {
  caption = L"New Version - " + document_name;
  width = 5400;
  AddLabel(L"Comment_Label", L"Comment:", kMargin, kMargin, 1200);
  AddTextBox(L"Comment_Textbox", comment_text, 1440, kMargin, 3840);
  AddLabel(L"Author_Label", L"Author:", kMargin, 600, 1200);
  AddTextBox(L"Author_Textbox", author_id, 1440, 600, 3840);
  AddLabel(L"Typist_Label", L"Typist:", kMargin, 1080, 1200);
  AddTextBox(L"Typist_Textbox", typist_id, 1440, 1080, 3840);
  AddOkCancel(1620);
}

// ---- Access form ----

AccessForm::AccessForm(Screen& screen, const std::wstring& document_name, std::vector<TrusteeInfo> trustees,
                       Check check)
    : DmForm(L"AccessForm", screen), trustees_(std::move(trustees)), check_(std::move(check)) {
  caption = L"Access Control - " + document_name;
  width = 6600;
  AddList(L"Trustees_List", {}, kMargin, kMargin, 6360, 2000);
  AddLabel(L"Name_Label", L"Name:", kMargin, 2280, 1200);
  AddTextBox(L"Name_Textbox", L"", 1440, 2280, 2400);
  AddLabel(L"Rights_Label", L"Rights:", 3960, 2280, 900);
  AddTextBox(L"Rights_Textbox", L"255", 4920, 2280, 1560);
  AddButton(L"AddPerson_Button", L"Add Person", kMargin, 2760);
  AddButton(L"AddGroup_Button", L"Add Group", 1320, 2760);
  AddButton(L"Remove_Button", L"Remove", 2520, 2760);
  AddLabel(L"Message_Label", L"", kMargin, 3240, 6360);
  AddOkCancel(3720);
  // Fills the list that was added empty above, so the first display and the later ones go through
  // the same code.
  ShowTrustees();
}

std::wstring AccessForm::EntryText(const TrusteeInfo& trustee) {
  return trustee.name + (trustee.is_group ? L" - Group - " : L" - Person - ") + std::to_wstring(trustee.rights);
}

// Rebuilds the whole list from trustees_, so row and trustee share an index. The highlight is
// cleared as well, so removing two trustees takes two separate choices.
void AccessForm::ShowTrustees() {
  Control& list = control(L"Trustees_List");
  list.entries.clear();
  for (const auto& t : trustees_) list.entries.push_back(EntryText(t));
  list.selected_index = -1;
  list.text.clear();
}

// Adds a trustee or changes one. The rights are parsed first, then check_ may refuse with a text,
// and only an accepted entry touches trustees_. A refusal shows its text, beeps and leaves the
// typed values for correction.
void AccessForm::Add(bool is_group) {
  TrusteeInfo trustee;
  trustee.name = control(L"Name_Textbox").text;
  trustee.is_group = is_group;
  std::optional<std::wstring> refusal;
  try {
    // ToInt32 throws for text that is not a number, and this becomes a message on the form.
    // Whether a number that did parse is acceptable is left to check_.
    trustee.rights = ToInt32(control(L"Rights_Textbox").text);
  } catch (const HandledError&) {
    refusal = L"The rights must be a number from 0 to 255.";
  }
  // Asked only when the rights could be read, so check_ never sees a trustee with rights that
  // failed to parse.
  if (!refusal) refusal = check_(trustee);
  if (refusal) {
    control(L"Message_Label").text = *refusal;
    screen_.Beep();
    return;
  }
  // Removes the message of an earlier refusal, which would otherwise stay beside a successful
  // entry.
  control(L"Message_Label").text.clear();
  for (auto& existing : trustees_) {
    // The same name and kind means a change of rights, not a second row. A person and a group of
    // the same name count as two trustees.
    if (existing.name == trustee.name && existing.is_group == trustee.is_group) {
      existing.rights = trustee.rights;
      ShowTrustees();
      return;
    }
  }
  trustees_.push_back(trustee);
  ShowTrustees();
}

void AccessForm::OnClick(const std::wstring& control_name) {
  if (control_name == L"AddPerson_Button") {
    Add(false);
  } else if (control_name == L"AddGroup_Button") {
    Add(true);
  } else if (control_name == L"Remove_Button") {
    const int index = control(L"Trustees_List").selected_index;
    // The index is checked before the erase, which would be undefined for a position outside the
    // list. With nothing highlighted the form only beeps.
    if (index < 0 || static_cast<size_t>(index) >= trustees_.size()) {
      screen_.Beep();
      return;
    }
    trustees_.erase(trustees_.begin() + index);
    ShowTrustees();
  } else {
    DmForm::OnClick(control_name);
  }
}

// ---- Look-up list ----

LookupListForm::LookupListForm(Screen& screen, const std::wstring& column_name, const std::vector<LookupRowSpec>& rows)
    : DmForm(L"LookupList", screen) {
  caption = column_name + L" Lookup";
  width = 5400;
  std::vector<std::wstring> entries;
  // The entries keep the order of rows, which is what lets the caller use the chosen index on its
  // own list.
  for (const auto& row : rows) entries.push_back(EntryText(row));
  AddList(L"Lookup_List", entries, kMargin, kMargin, 5160, 2400);
  AddOkCancel(2640);
}

// Joins only the values and leaves the column names out: a row with the values "12" and "Sales"
// reads "12 - Sales". An empty row gives an empty entry.
std::wstring LookupListForm::EntryText(const LookupRowSpec& row) {
  std::wstring text;
  for (size_t i = 0; i < row.size(); ++i) {
    if (i > 0) text += L" - ";
    text += row[i].second;
  }
  return text;
}

// Answers the position of the chosen row, not its text, so rows that read the same can still be
// told apart. Without a highlighted row it refuses, and DmForm::OnClick beeps and keeps the list
// open.
bool LookupListForm::Accept() {
  const Control& list = control(L"Lookup_List");
  if (list.selected_index < 0 || static_cast<size_t>(list.selected_index) >= list.entries.size()) return false;
  chosen_ = static_cast<size_t>(list.selected_index);
  return true;
}

}  // namespace plexudo::reference
