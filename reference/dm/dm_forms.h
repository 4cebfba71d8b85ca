#pragma once
// The reference DM client's own forms. Each is shown modally on the client's screen and
// answered by the operator; the object that shows it reads the outcome afterwards.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/form_model.h"
#include "platform/screen.h"
#include "reference/dm/dm_store.h"

namespace plexudo::reference {

class DmForm : public FormModel {
 public:
  DmForm(std::wstring form_name, Screen& screen);
  // True after OK was accepted; false after Cancel or the close box.
  bool accepted() const { return accepted_; }

 protected:
  Control& AddLabel(const std::wstring& name, const std::wstring& caption, int left, int top, int width);
  Control& AddTextBox(const std::wstring& name, const std::wstring& text, int left, int top, int width);
  Control& AddButton(const std::wstring& name, const std::wstring& caption, int left, int top);
  Control& AddList(const std::wstring& name, std::vector<std::wstring> entries, int left, int top, int width,
                   int height);
  // OK_Button and Cancel_Button at the foot of the form; OK is the default button, Cancel the
  // cancel button.
  void AddOkCancel(int top);
  void OnClick(const std::wstring& control_name) override;
  // OK pressed: answer false to stay open (the form beeps).
  virtual bool Accept() { return true; }
  void Close(bool accepted);
  Screen& screen_;

 private:
  bool accepted_ = false;
};

// Quick Retrieve: the documents and folders the flags allow, filtered by a search text; each
// click on a result adds it to the selection (in order of clicking).
class QuickRetrieveForm : public DmForm {
 public:
  struct Item {
    int32_t number;
    std::wstring name;
  };
  QuickRetrieveForm(Screen& screen, std::vector<Item> items, const std::wstring& library);
  const std::vector<int32_t>& selection() const { return selection_; }
  static std::wstring EntryText(const Item& item);

 protected:
  void OnClick(const std::wstring& control_name) override;
  void OnTextChanged(const std::wstring& control_name) override;
  void OnListClick(const std::wstring& control_name) override;

 private:
  void Filter();
  void ShowSelection();
  std::vector<Item> items_;
  std::vector<Item> shown_;
  std::vector<int32_t> selection_;
};

// The profile form: one text box per column, read-only columns disabled, and a toggle asking the
// DM to open the document after it is filed. Its answer has bit 0 set after OK and bit 1 while
// the toggle is on, so the operator can make it answer 0, 1, 2 or 3.
class ProfileForm : public DmForm {
 public:
  ProfileForm(Screen& screen, const FormInfo& form, const std::map<std::wstring, std::wstring>& values,
              int32_t document_number);
  // The texts of the column boxes, by column name.
  std::map<std::wstring, std::wstring> values() const;
  int16_t answer() const { return static_cast<int16_t>((accepted() ? 1 : 0) | (launch_ ? 2 : 0)); }

 protected:
  void OnClick(const std::wstring& control_name) override;

 private:
  std::vector<ColumnSpec> columns_;
  bool launch_ = false;
};

// The version chooser: the document's versions, the latest preselected.
class VersionChooserForm : public DmForm {
 public:
  VersionChooserForm(Screen& screen, const std::wstring& caption, const std::wstring& document_name,
                     const std::vector<VersionInfo>& versions);
  std::optional<int32_t> chosen() const { return chosen_; }

 protected:
  bool Accept() override;

 private:
  std::vector<VersionInfo> versions_;
  std::optional<int32_t> chosen_;
};

// The new-version form: comment, author and typist of the version about to be made.
class NewVersionForm : public DmForm {
 public:
  NewVersionForm(Screen& screen, const std::wstring& document_name, const std::wstring& author_id,
                 const std::wstring& typist_id, const std::wstring& comment);
  std::wstring comment() const { return control(L"Comment_Textbox").text; }
  std::wstring author_id() const { return control(L"Author_Textbox").text; }
  std::wstring typist_id() const { return control(L"Typist_Textbox").text; }
};

// The access form: the trustee list, with persons and groups added by name and rights.
class AccessForm : public DmForm {
 public:
  // check answers the refusal text for a trustee the DM would not accept, or nothing.
  using Check = std::function<std::optional<std::wstring>(const TrusteeInfo&)>;
  AccessForm(Screen& screen, const std::wstring& document_name, std::vector<TrusteeInfo> trustees, Check check);
  const std::vector<TrusteeInfo>& trustees() const { return trustees_; }
  static std::wstring EntryText(const TrusteeInfo& trustee);

 protected:
  void OnClick(const std::wstring& control_name) override;

 private:
  void Add(bool is_group);
  void ShowTrustees();
  std::vector<TrusteeInfo> trustees_;
  Check check_;
};

// The look-up list of a column: one entry per row, its values joined by " - ".
class LookupListForm : public DmForm {
 public:
  LookupListForm(Screen& screen, const std::wstring& column_name, const std::vector<LookupRowSpec>& rows);
  std::optional<size_t> chosen() const { return chosen_; }
  static std::wstring EntryText(const LookupRowSpec& row);

 protected:
  bool Accept() override;

 private:
  std::optional<size_t> chosen_;
};

}  // namespace plexudo::reference
