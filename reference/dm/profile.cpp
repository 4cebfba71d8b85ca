// Profiles and what hangs off them: columns, look-up rows, parents, trustees, versions.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "foundation/shared_code.h"
#include "reference/dm/dm_forms.h"
#include "reference/dm/dm_objects.h"

namespace plexudo::reference::detail {
namespace {

// Implements the DM profile and the objects reached from it: columns, look-up rows, parents,
// trustees and versions. A profile, its columns, parent list and trustee list share one
// ProfileState, so a value set through a column is seen by the profile's forms and its save.
// Column values and new parents wait there until DoSave, or for the values DoCreateVersion, writes
// them to the store in one transaction; trustee changes, edit selection and version locks of a
// saved document go to the store at once. Objects handed out by a profile also share its
// ErrorState, where refused saves and version calls leave their reason.
[[noreturn]] void RaiseCollection(const std::wstring& what) {
  Raise(dm_error::kCollection, L"Item " + what + L" was not found in the collection.");
}

// Answers the last extension without its dot, because AddVersion puts the dot in itself:
// "report.docx" gives "docx", "a.tar.gz" gives "gz", and a name without an extension gives an
// empty text.
std::wstring Extension(const std::wstring& path) {
  std::wstring ext = std::filesystem::path(path).extension().wstring();
  if (!ext.empty() && ext[0] == L'.') ext.erase(0, 1);
  return ext;
}

// Accepts just what ToInt32 accepts, by trying the conversion and dropping the number. Only
// HandledError counts as a refusal; another exception passes through to the caller.
bool IsInteger(const std::wstring& text) {
  try {
    ToInt32(text);
    return true;
  } catch (const HandledError&) {
    return false;
  }
}

// What the DM accepts as a trustee: a known user or group, rights 0 to 255.
std::optional<std::wstring> TrusteeRefusal(DmStore& store, const TrusteeInfo& trustee) {
  // kAll is the sum of the eight rights bits, so 0 (no rights) and 255 pass while -1 and 256 are
  // refused before the name is looked up.
  if (trustee.rights < 0 || trustee.rights > rights::kAll)
    return L"The rights " + std::to_wstring(trustee.rights) + L" are not between 0 and 255.";
  // Users and groups are looked up separately, so a user's name given as a group is refused. Both
  // comparisons are exact, case included, unlike the column and property names below.
  if (trustee.is_group) {
    const auto groups = store.Groups();
    if (std::find(groups.begin(), groups.end(), trustee.name) == groups.end())
      return L"'" + trustee.name + L"' is not a DM group.";
  } else if (!store.User(trustee.name)) {
    return L"'" + trustee.name + L"' is not a DM user.";
  }
  // No text means the trustee is accepted; callers treat a returned text as the reason for
  // refusal.
  return std::nullopt;
}

// Holds its own copy of the chosen row, so it stays usable after the list it was picked from is
// gone.
class LookupRowImpl : public dm::LookupRow, ObjectBase {
 public:
  LookupRowImpl(std::shared_ptr<ClientState> state, std::shared_ptr<ErrorState> error, LookupRowSpec row)
      : ObjectBase(std::move(state), std::move(error)), row_(std::move(row)) {}
  dm::Variant ColumnValue(const std::wstring& column_name) override {
    return Call(L"LookupRow.ColumnValue", {column_name}, Reset::Keep, [&]() -> dm::Variant {
      // The first name that matches without regard to case wins. An unknown name raises instead of
      // answering an empty value, so a caller can tell a missing column from a blank one.
      for (const auto& [name, value] : row_)
        if (EqualsIgnoreCase(name, column_name)) return dm::Variant(value);
      RaiseCollection(column_name);
    });
  }

 private:
  LookupRowSpec row_;
};

// Joins a private copy of the column's definition with the values shared by the whole profile. Two
// Column objects for the same column therefore see each other's changes. Values are keyed by the
// form's spelling of the name, whatever case the caller used to find the column.
class ColumnImpl : public dm::Column, ObjectBase {
 public:
  ColumnImpl(std::shared_ptr<ClientState> state, std::shared_ptr<ErrorState> error,
             std::shared_ptr<ProfileState> profile, ColumnSpec wanted)
      : ObjectBase(std::move(state), std::move(error)), profile_(std::move(profile)), spec_(std::move(wanted)) {}

  std::wstring Name() override {
    return Call(L"Column.Name", {}, Reset::Keep, [&] { return spec_.name; });
  }
  int16_t TypeCode() override {
    return Call(L"Column.TypeCode", {}, Reset::Keep, [&] { return spec_.type_code; });
  }
  std::wstring Value() override {
    return Call(L"Column.Value", {}, Reset::Keep, [&] {
      // Looks up with find because operator[] would add an empty entry on a mere read. The whole
      // map is written on a save, and DoSave fills author and typist only where an entry exists,
      // so an added entry could change what is stored.
      auto it = profile_->values.find(spec_.name);
      return it == profile_->values.end() ? std::wstring() : it->second;
    });
  }
  void SetValue(const std::wstring& value) override {
    Call(L"Column.SetValue", {spec_.name, value}, Reset::Keep, [&] {
      // Read-only is enforced here and in ShowProfileForm. ApplyFormDefaults and the presets of a
      // new profile write to the values directly and can fill such a column.
      if (spec_.read_only) Raise(dm_error::kReadOnly, L"The column " + spec_.name + L" is read-only.");
      // Only type 4 is checked. Blank text passes, so an integer column can be emptied again; the
      // text is then stored as given, without trimming.
      if (spec_.type_code == 4 && !TrimText(value).empty() && !IsInteger(value))
        Raise(dm_error::kInvalidArgument,
              L"'" + value + L"' is not a valid value for the integer column " + spec_.name + L".");
      profile_->values[spec_.name] = value;
    });
  }
  bool ReadOnly() override {
    return Call(L"Column.ReadOnly", {}, Reset::Keep, [&] { return spec_.read_only; });
  }
  std::shared_ptr<dm::LookupRow> ShowLookup(int16_t first, int16_t second) override {
    return Call(L"Column.ShowLookup", {spec_.name, std::to_wstring(first), std::to_wstring(second)}, Reset::Keep,
                [&]() -> std::shared_ptr<dm::LookupRow> {
                  // The rows are fetched once and used both for the form and for the answer,
                  // because the chosen value is an index into this very list.
                  const auto rows = LookupRows(*state_->store, profile_->library, spec_);
                  LookupListForm form(screen(), spec_.name, rows);
                  screen().ShowModal(form);
                  // A cancelled form and an accepted one without a selection both answer null. The
                  // column's value is not changed in either case, nor by a choice: the caller
                  // reads the row and calls SetValue.
                  if (!form.accepted() || !form.chosen()) return nullptr;
                  return std::make_shared<LookupRowImpl>(state_, error_, rows[*form.chosen()]);
                });
  }

 private:
  std::shared_ptr<ProfileState> profile_;
  ColumnSpec spec_;
};

class ColumnCollectionImpl : public dm::ColumnCollection, ObjectBase {
 public:
  ColumnCollectionImpl(std::shared_ptr<ClientState> state, std::shared_ptr<ErrorState> error,
                       std::shared_ptr<ProfileState> profile)
      : ObjectBase(std::move(state), std::move(error)), profile_(std::move(profile)) {}

  int32_t Count() override {
    return Call(L"ColumnCollection.Count", {}, Reset::Keep, [&] {
      if (AnswerNone(L"ColumnCollection.Count")) return int32_t{0};
      return static_cast<int32_t>(profile_->form.columns.size());
    });
  }
  std::shared_ptr<dm::Column> ItemByName(const std::wstring& name) override {
    return Call(L"ColumnCollection.ItemByName", {name}, Reset::Keep, [&]() -> std::shared_ptr<dm::Column> {
      // Each call builds a new Column over the same profile state, so callers may fetch a column
      // again instead of keeping it.
      for (const auto& column : profile_->form.columns)
        if (EqualsIgnoreCase(column.name, name)) return std::make_shared<ColumnImpl>(state_, error_, profile_, column);
      RaiseCollection(name);
    });
  }
  std::shared_ptr<dm::Column> ItemByIndex(int32_t index) override {
    return Call(L"ColumnCollection.ItemByIndex", {std::to_wstring(index)}, Reset::Keep,
                [&]() -> std::shared_ptr<dm::Column> {
                  const auto& columns = profile_->form.columns;
                  // Indexes count from 1. With three columns, 1 to 3 are valid and 3 reads
                  // columns[2]; 0 and 4 raise, which also keeps the subtraction below from going
                  // under zero.
                  if (index < 1 || index > static_cast<int32_t>(columns.size())) RaiseCollection(std::to_wstring(index));
                  return std::make_shared<ColumnImpl>(state_, error_, profile_, columns[static_cast<size_t>(index - 1)]);
                });
  }
  void ApplyFormDefaults() override {
    Call(L"ColumnCollection.ApplyFormDefaults", {}, Reset::Keep, [&] {
      // Only empty columns take the default, so a value the DM preset (the application id of
      // a profile made from it) stays.
      for (const auto& column : profile_->form.columns) {
        // operator[] is wanted here: it gives each form column an entry even when it had none and
        // its default is empty. DoSave can then find and fill an empty AUTHOR_ID or TYPIST_ID.
        auto& value = profile_->values[column.name];
        if (value.empty()) value = column.default_value;
      }
    });
  }

 private:
  std::shared_ptr<ProfileState> profile_;
};

// Only collects parents. They reach the store when DoSave runs, since a new document has no number
// to file until then.
class ParentProjectsImpl : public dm::ParentProjects, ObjectBase {
 public:
  ParentProjectsImpl(std::shared_ptr<ClientState> state, std::shared_ptr<ErrorState> error,
                     std::shared_ptr<ProfileState> profile)
      : ObjectBase(std::move(state), std::move(error)), profile_(std::move(profile)) {}
  void AddParent(const std::shared_ptr<dm::Project>& project) override {
    Call(L"ParentProjects.AddParent", {project ? L"<project>" : L"<none>"}, Reset::Keep, [&] {
      if (!project) Raise(error_number::kObjectMissing, L"Object variable not set: no project to add as parent");
      // The project is turned into its number now, so the list holds plain numbers and does not
      // keep the project object alive.
      profile_->new_parents.push_back(ProjectNumber(project, profile_->library));
    });
  }

 private:
  std::shared_ptr<ProfileState> profile_;
};

// A snapshot of one trustee: later changes to the list do not show in an item already handed out.
class TrusteeItemImpl : public dm::TrusteeItem, ObjectBase {
 public:
  TrusteeItemImpl(std::shared_ptr<ClientState> state, std::shared_ptr<ErrorState> error, TrusteeInfo trustee)
      : ObjectBase(std::move(state), std::move(error)), trustee_(std::move(trustee)) {}
  dm::Variant Property(const std::wstring& property_name) override {
    return Call(L"TrusteeItem.Property", {property_name}, Reset::Keep, [&]() -> dm::Variant {
      if (EqualsIgnoreCase(property_name, L"Name")) return dm::Variant(trustee_.name);
      if (EqualsIgnoreCase(property_name, L"IsGroup")) return dm::Variant(trustee_.is_group);
      // Maps each property name to its bit. For rights of 12 (4 + 8), CanViewDocument and
      // CanRetrieve answer true and the other six false.
      static const std::pair<const wchar_t*, int32_t> kFlags[] = {
          {L"CanViewProfile", rights::kCanViewProfile},   {L"CanEditProfile", rights::kCanEditProfile},
          {L"CanViewDocument", rights::kCanViewDocument}, {L"CanRetrieve", rights::kCanRetrieve},
          {L"CanEditDocument", rights::kCanEditDocument}, {L"CanCopy", rights::kCanCopy},
          {L"CanDelete", rights::kCanDelete},             {L"CanControlAccess", rights::kCanControlAccess}};
      for (const auto& [name, bit] : kFlags)
        if (EqualsIgnoreCase(property_name, name)) return dm::Variant((trustee_.rights & bit) != 0);
      Raise(dm_error::kNoSuchProperty, L"Object doesn't support this property or method: " + property_name);
    });
  }

 private:
  TrusteeInfo trustee_;
};

// Edits work on a copy: BeginEdit makes it, the Add calls change it, and EndEdit either puts it in
// place of the profile's list or drops it. The copy lives in the shared ProfileState, so every
// list object of the same profile takes part in the same edit.
class TrusteeListImpl : public dm::TrusteeList, ObjectBase {
 public:
  TrusteeListImpl(std::shared_ptr<ClientState> state, std::shared_ptr<ErrorState> error,
                  std::shared_ptr<ProfileState> profile)
      : ObjectBase(std::move(state), std::move(error)), profile_(std::move(profile)) {}

  void BeginEdit() override {
    // Calling this during an edit starts over from the profile's list and loses the additions made
    // so far.
    Call(L"TrusteeList.BeginEdit", {}, Reset::Keep, [&] { profile_->editing = profile_->trustees; });
  }
  void AddPersonTrustee(const std::wstring& name, int32_t rights_value) override {
    Call(L"TrusteeList.AddPersonTrustee", {name, std::to_wstring(rights_value)}, Reset::Keep,
         [&] { Add({name, false, rights_value}); });
  }
  void AddGroupTrustee(const std::wstring& name, int32_t rights_value) override {
    Call(L"TrusteeList.AddGroupTrustee", {name, std::to_wstring(rights_value)}, Reset::Keep,
         [&] { Add({name, true, rights_value}); });
  }
  void EndEdit(bool keep) override {
    Call(L"TrusteeList.EndEdit", {ArgText(keep)}, Reset::Keep, [&] {
      // Without an open edit there is no copy to take over, so moving out of the optional below
      // would be invalid.
      if (!profile_->editing) Raise(dm_error::kInvalidArgument, L"The trustee list is not being edited.");
      if (keep) {
        profile_->trustees = std::move(*profile_->editing);
        profile_->trustees_changed = true;
        // A saved document keeps the change at once; a new profile keeps it until its save.
        if (profile_->number > 0) {
          state_->store->SetTrustees(profile_->number, profile_->trustees);
          profile_->trustees_changed = false;
        }
      }
      // Closes the edit for both answers. With keep false this is all that happens, and the
      // profile's list stays as it was before BeginEdit.
      profile_->editing.reset();
    });
  }
  int32_t Count() override {
    return Call(L"TrusteeList.Count", {}, Reset::Keep, [&] {
      if (AnswerNone(L"TrusteeList.Count")) return int32_t{0};
      return static_cast<int32_t>(Current().size());
    });
  }
  std::shared_ptr<dm::TrusteeItem> Item(int32_t index) override {
    return Call(L"TrusteeList.Item", {std::to_wstring(index)}, Reset::Keep, [&]() -> std::shared_ptr<dm::TrusteeItem> {
      const auto& list = Current();
      if (index < 1 || index > static_cast<int32_t>(list.size())) RaiseCollection(std::to_wstring(index));
      return std::make_shared<TrusteeItemImpl>(state_, error_, list[static_cast<size_t>(index - 1)]);
    });
  }

 private:
  // During an edit, Count and Item work on the copy, so a caller sees its own additions before
  // EndEdit. The result is a reference into the profile state and must not be held across a change
  // to the list.
  const std::vector<TrusteeInfo>& Current() const {
    return profile_->editing ? *profile_->editing : profile_->trustees;
  }
  void Add(const TrusteeInfo& trustee) {
    if (!profile_->editing) Raise(dm_error::kInvalidArgument, L"Call BeginEdit before changing the trustee list.");
    if (auto refusal = TrusteeRefusal(*state_->store, trustee)) Raise(dm_error::kInvalidArgument, *refusal);
    // A trustee is identified by name and kind together. Adding the same user with 8 and then with
    // 12 leaves one entry with 12: rights are replaced, not combined. A user and a group of the
    // same name stay two entries.
    for (auto& existing : *profile_->editing) {
      if (existing.name == trustee.name && existing.is_group == trustee.is_group) {
        existing.rights = trustee.rights;
        return;
      }
    }
    profile_->editing->push_back(trustee);
  }
  std::shared_ptr<ProfileState> profile_;
};

// Keeps only the two numbers and reads the version from the store on each call, so changes made
// through other objects are seen and a version that no longer exists raises.
class VersionImpl : public dm::Version, ObjectBase {
 public:
  VersionImpl(std::shared_ptr<ClientState> state, std::shared_ptr<ErrorState> error, int32_t number,
              int32_t version_number)
      : ObjectBase(std::move(state), std::move(error)), number_(number), version_number_(version_number) {}

  int32_t Lock(int32_t mode) override {
    return Call(L"Version.Lock", {std::to_wstring(mode)}, Reset::Keep, [&] {
      // Called only for its check: it raises when the version is gone, before the lock is written.
      // The mode has no influence on the lock.
      Info();
      state_->store->SetLocked(number_, version_number_, true);
      return int32_t{0};
    });
  }
  int32_t Unlock(int32_t mode) override {
    return Call(L"Version.Unlock", {std::to_wstring(mode)}, Reset::Keep, [&] {
      Info();
      state_->store->SetLocked(number_, version_number_, false);
      return int32_t{0};
    });
  }
  std::wstring FilePath() override {
    return Call(L"Version.FilePath", {}, Reset::Keep, [&] { return Info().file.wstring(); });
  }
  // Unlike Fetch, reports a missing file as a returned code and does not raise; 0 means the
  // version was marked complete. The file must be in place at the version's FilePath before this
  // call.
  int32_t NotifyUploadComplete(const dm::ObjectRef& status) override {
    return Call(L"Version.NotifyUploadComplete", {status.empty() ? L"<empty>" : L"<object>"}, Reset::Keep, [&] {
      std::error_code ec;
      // The error_code form makes an unreachable path count as no file instead of throwing a
      // filesystem error.
      if (!std::filesystem::is_regular_file(Info().file, ec)) return dm_error::kVersionFailed;
      state_->store->SetUploadComplete(number_, version_number_);
      return int32_t{0};
    });
  }
  // Copies nothing: it only confirms that the version's file is in the storage, where the caller
  // opens it by FilePath.
  void Fetch(const dm::ObjectRef& status) override {
    Call(L"Version.Fetch", {status.empty() ? L"<empty>" : L"<object>"}, Reset::Keep, [&] {
      std::error_code ec;
      if (!std::filesystem::is_regular_file(Info().file, ec))
        Raise(dm_error::kVersionFailed, L"The file of version " + std::to_wstring(version_number_) +
                                            L" of document " + std::to_wstring(number_) +
                                            L" is not in the library's storage.");
    });
  }

 private:
  VersionInfo Info() const {
    auto info = state_->store->Version(number_, version_number_);
    if (!info)
      Raise(dm_error::kVersionFailed, L"Version " + std::to_wstring(version_number_) + L" of document " +
                                          std::to_wstring(number_) + L" is gone.");
    return *info;
  }
  int32_t number_;
  int32_t version_number_;
};

class ProfileImpl : public dm::Profile, ObjectBase {
 public:
  // Each profile starts its own ErrorState and passes it to the objects it creates, so errors of
  // one profile do not show on another.
  ProfileImpl(std::shared_ptr<ClientState> state, std::shared_ptr<ProfileState> profile)
      : ObjectBase(std::move(state), std::make_shared<ErrorState>()), profile_(std::move(profile)) {}

  std::wstring DocumentName() override {
    return Call(L"Profile.DocumentName", {}, Reset::Keep, [&] { return Value(L"DOCNAME"); });
  }
  std::wstring ProfileName() override {
    return Call(L"Profile.ProfileName", {}, Reset::Keep, [&] { return profile_->form.name; });
  }
  int32_t DocumentNumber() override {
    return Call(L"Profile.DocumentNumber", {}, Reset::Keep, [&] { return profile_->number; });
  }
  std::shared_ptr<dm::ColumnCollection> Columns() override {
    return Call(L"Profile.Columns", {}, Reset::Keep, [&]() -> std::shared_ptr<dm::ColumnCollection> {
      return std::make_shared<ColumnCollectionImpl>(state_, error_, profile_);
    });
  }
  std::shared_ptr<dm::TrusteeList> Trustees() override {
    return Call(L"Profile.Trustees", {}, Reset::Keep, [&]() -> std::shared_ptr<dm::TrusteeList> {
      if (AnswerNone(L"Profile.Trustees")) return nullptr;
      return std::make_shared<TrusteeListImpl>(state_, error_, profile_);
    });
  }
  std::shared_ptr<dm::ParentProjects> Parents() override {
    return Call(L"Profile.Parents", {}, Reset::Keep, [&]() -> std::shared_ptr<dm::ParentProjects> {
      return std::make_shared<ParentProjectsImpl>(state_, error_, profile_);
    });
  }
  void SelectForEditing(int32_t mode) override {
    Call(L"Profile.SelectForEditing", {std::to_wstring(mode)}, Reset::Keep, [&] {
      // An unsaved profile has number 0 and no row to mark, so the call does nothing then.
      if (profile_->number > 0) state_->store->SetSelectedForEditing(profile_->number, true);
    });
  }
  bool Save(int32_t mode) override {
    return Call(L"Profile.Save", {std::to_wstring(mode)}, Reset::Clear, [&] { return DoSave(); });
  }
  int16_t ShowProfileForm(int16_t mode) override {
    return Call(L"Profile.ShowProfileForm", {std::to_wstring(mode)}, Reset::Keep, [&] {
      ProfileForm form(screen(), profile_->form, profile_->values, profile_->number);
      screen().ShowModal(form);
      if (form.accepted()) {
        // The form's values are taken over only on acceptance, and only for columns that are not
        // read-only. This changes the profile alone; nothing is stored until a save or a new
        // version.
        auto typed = form.values();
        for (const auto& column : profile_->form.columns)
          if (!column.read_only) profile_->values[column.name] = typed[column.name];
      }
      return form.answer();
    });
  }
  int16_t ShowAccessForm(bool modal) override {
    return Call(L"Profile.ShowAccessForm", {ArgText(modal)}, Reset::Keep, [&] {
      DmStore& store = *state_->store;
      // The form starts from the profile's own list, not from an edit left open by BeginEdit. It
      // is given the same check that AddPersonTrustee and AddGroupTrustee use, so one rule decides
      // who may be a trustee.
      AccessForm form(screen(), Value(L"DOCNAME"), profile_->trustees,
                      [&store](const TrusteeInfo& t) { return TrusteeRefusal(store, t); });
      screen().ShowModal(form);
      if (!form.accepted()) return int16_t{0};
      profile_->trustees = form.trustees();
      profile_->trustees_changed = true;
      // For a saved document the list is stored at once and the flag cleared, so the next save
      // does not write it again. On a new profile the flag stays set for DoSave to act on.
      if (profile_->number > 0) {
        store.SetTrustees(profile_->number, profile_->trustees);
        profile_->trustees_changed = false;
      }
      return int16_t{1};
    });
  }
  std::shared_ptr<dm::Version> CurrentVersion() override {
    return Call(L"Profile.CurrentVersion", {}, Reset::Keep, [&]() -> std::shared_ptr<dm::Version> {
      if (AnswerNone(L"Profile.CurrentVersion") || profile_->number == 0) return nullptr;
      const auto versions = state_->store->Versions(profile_->number);
      if (versions.empty()) return nullptr;
      // Versions come in order of creation, so the last one is the current one.
      return std::make_shared<VersionImpl>(state_, error_, profile_->number, versions.back().version_number);
    });
  }
  std::shared_ptr<dm::Version> CreateVersionFromFile(int32_t mode, const std::wstring& path,
                                                     const std::wstring& author_id, const std::wstring& typist_id,
                                                     const std::optional<std::wstring>& first_optional,
                                                     const std::optional<std::wstring>& second_optional) override {
    return Call(L"Profile.CreateVersionFromFile",
                {std::to_wstring(mode), path, author_id, typist_id, ArgText(first_optional), ArgText(second_optional)},
                Reset::Clear, [&]() -> std::shared_ptr<dm::Version> {
                  // The second optional text becomes the version comment, empty when not given.
                  // The first one is not passed on.
                  return DoCreateVersion(mode, path, author_id, typist_id, second_optional.value_or(L""));
                });
  }
  std::shared_ptr<dm::Version> ChooseVersion(int16_t mode, const std::wstring& caption) override {
    return Call(L"Profile.ChooseVersion", {std::to_wstring(mode), caption}, Reset::Clear,
                [&]() -> std::shared_ptr<dm::Version> {
                  const auto versions =
                      profile_->number > 0 ? state_->store->Versions(profile_->number) : std::vector<VersionInfo>{};
                  // An unsaved profile and a document without versions end here alike, with an
                  // error set. A cancelled chooser further down also answers null but sets no
                  // error, which is how a caller tells them apart.
                  if (versions.empty()) {
                    error_->Set(dm_error::kVersionFailed, L"The document has no versions.");
                    return nullptr;
                  }
                  VersionChooserForm form(screen(), caption, Value(L"DOCNAME"), versions);
                  screen().ShowModal(form);
                  if (!form.accepted() || !form.chosen()) return nullptr;
                  return std::make_shared<VersionImpl>(state_, error_, profile_->number, *form.chosen());
                });
  }
  void ReleaseDocument() override {
    Call(L"Profile.ReleaseDocument", {}, Reset::Keep, [&] {
      if (profile_->number > 0) state_->store->SetSelectedForEditing(profile_->number, false);
    });
  }
  int32_t ErrNumber() override {
    return Call(L"Profile.ErrNumber", {}, Reset::Keep, [&] { return error_->number; });
  }
  std::wstring ErrDescription() override {
    return Call(L"Profile.ErrDescription", {}, Reset::Keep, [&] { return error_->description; });
  }

 private:
  // Treats a column without an entry as empty and, being const, never adds one.
  std::wstring Value(const std::wstring& name) const {
    auto it = profile_->values.find(name);
    return it == profile_->values.end() ? L"" : it->second;
  }

  // A missing required value answers false with the error set; a database failure leaves as an
  // exception instead.
  bool DoSave() {
    DmStore& store = *state_->store;
    for (const auto& column : profile_->form.columns) {
      // Text of blanks alone counts as empty. The check stops at the first such column in form
      // order, so only that one is named.
      if (column.required && TrimText(Value(column.name)).empty()) {
        error_->Set(dm_error::kSaveRefused,
                    L"The profile cannot be saved: the column " + column.name + L" requires a value.");
        return false;
      }
    }
    // The DM files a document without author or typist under the user who saves it.
    for (const wchar_t* name : {L"AUTHOR_ID", L"TYPIST_ID"}) {
      // Only entries that exist and are empty are filled: a form without these columns does not
      // gain them, and an author already set stays. This comes before the transaction because both
      // the stored columns and the first version use the result.
      auto it = profile_->values.find(name);
      if (it != profile_->values.end() && it->second.empty()) it->second = profile_->user_id;
    }
    // One commit for the whole save; when any part fails, nothing of it stays.
    const bool is_new = profile_->number == 0;
    // A local copy, so the profile takes its number only after the commit. If the transaction
    // raises, the profile still counts as new and a later save adds the document again.
    int32_t number = profile_->number;
    store.InOneTransaction([&] {
      if (is_new) {
        // Must come first: the parents, trustees and version below all need the number it answers.
        number = store.AddDocument(profile_->library, profile_->form.name, profile_->values);
      } else {
        store.UpdateColumns(number, profile_->values);
      }
      for (int32_t parent : profile_->new_parents) store.AddParent(number, parent);
      if (profile_->trustees_changed) store.SetTrustees(number, profile_->trustees);
      // A new document gets its first version, whose file the caller writes; a folder has none.
      if (is_new && Value(L"APP_ID") != L"FOLDER") {
        // The application supplies the extension of the file name. With "pdf", document 12 gets
        // "12_v1.pdf"; an application id the library does not know gives "12_v1".
        const auto application = store.Application(profile_->library, Value(L"APP_ID"));
        store.AddVersion(number, Value(L"AUTHOR_ID"), Value(L"TYPIST_ID"), L"",
                         application ? application->extension : L"");
      }
    });
    profile_->number = number;
    // Cleared only after the commit. Kept, the next save would file the document under the same
    // parents again; cleared earlier, a failed save would lose them.
    profile_->new_parents.clear();
    profile_->trustees_changed = false;
    return true;
  }

  // Takes the three texts by value because the new-version form may replace them. Refusals set the
  // error and answer null, and all of them are checked before the form is shown, so the user does
  // not fill it in for nothing.
  std::shared_ptr<dm::Version> DoCreateVersion(int32_t mode, const std::wstring& path, std::wstring author_id,
                                               std::wstring typist_id, std::wstring comment) {
    DmStore& store = *state_->store;
    // Modes 1 and 3 take the same path here; mode 4 differs only in asking for author, typist and
    // comment first.
    if (mode != 1 && mode != 3 && mode != 4) {
      error_->Set(dm_error::kInvalidArgument, L"The version mode " + std::to_wstring(mode) + L" is not supported.");
      return nullptr;
    }
    if (profile_->number == 0) {
      error_->Set(dm_error::kVersionFailed, L"The profile has not been saved.");
      return nullptr;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), ec)) {
      error_->Set(dm_error::kVersionFailed, L"The file " + path + L" cannot be read.");
      return nullptr;
    }
    const auto versions = store.Versions(profile_->number);
    // Only the latest version's lock counts: a locked version 1 does not stop version 3 when
    // version 2 is unlocked.
    if (!versions.empty() && versions.back().locked) {
      error_->Set(dm_error::kVersionFailed, L"Version " + versions.back().label + L" of document " +
                                                std::to_wstring(profile_->number) + L" is locked.");
      return nullptr;
    }
    if (mode == 4) {
      NewVersionForm form(screen(), Value(L"DOCNAME"), author_id, typist_id, comment);
      screen().ShowModal(form);
      if (!form.accepted()) return nullptr;  // cancelled: no version, no error
      author_id = form.author_id();
      typist_id = form.typist_id();
      comment = form.comment();
    }
    // The version is made on the profile as it stands: a value set on it since it was fetched
    // (as "ITEM_TYPE" before a new version) is stored with the version.
    // One commit, made once the file is whole in the storage: a failed copy takes the new version
    // row away with it.
    struct CopyFailed {};
    // Declared outside the transaction, like ec, so the result is still at hand after the commit
    // and the reason of a failed copy in the handler.
    int32_t version_number = 0;
    try {
      store.InOneTransaction([&] {
        store.UpdateColumns(profile_->number, profile_->values);
        const VersionInfo version = store.AddVersion(profile_->number, author_id, typist_id, comment, Extension(path));
        ec = store.CopyIntoStorage(std::filesystem::path(path), version.file);
        // Must leave by exception: InOneTransaction undoes its changes only when the function
        // raises. A plain return would commit the column values and a version row without a file.
        if (ec) throw CopyFailed{};
        // Comes after the copy, so a version made here is marked complete only once its file is in
        // the storage.
        store.SetUploadComplete(profile_->number, version.version_number);
        version_number = version.version_number;
      });
    } catch (const CopyFailed&) {
      error_->Set(dm_error::kVersionFailed, L"The file " + path + L" could not be stored: " + FromUtf8(ec.message()));
      return nullptr;
    }
    return std::make_shared<VersionImpl>(state_, error_, profile_->number, version_number);
  }

  std::shared_ptr<ProfileState> profile_;
};

}  // namespace

// Builds the state of a profile that is not yet in the store; nothing is written until its first
// save.
std::shared_ptr<dm::Profile> MakeNewProfile(std::shared_ptr<ClientState> state, const std::wstring& library,
                                            FormInfo form, const std::wstring& user_id,
                                            const std::map<std::wstring, std::wstring>& preset) {
  auto profile = std::make_shared<ProfileState>();
  profile->library = library;
  profile->form = std::move(form);
  profile->user_id = user_id;
  // Gives each form column an empty entry, which lets DoSave find AUTHOR_ID and TYPIST_ID and put
  // the saving user there.
  for (const auto& column : profile->form.columns) profile->values[column.name] = L"";
  // Runs after the blanks so the presets win. A preset name that is not on the form is kept and
  // saved too, though the column collection does not list it.
  for (const auto& [name, value] : preset) profile->values[name] = value;
  return std::make_shared<ProfileImpl>(std::move(state), std::move(profile));
}

std::shared_ptr<dm::Profile> MakeDocumentProfile(std::shared_ptr<ClientState> state, const DocumentInfo& document,
                                                 const std::wstring& user_id) {
  auto profile = std::make_shared<ProfileState>();
  profile->library = document.library;
  // When the library no longer has the form, the profile has no columns to list, but its stored
  // values and form name are kept and a save still writes them.
  if (auto form = state->store->Form(document.library, document.form_name)) profile->form = std::move(*form);
  // Set after the move above, which replaces the whole form, so the name is right whether or not
  // the form was found.
  profile->form.name = document.form_name;
  profile->values = document.columns;
  profile->number = document.number;
  profile->user_id = user_id;
  // Loads the stored list so that an edit starts from the present trustees: SetTrustees replaces
  // the whole list, and starting empty would drop them. The state must be used here, before it is
  // moved into the profile below.
  profile->trustees = state->store->Trustees(document.number);
  return std::make_shared<ProfileImpl>(std::move(state), std::move(profile));
}

// Rows given with the form come first. Without them, author and typist columns list the store's
// users and APP_ID the library's applications; another column gets an empty list.
std::vector<LookupRowSpec> LookupRows(DmStore& store, const std::wstring& library, const ColumnSpec& column) {
  if (!column.lookup.empty()) return column.lookup;
  std::vector<LookupRowSpec> rows;
  if (column.name == L"AUTHOR_ID" || column.name == L"TYPIST_ID") {
    // The user id is stored under the asking column's own name, so a row for TYPIST_ID answers
    // ColumnValue("TYPIST_ID") and not "AUTHOR_ID".
    for (const auto& user : store.Users()) rows.push_back({{column.name, user.user_id}, {L"FULL_NAME", user.full_name}});
  } else if (column.name == L"APP_ID") {
    for (const auto& application : store.Applications(library))
      rows.push_back({{L"APP_ID", application.app_id}, {L"EXTENSION", application.extension}});
  }
  return rows;
}

}  // namespace plexudo::reference::detail
