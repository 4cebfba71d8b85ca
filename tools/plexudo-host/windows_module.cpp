/*
 * Drives the Windows DLL in a host process under Wine and presents it to the runner as an ordinary
 * module. Calls on the proxies become messages on a pair of pipes; the Windows side sends its own
 * requests back for the DM client, log, settings, clock, screen and dialogs, and these are
 * answered from the installed platform. Objects cross as numbers, kept in maps on this side until
 * they are released or the shared state is reset. A session prepares the display, the Wine prefix
 * and the Wine server first, since the host process inherits all three through the environment.
 */
#include "windows_module.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <type_traits>
#include <stdexcept>
#include <variant>
#include <vector>

#include "../../windows/reference/bridge_records.h"
#include "dm/dm_client.h"
#include "foundation/handled_error.h"
#include "platform/form_model.h"
#include "dialogs/choose_from_list_form.h"
#include "dialogs/login_form.h"
#include "dialogs/select_location_form.h"
#include "scenario.h"
#include "step_table.h"
#include "platform_faults.h"
#include "reference/platform/reference_screen.h"

namespace plexudo::host {
namespace {

using bridge::RemoteError;
using bridge::Value;
using bridge::Values;

using bridge::FieldsOf;
using bridge::FieldsValue;
using bridge::ParametersOf;
using bridge::ParametersValue;
using bridge::TextsOf;
using bridge::TextsValue;
using bridge::TextValue;
using bridge::U16;
using bridge::Wide;

// A path the DLL made from a Linux path (a path of drive Z: under Wine) carries the separator it
// joins with, \; shown with the Linux one, as the scenarios write it. Only a path that starts
// with / after a blank, a quote, "=" or the start of the text is rewritten, up to the next
// blank or quote.
void LinuxPaths(std::u16string& text) {
  bool in_path = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u' ' || c == u'"' || c == u'\'' || c == u'\t' || c == u'\n') {
      in_path = false;
      continue;
    }
    // A / in the middle of a word starts no path: in a/b\c the character before / is a, so the
    // backslash stays.
    if (c == u'/' && (i == 0 || text[i - 1] == u' ' || text[i - 1] == u'"' || text[i - 1] == u'\'' ||
                      text[i - 1] == u'=' || text[i - 1] == u'\t'))
      in_path = true;
    if (in_path && c == u'\\') text[i] = u'/';
  }
}
// Arrays are walked recursively, so texts inside parameter and field records are rewritten too, at
// whatever depth they sit. Numbers, flags and object ids are left alone.
void LinuxPaths(Values& values) {
  for (auto& v : values) {
    if (v.kind == Value::Kind::Text) LinuxPaths(v.s);
    if (v.kind == Value::Kind::Array) LinuxPaths(v.items);
  }
}

// Turns an exception of the core or the reference objects into one the channel can carry. A
// HandledError keeps its number and description, which scenarios may compare; anything else
// becomes error 5 with the text of what().
[[noreturn]] void RaiseRemote(const std::exception& error) {
  if (const auto* handled = dynamic_cast<const HandledError*>(&error))
    throw RemoteError(handled->number(), U16(handled->description()));
  const std::string what = error.what();
  throw RemoteError(5, U16(std::wstring(what.begin(), what.end())));
}

// ---------- the reference DM's objects, answering by dispatch name ----------

// A collection object the DM client's model has and the C++ interface folds into its owner.
struct LibraryCollection { std::shared_ptr<dm::Application> application; };
// Holds the owning library rather than a list, so the count and the items are read afresh at each
// call, and the library lives as long as this collection is registered.
struct FormCollection { std::shared_ptr<dm::Library> library; };
struct SelectionCollection { std::shared_ptr<dm::QuickRetrieve> quick_retrieve; };

using DmObject = std::variant<std::shared_ptr<dm::Application>, std::shared_ptr<dm::Session>,
                              std::shared_ptr<dm::QuickRetrieve>, std::shared_ptr<dm::SqlQuery>, LibraryCollection,
                              FormCollection, SelectionCollection, std::shared_ptr<dm::Library>,
                              std::shared_ptr<dm::FormDescription>, std::shared_ptr<dm::Profile>,
                              std::shared_ptr<dm::ColumnCollection>, std::shared_ptr<dm::Column>,
                              std::shared_ptr<dm::LookupRow>, std::shared_ptr<dm::Project>,
                              std::shared_ptr<dm::ParentProjects>, std::shared_ptr<dm::TrusteeList>,
                              std::shared_ptr<dm::TrusteeItem>, std::shared_ptr<dm::Version>>;

// Error 438 is what a late-bound call gets for a name the object lacks. Each Call overload that
// checks names ends here, so a member the DLL uses but the table does not know shows up as an
// error and not as an empty answer.
[[noreturn]] void NoMember() {
  throw RemoteError(438, u"Object doesn't support this property or method");
}

// Dispatch names are compared without regard to case, as COM does: login matches LogIn. The length
// is compared first, so a name that only begins like another does not match.
bool Is(const std::wstring& a, const wchar_t* b) {
  if (a.size() != std::wcslen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

// Keeps the DM objects the DLL holds and calls them by id and member name. Invoke finds the
// object, std::visit picks the Call overload for its type, and that overload reads its arguments
// through Arg, Text, Number and Truth. Objects a call returns are registered in turn, so the DLL
// gets a new id to use in later calls.
class DmDispatcher {
 public:
  // The counter is not set back, so an id from before a reset finds nothing afterwards and cannot
  // hit a newer object.
  void Clear() { objects_.clear(); }
  // Each registration gets a new id, even for an object already in the map, so releasing one id
  // does not take the object away from another. Ids start at 1, which leaves 0 free to mean no
  // object.
  int64_t Add(DmObject object) {
    const int64_t id = next_++;
    objects_.emplace(id, std::move(object));
    return id;
  }
  // Releasing an unknown id does nothing. That matters after Clear, when the DLL may still let go
  // of ids it was given before.
  void Release(int64_t id) { objects_.erase(id); }

  Value Invoke(int64_t id, const std::wstring& name, const Values& a) {
    const auto found = objects_.find(id);
    // Error 91 is what a call through an unset object variable raises; an id that is 0, released
    // or cleared ends here.
    if (found == objects_.end()) throw RemoteError(91, u"Object variable or With block variable not set");
    // The arguments are borrowed, not copied: the pointer refers to the caller's vector and is
    // meaningful only while this call runs.
    args_ = &a;
    DmObject object = found->second;  // held for the call: the call may release it
    return std::visit([&](auto& o) { return Call(o, name); }, object);
  }

 private:
  // Arguments as the DM client reads them.
  std::wstring Text(size_t i) const {
    // A number or flag is accepted where text is expected and converted as Visual Basic does: 12
    // becomes "12", true becomes "True".
    const Value& v = Arg(i);
    if (v.kind == Value::Kind::Int) return std::to_wstring(v.i);
    if (v.kind == Value::Kind::Bool) return v.b ? L"True" : L"False";
    return Wide(v.s);
  }
  int64_t Number(size_t i) const {
    const Value& v = Arg(i);
    // A true flag read as a number is -1, the Visual Basic value, not 1. Truth accepts every
    // number but 0, so a flag survives the trip through either reading.
    if (v.kind == Value::Kind::Bool) return v.b ? -1 : 0;
    if (v.kind == Value::Kind::Text) {
      // Text that does not start with a number, or one too large for 64 bits, makes stoll throw;
      // the DLL then sees error 13 rather than a C++ exception type.
      try {
        return std::stoll(std::string(v.s.begin(), v.s.end()));
      } catch (...) {
        throw RemoteError(13, u"Type mismatch");
      }
    }
    return v.i;
  }
  bool Truth(size_t i) const {
    const Value& v = Arg(i);
    return v.kind == Value::Kind::Bool ? v.b : Number(i) != 0;
  }
  const Value& Arg(size_t i) const {
    // A missing argument raises error 449 instead of reading past the end. Calls with optional
    // arguments must therefore ask Count first, as CreateVersionFromFile does.
    if (i >= args_->size()) throw RemoteError(449, u"Argument not optional");
    return (*args_)[i];
  }
  size_t Count() const { return args_->size(); }

  template <typename T>
  Value Object(std::shared_ptr<T> object) {
    // A null pointer is answered as object id 0 and not registered; any other pointer is
    // registered under a new id that the DLL has to release.
    return object ? Value::Object(Add(std::move(object))) : Value::Object(0);
  }
  template <typename T>
  Value ObjectOf(T holder) {
    // For the collection holders, which are plain structs and not pointers, so there is no null
    // case to answer.
    return Value::Object(Add(std::move(holder)));
  }
  // Keeps the kind of a database value, so that a null stays a null and is not taken for an empty
  // text or 0. A kind not tested here becomes an empty value.
  static Value Variant(const dm::Variant& v) {
    if (v.is_null()) return Value::MakeNull();
    if (v.is_bool()) return Value::Bool(v.AsBool());
    if (v.is_integer()) return Value::Int(v.AsInteger());
    if (v.is_text()) return TextValue(v.AsText());
    return Value();
  }

  Value Call(std::shared_ptr<dm::Application>& o, const std::wstring& n) {
    // Calls without a result use the comma operator: the member runs first, then an empty Value is
    // the answer. LogIn reports failure through ErrNumber and ErrDescription, which the DLL can
    // ask for afterwards.
    if (Is(n, L"LogIn")) return o->LogIn(Text(0), Text(1), Text(2)), Value();
    if (Is(n, L"ErrNumber")) return Value::Int(o->ErrNumber());
    if (Is(n, L"ErrDescription")) return TextValue(o->ErrDescription());
    if (Is(n, L"Libraries")) return ObjectOf(LibraryCollection{o});
    if (Is(n, L"CurrentLibrary")) return Object(o->CurrentLibrary());
    if (Is(n, L"PrimaryLibrary")) return Object(o->PrimaryLibrary());
    NoMember();
  }
  Value Call(std::shared_ptr<dm::Session>& o, const std::wstring& n) {
    if (Is(n, L"StartSession")) return o->StartSession(), Value();
    NoMember();
  }
  Value Call(std::shared_ptr<dm::QuickRetrieve>& o, const std::wstring& n) {
    if (Is(n, L"Show")) return Value::Int(o->Show(static_cast<int16_t>(Number(0))));
    if (Is(n, L"Selection")) return ObjectOf(SelectionCollection{o});
    if (Is(n, L"ErrDescription")) return TextValue(o->ErrDescription());
    NoMember();
  }
  Value Call(std::shared_ptr<dm::SqlQuery>& o, const std::wstring& n) {
    if (Is(n, L"SetLibrary")) return o->SetLibrary(Text(0)), Value();
    if (Is(n, L"SetSecurityToken")) return o->SetSecurityToken(Text(0)), Value();
    if (Is(n, L"Execute")) return Value::Int(o->Execute(Text(0)));
    if (Is(n, L"RowCount")) return Value::Int(o->RowCount());
    if (Is(n, L"ColumnValue")) return Variant(o->ColumnValue(static_cast<int32_t>(Number(0))));
    if (Is(n, L"ReleaseResults")) return o->ReleaseResults(), Value();
    NoMember();
  }
  Value Call(LibraryCollection& o, const std::wstring& n) {
    if (Is(n, L"Count")) return Value::Int(o.application->LibraryCount());
    if (Is(n, L"Item")) return Object(o.application->LibraryItem(static_cast<int32_t>(Number(0))));
    NoMember();
  }
  Value Call(FormCollection& o, const std::wstring& n) {
    if (Is(n, L"Count")) return Value::Int(o.library->FormCount());
    if (Is(n, L"Item")) return Object(o.library->Form(static_cast<int32_t>(Number(0))));
    NoMember();
  }
  Value Call(SelectionCollection& o, const std::wstring& n) {
    if (Is(n, L"Count")) return Value::Int(o.quick_retrieve->SelectionCount());
    if (Is(n, L"Item")) return Object(o.quick_retrieve->SelectionItem(static_cast<int32_t>(Number(0))));
    NoMember();
  }
  Value Call(std::shared_ptr<dm::Library>& o, const std::wstring& n) {
    if (Is(n, L"Name")) return TextValue(o->Name());
    if (Is(n, L"Forms")) return ObjectOf(FormCollection{o});
    if (Is(n, L"CreateProfile")) return Object(o->NewProfileByFormName(Text(0)));
    if (Is(n, L"CreateProfileByApplication"))
      return Object(o->NewProfileByApplicationId(static_cast<int32_t>(Number(0)), Text(1)));
    if (Is(n, L"GetDocumentProfile")) return Object(o->GetDocumentProfile(static_cast<int32_t>(Number(0))));
    if (Is(n, L"GetProject")) return Object(o->GetProject(static_cast<int32_t>(Number(0))));
    NoMember();
  }
  Value Call(std::shared_ptr<dm::FormDescription>& o, const std::wstring& n) {
    if (Is(n, L"Name")) return TextValue(o->Name());
    if (Is(n, L"FormType")) return Value::Int(o->FormTypeCode());
    NoMember();
  }
  Value Call(std::shared_ptr<dm::Profile>& o, const std::wstring& n) {
    if (Is(n, L"DocumentName")) return TextValue(o->DocumentName());
    if (Is(n, L"ProfileName")) return TextValue(o->ProfileName());
    if (Is(n, L"DocumentNumber")) return Value::Int(o->DocumentNumber());
    if (Is(n, L"Columns")) return Object(o->Columns());
    if (Is(n, L"Trustees")) return Object(o->Trustees());
    if (Is(n, L"Parents")) return Object(o->Parents());
    if (Is(n, L"SelectForEditing")) return o->SelectForEditing(static_cast<int32_t>(Number(0))), Value();
    if (Is(n, L"Save")) return Value::Bool(o->Save(static_cast<int32_t>(Number(0))));
    if (Is(n, L"ShowProfileForm")) return Value::Int(o->ShowProfileForm(static_cast<int16_t>(Number(0))));
    if (Is(n, L"ShowAccessForm")) return Value::Int(o->ShowAccessForm(Truth(0)));
    if (Is(n, L"CurrentVersion")) return Object(o->CurrentVersion());
    if (Is(n, L"CreateVersionFromFile")) {
      // The last two arguments are optional. With five arguments only the first of them is set and
      // the second stays nullopt, which the DM client can tell apart from an empty text.
      std::optional<std::wstring> first, second;
      if (Count() > 4) first = Text(4);
      if (Count() > 5) second = Text(5);
      return Object(o->CreateVersionFromFile(static_cast<int32_t>(Number(0)), Text(1), Text(2), Text(3), first, second));
    }
    if (Is(n, L"ChooseVersion")) return Object(o->ChooseVersion(static_cast<int16_t>(Number(0)), Text(1)));
    if (Is(n, L"ReleaseDocument")) return o->ReleaseDocument(), Value();
    if (Is(n, L"ErrNumber")) return Value::Int(o->ErrNumber());
    if (Is(n, L"ErrDescription")) return TextValue(o->ErrDescription());
    NoMember();
  }
  Value Call(std::shared_ptr<dm::ColumnCollection>& o, const std::wstring& n) {
    if (Is(n, L"Count")) return Value::Int(o->Count());
    // The kind of the argument decides the lookup: Item("5") looks for a column named 5, while
    // Item(5) takes a position.
    if (Is(n, L"Item"))
      return Arg(0).kind == Value::Kind::Text ? Object(o->ItemByName(Text(0)))
                                              : Object(o->ItemByIndex(static_cast<int32_t>(Number(0))));
    if (Is(n, L"ApplyFormDefaults")) return o->ApplyFormDefaults(), Value();
    NoMember();
  }
  Value Call(std::shared_ptr<dm::Column>& o, const std::wstring& n) {
    if (Is(n, L"Name")) return TextValue(o->Name());
    if (Is(n, L"Type")) return Value::Int(o->TypeCode());
    if (Is(n, L"Value")) return TextValue(o->Value());
    if (Is(n, L"SetValue")) return o->SetValue(Text(0)), Value();
    if (Is(n, L"ReadOnly")) return Value::Bool(o->ReadOnly());
    if (Is(n, L"ShowLookup"))
      return Object(o->ShowLookup(static_cast<int16_t>(Number(0)), static_cast<int16_t>(Number(1))));
    NoMember();
  }
  Value Call(std::shared_ptr<dm::LookupRow>& o, const std::wstring& n) {
    if (Is(n, L"ColumnValue")) return Variant(o->ColumnValue(Text(0)));
    NoMember();
  }
  Value Call(std::shared_ptr<dm::Project>& o, const std::wstring& n) {
    if (Is(n, L"Name")) return TextValue(o->Name());
    NoMember();
  }
  Value Call(std::shared_ptr<dm::ParentProjects>& o, const std::wstring& n) {
    if (Is(n, L"Add")) {
      // The argument is an id that the DLL got from this dispatcher, so it has to be turned back
      // into the project it stands for. An id that is unknown, or that belongs to another type of
      // object, leaves the pointer null, and AddParent is called with that.
      std::shared_ptr<dm::Project> project;
      const auto found = objects_.find(Arg(0).i);
      if (Arg(0).kind == Value::Kind::Object && found != objects_.end())
        if (auto* held = std::get_if<std::shared_ptr<dm::Project>>(&found->second)) project = *held;
      return o->AddParent(project), Value();
    }
    NoMember();
  }
  Value Call(std::shared_ptr<dm::TrusteeList>& o, const std::wstring& n) {
    if (Is(n, L"BeginEdit")) return o->BeginEdit(), Value();
    if (Is(n, L"AddPerson")) return o->AddPersonTrustee(Text(0), static_cast<int32_t>(Number(1))), Value();
    if (Is(n, L"AddGroup")) return o->AddGroupTrustee(Text(0), static_cast<int32_t>(Number(1))), Value();
    if (Is(n, L"EndEdit")) return o->EndEdit(Truth(0)), Value();
    if (Is(n, L"Count")) return Value::Int(o->Count());
    if (Is(n, L"Item")) return Object(o->Item(static_cast<int32_t>(Number(0))));
    NoMember();
  }
  // The name goes straight to the object's own property lookup, so unlike the other overloads this
  // one has no list of names and does not raise 438 itself.
  Value Call(std::shared_ptr<dm::TrusteeItem>& o, const std::wstring& n) { return Variant(o->Property(n)); }
  Value Call(std::shared_ptr<dm::Version>& o, const std::wstring& n) {
    if (Is(n, L"Lock")) return Value::Int(o->Lock(static_cast<int32_t>(Number(0))));
    if (Is(n, L"Unlock")) return Value::Int(o->Unlock(static_cast<int32_t>(Number(0))));
    if (Is(n, L"FilePath")) return TextValue(o->FilePath());
    // The object argument the DLL passes is not read; an empty reference stands in its place. The
    // same holds for FetchFile below.
    if (Is(n, L"NotifyUploadComplete")) return Value::Int(o->NotifyUploadComplete(dm::ObjectRef{}));
    if (Is(n, L"FetchFile")) return o->Fetch(dm::ObjectRef{}), Value();
    NoMember();
  }

  std::map<int64_t, DmObject> objects_;
  int64_t next_ = 1;
  const Values* args_ = nullptr;
};

// ---------- the plug-in's dialogs, mirrored ----------

class WindowsModule;

// The form the DLL shows, as a model: its controls' names, kinds and fonts come from the same
// dialog class of the core (the window knows its controls only by their place in the model),
// their state from the real window. Every event the operator produces on it is sent to the
// window, and the model takes the window's state again.
class MirrorForm final : public FormModel {
 public:
  // Control order must be the same as in the pattern, because the window's snapshots and the
  // events sent back name controls by index only. A second, untouched copy of the controls and of
  // the form's size is kept as the reference that Twips compares pixel measures with.
  MirrorForm(const FormModel& pattern, bridge::Channel& channel)
      : FormModel(pattern.form_name()), channel_(channel) {
    default_button = pattern.default_button;
    cancel_button = pattern.cancel_button;
    border = pattern.border;
    min_button = pattern.min_button;
    max_button = pattern.max_button;
    show_in_taskbar = pattern.show_in_taskbar;
    start_position = pattern.start_position;
    for (const auto& control : pattern.controls()) AddControl(control);
    model_ = pattern.controls();
    model_width_ = pattern.width;
    model_height_ = pattern.height;
  }
  // Takes over a snapshot of the real window. Its slots are: 0 whether the form is loaded, 1
  // caption, 2 and 3 size in pixels, 4 and 5 pixels per inch across and down, 6 the index of the
  // focused control, 7 the list of controls. An empty snapshot, or one whose first slot is false,
  // means the window is gone and unloads the model.
  void Take(const Value& snapshot) {
    if (snapshot.items.empty() || !snapshot.items[0].b) {
      Unload();
      return;
    }
    const auto& s = snapshot.items;
    caption = Wide(s.at(1).s);
    // An inch has 1440 twips, so 96 pixels per inch give 15 twips a pixel and 120 give 12. A
    // resolution of 0 counts as 96, which avoids a division by zero.
    const double twips_x = 1440.0 / static_cast<double>(s.at(4).i ? s.at(4).i : 96);
    const double twips_y = 1440.0 / static_cast<double>(s.at(5).i ? s.at(5).i : 96);
    width = Twips(s.at(2).i, twips_x, model_width_);
    height = Twips(s.at(3).i, twips_y, model_height_);
    const int64_t focus_index = s.at(6).i;
    auto& all = controls();
    // An index of -1, or one past the controls, leaves the focus where it was.
    if (focus_index >= 0 && static_cast<size_t>(focus_index) < all.size())
      focus = all[static_cast<size_t>(focus_index)].name;
    // Positions are collected for all controls before any is converted, because a control may come
    // before its container in the list and needs the container's position.
    std::vector<std::pair<int, int>> placed(all.size(), {0, 0});  // the form's coordinates, pixels
    for (const auto& c : s.at(7).items) {
      const auto index = static_cast<size_t>(c.items.at(0).i);
      if (index >= all.size()) continue;
      Control& control = all[index];
      const auto& f = c.items;
      // A label for which the window reports no text keeps the text it already has in the model.
      // Other controls do take an empty text, so a text box the operator cleared really becomes
      // empty.
      if (control.kind != ControlKind::Label || !f.at(2).s.empty() || control.text.empty()) control.text = Wide(f.at(2).s);
      control.enabled = f.at(3).b;
      control.visible = f.at(4).b;
      placed[index] = {static_cast<int>(f.at(5).i), static_cast<int>(f.at(6).i)};
      control.width = Twips(f.at(7).i, twips_x, model_[index].width);
      control.height = Twips(f.at(8).i, twips_y, model_[index].height);
      if (control.kind == ControlKind::ListBox || control.kind == ControlKind::ComboBox) {
        control.entries = TextsOf(f.at(9));
        control.selected_index = static_cast<int>(f.at(10).i);
      }
    }
    // Places inside the control's container, as the model gives them.
    for (size_t i = 0; i < all.size(); ++i) {
      // Both positions are measured from the form, so subtracting the direct container's place is
      // enough even when containers are nested. A control at 50 in a frame at 30 gets 20 pixels,
      // which Twips then converts.
      int x = placed[i].first, y = placed[i].second;
      if (!all[i].container.empty())
        for (size_t k = 0; k < all.size(); ++k)
          if (all[k].name == all[i].container) {
            x -= placed[k].first;
            y -= placed[k].second;
          }
      all[i].left = Twips(x, twips_x, model_[i].left);
      all[i].top = Twips(y, twips_y, model_[i].top);
    }
  }

 protected:
  // The first argument tells the window which event happened: 1 a changed text, 2 a click, 3 a
  // list selection, 4 the close box. The numbers are part of the protocol with the Windows host,
  // so both ends have to change together.
  void OnClick(const std::wstring& name) override { Send(2, name); }
  void OnTextChanged(const std::wstring& name) override { Send(1, name, control(name).text); }
  void OnListClick(const std::wstring& name) override { Send(3, name, L"", control(name).selected_index); }
  void OnCloseBox() override { Send(4, L""); }

 private:
  // A measure of the window in twips. The screen places and sizes each window to the pixel
  // nearest the model's twips, and the system may round a control's own size (a combo box's
  // height follows its font) by one pixel more: within one pixel, the window shows the model's
  // measure (docs/windows.md).
  static int Twips(int64_t pixels, double twips_per_pixel, int model) {
    // With 15 twips a pixel, a model width of 1215 is 81 pixels. A window measure of 82 is within
    // one pixel and gives back 1215; 83 is not, and gives 83 * 15 = 1245. Without this tolerance,
    // rounding alone would make the transcript differ from that of the core's own form.
    const double model_pixels = static_cast<double>(model) / twips_per_pixel;
    if (std::abs(static_cast<double>(pixels) - model_pixels) <= 1.0) return model;
    return static_cast<int>(static_cast<double>(pixels) * twips_per_pixel + 0.5);
  }
  std::vector<Control> model_;
  int model_width_ = 0, model_height_ = 0;

  // Sends one event and waits until the DLL has handled it. The answer is a fresh snapshot, so an
  // event that closes the window unloads this model before Send returns. The close box has no
  // control name, so its index goes out as -1.
  void Send(int kind, const std::wstring& name, const std::wstring& text = L"", int index = -1) {
    int64_t at = -1;
    for (size_t i = 0; i < controls().size(); ++i)
      if (controls()[i].name == name) at = static_cast<int64_t>(i);
    const Values answer =
        channel_.Call("act", {Value::Int(kind), Value::Int(at), TextValue(text), Value::Int(index)});
    if (!answer.empty()) Take(answer[0]);
  }
  bridge::Channel& channel_;
};

// The dialog class of the core that the window shows: the one with as many controls.
std::unique_ptr<FormModel> PatternFor(size_t control_count) {
  // Fresh instances of the dialogs are built just to be measured. The match rests on the number of
  // controls alone and the first match wins, so these dialogs must differ in that number; a dialog
  // added to the DLL has to be added here too, or ShowForm refuses it with error 5.
  std::vector<std::unique_ptr<FormModel>> patterns;
  patterns.push_back(std::make_unique<Login_Form>());
  patterns.push_back(std::make_unique<SelectLocation_Form>());
  patterns.push_back(std::make_unique<ChooseFromList_Form>());
  for (auto& pattern : patterns)
    if (pattern->controls().size() == control_count) return std::move(pattern);
  return nullptr;
}

// ---------- the host interfaces, forwarded ----------

class Bridge {
 public:
  virtual ~Bridge() = default;
  virtual Values CallMember(int64_t id, const char* member, Values arguments) = 0;
  virtual void ReleaseObject(int64_t id) = 0;
  virtual int64_t HostObject(std::shared_ptr<void> object, int kind) = 0;
  virtual std::shared_ptr<void> Handler(int64_t id, const std::string& kind) = 0;
  virtual uint64_t generation() const = 0;
};

// Common part of the proxies: an object id and the way to call a member on it. The answer to a
// call holds the result in slot 0 and then the arguments in their order, as the DLL left them.
// Proxies refer to the bridge without owning it, so the module must outlive them.
class Proxy {
 public:
  Proxy(Bridge& bridge, int64_t id) : bridge_(bridge), id_(id) {}

 protected:
  Values Call(const char* member, Values arguments = {}) { return bridge_.CallMember(id_, member, std::move(arguments)); }
  Bridge& bridge_;
  int64_t id_;
};

// The interface has to stay the first base in this and the other handler proxies. Handler keeps
// them as pointers to void and ConnectionProxy casts those straight to the interface, which works
// because the first base shares the address of the whole object.
class OutputProxy final : public IOutput, Proxy {
 public:
  using Proxy::Proxy;
  std::vector<PluginParameter> IOutput_OutputParameters() override {
    return ParametersOf(Call("IOutput_OutputParameters").at(0));
  }
  int32_t IOutput_EditCustomParameter(const std::wstring& id, std::vector<PluginParameter>& p,
                                      std::wstring& value) override {
    // The arguments are slots 1 to 3 of the answer: id 1, parameters 2, value 3. Slot 1 is not
    // read back, as the id is passed as const. If the call raises, neither p nor value has been
    // touched.
    auto r = Call("IOutput_EditCustomParameter", {TextValue(id), ParametersValue(p), TextValue(value)});
    p = ParametersOf(r.at(2));
    value = Wide(r.at(3).s);
    return static_cast<int32_t>(r.at(0).i);
  }
  int32_t IOutput_OutputDocument(const std::wstring& path, std::vector<PluginParameter>& p,
                                 const std::wstring& previous) override {
    auto r = Call("IOutput_OutputDocument", {TextValue(path), ParametersValue(p), TextValue(previous)});
    p = ParametersOf(r.at(2));
    return static_cast<int32_t>(r.at(0).i);
  }
};

class ImportProxy final : public IImport, Proxy {
 public:
  using Proxy::Proxy;
  std::vector<PluginParameter> IImport_ImportParameters() override {
    return ParametersOf(Call("IImport_ImportParameters").at(0));
  }
  int32_t IImport_EditCustomParameter(const std::wstring& id, std::vector<PluginParameter>& p,
                                      std::wstring& value) override {
    auto r = Call("IImport_EditCustomParameter", {TextValue(id), ParametersValue(p), TextValue(value)});
    p = ParametersOf(r.at(2));
    value = Wide(r.at(3).s);
    return static_cast<int32_t>(r.at(0).i);
  }
  int32_t IImport_ImportDocument(const std::wstring& folder, std::vector<PluginParameter>& p,
                                 std::wstring& returned) override {
    auto r = Call("IImport_ImportDocument", {TextValue(folder), ParametersValue(p), TextValue(returned)});
    p = ParametersOf(r.at(2));
    returned = Wide(r.at(3).s);
    return static_cast<int32_t>(r.at(0).i);
  }
};

class QuorfProxy final : public IQuorf, Proxy {
 public:
  using Proxy::Proxy;
  std::vector<PluginParameter> IQuorf_FieldBrowseParameters() override {
    return ParametersOf(Call("IQuorf_FieldBrowseParameters").at(0));
  }
  int32_t IQuorf_FieldUsesOwnDialog(std::vector<PluginParameter>& p) override {
    auto r = Call("IQuorf_FieldUsesOwnDialog", {ParametersValue(p)});
    p = ParametersOf(r.at(1));
    return static_cast<int32_t>(r.at(0).i);
  }
  int32_t IQuorf_FieldReturnsHiddenData(std::vector<PluginParameter>& p) override {
    auto r = Call("IQuorf_FieldReturnsHiddenData", {ParametersValue(p)});
    p = ParametersOf(r.at(1));
    return static_cast<int32_t>(r.at(0).i);
  }
  int32_t IQuorf_BrowseField(std::vector<PluginParameter>& p, std::vector<std::wstring>& values,
                             std::vector<std::wstring>& hidden) override {
    // Both lists travel in both directions, so what the caller had in them reaches the DLL and is
    // then replaced by what the DLL leaves there.
    auto r = Call("IQuorf_BrowseField", {ParametersValue(p), TextsValue(values), TextsValue(hidden)});
    p = ParametersOf(r.at(1));
    values = TextsOf(r.at(2));
    hidden = TextsOf(r.at(3));
    return static_cast<int32_t>(r.at(0).i);
  }
  int32_t IQuorf_EditCustomParameter(const std::wstring& id, std::vector<PluginParameter>& p,
                                     std::wstring& value) override {
    auto r = Call("IQuorf_EditCustomParameter", {TextValue(id), ParametersValue(p), TextValue(value)});
    p = ParametersOf(r.at(2));
    value = Wide(r.at(3).s);
    return static_cast<int32_t>(r.at(0).i);
  }
};

class UploadProxy final : public IUpload, Proxy {
 public:
  using Proxy::Proxy;
  bool IUpload_AllowArbitraryFieldNameEntry(std::vector<PluginParameter>& p) override {
    auto r = Call("IUpload_AllowArbitraryFieldNameEntry", {ParametersValue(p)});
    p = ParametersOf(r.at(1));
    return r.at(0).b;
  }
  int32_t IUpload_GetBuiltinUploadFields(std::vector<UploadField>& f) override {
    auto r = Call("IUpload_GetBuiltinUploadFields", {FieldsValue(f)});
    f = FieldsOf(r.at(1));
    return static_cast<int32_t>(r.at(0).i);
  }
  int32_t IUpload_GetUploadFieldTypes(std::vector<std::wstring>& t) override {
    auto r = Call("IUpload_GetUploadFieldTypes", {TextsValue(t)});
    t = TextsOf(r.at(1));
    return static_cast<int32_t>(r.at(0).i);
  }
  std::vector<PluginParameter> IUpload_UploadParameters() override {
    return ParametersOf(Call("IUpload_UploadParameters").at(0));
  }
  int32_t IUpload_EditCustomParameter(const std::wstring& id, std::vector<PluginParameter>& p,
                                      std::wstring& value) override {
    auto r = Call("IUpload_EditCustomParameter", {TextValue(id), ParametersValue(p), TextValue(value)});
    p = ParametersOf(r.at(2));
    value = Wide(r.at(3).s);
    return static_cast<int32_t>(r.at(0).i);
  }
  int32_t IUpload_GetCustomUploadFields(std::vector<UploadField>& f, std::vector<PluginParameter>& p,
                                        std::vector<UploadField>& c) override {
    // The three lists keep their places in the answer: fields in slot 1, parameters in 2, custom
    // fields in 3. Swapping two on one side only would mix up the two field lists, which have the
    // same type.
    auto r = Call("IUpload_GetCustomUploadFields", {FieldsValue(f), ParametersValue(p), FieldsValue(c)});
    f = FieldsOf(r.at(1));
    p = ParametersOf(r.at(2));
    c = FieldsOf(r.at(3));
    return static_cast<int32_t>(r.at(0).i);
  }
  int32_t IUpload_BrowseStaticFieldValue(const std::wstring& name, std::wstring& value, std::vector<PluginParameter>& p,
                                         std::vector<UploadField>& f) override {
    auto r = Call("IUpload_BrowseStaticFieldValue", {TextValue(name), TextValue(value), ParametersValue(p), FieldsValue(f)});
    value = Wide(r.at(2).s);
    p = ParametersOf(r.at(3));
    f = FieldsOf(r.at(4));
    return static_cast<int32_t>(r.at(0).i);
  }
  bool IUpload_UploadDocument(const std::wstring& path, const std::wstring& index, std::vector<UploadField>& f,
                              std::vector<PluginParameter>& p, UploadStatus* status) override {
    // The status object crosses as a bare id of kind 3 without a pointer behind it. HostInvoke
    // serves no member for that kind, so a call on it is answered with error 438. Id 0 tells the
    // DLL that the host gave none.
    const int64_t status_id = status ? bridge_.HostObject(nullptr, 3) : 0;
    auto r = Call("IUpload_UploadDocument",
                  {TextValue(path), TextValue(index), FieldsValue(f), ParametersValue(p), Value::Object(status_id)});
    f = FieldsOf(r.at(3));
    p = ParametersOf(r.at(4));
    return r.at(0).b;
  }
};

class ConnectionProxy final : public IConnection, Proxy {
 public:
  // Remembers the generation in which the id was given. After ResetSharedState the number differs,
  // and the destructor no longer sends a release for an id of the state before the reset.
  ConnectionProxy(Bridge& bridge, int64_t id) : Proxy(bridge, id), generation_(bridge.generation()) {}
  ~ConnectionProxy() override {
    if (bridge_.generation() == generation_) bridge_.ReleaseObject(id_);
  }
  bool IConnection_Initialise(const std::shared_ptr<SystemSettings>& settings,
                              const std::shared_ptr<PluginLog>& log) override {
    // Settings and log are registered anew at each call, under kinds 2 and 1, which HostInvoke
    // uses to choose the cast. The map shares ownership, so both stay alive for the DLL until the
    // next reset even if the caller drops them.
    const int64_t settings_id = settings ? bridge_.HostObject(settings, 2) : 0;
    const int64_t log_id = log ? bridge_.HostObject(log, 1) : 0;
    return Call("IConnection_Initialise", {Value::Object(settings_id), Value::Object(log_id)}).at(0).b;
  }
  std::vector<PluginParameter> IConnection_ConnectionParameters() override {
    return ParametersOf(Call("IConnection_ConnectionParameters").at(0));
  }
  bool IConnection_Connect(std::vector<PluginParameter>& p) override {
    auto r = Call("IConnection_Connect", {ParametersValue(p)});
    p = ParametersOf(r.at(1));
    return r.at(0).b;
  }
  void IConnection_Disconnect(bool full) override { Call("IConnection_Disconnect", {Value::Bool(full)}); }
  int32_t IConnection_RecentDocumentProperty(int32_t property_id, std::wstring& value) override {
    auto r = Call("IConnection_RecentDocumentProperty", {Value::Int(property_id), TextValue(value)});
    value = Wide(r.at(2).s);
    return static_cast<int32_t>(r.at(0).i);
  }
  int32_t IConnection_EditCustomParameter(const std::wstring& id, std::vector<PluginParameter>& p,
                                          std::wstring& value) override {
    auto r = Call("IConnection_EditCustomParameter", {TextValue(id), ParametersValue(p), TextValue(value)});
    p = ParametersOf(r.at(2));
    value = Wide(r.at(3).s);
    return static_cast<int32_t>(r.at(0).i);
  }
  std::shared_ptr<IOutput> IConnection_OutputHandler() override {
    // Handler answers the same proxy for the same id, so two calls that give the same object in
    // the DLL compare equal here as well, and id 0 gives a null pointer.
    return std::static_pointer_cast<IOutput>(bridge_.Handler(Call("IConnection_OutputHandler").at(0).i, "output"));
  }
  std::shared_ptr<IImport> IConnection_ImportHandler() override {
    return std::static_pointer_cast<IImport>(bridge_.Handler(Call("IConnection_ImportHandler").at(0).i, "import"));
  }
  std::shared_ptr<IQuorf> IConnection_QuorfHandler() override {
    return std::static_pointer_cast<IQuorf>(bridge_.Handler(Call("IConnection_QuorfHandler").at(0).i, "quorf"));
  }
  std::shared_ptr<IUpload> IConnection_UploadHandler() override {
    return std::static_pointer_cast<IUpload>(bridge_.Handler(Call("IConnection_UploadHandler").at(0).i, "upload"));
  }

 private:
  uint64_t generation_;
};

// SharedEDocs of the DLL: each operation goes to the DLL's own _EDocs_Class object on it, early
// bound; the arguments the operation writes come back as the DLL leaves them.
void Put(Values& out, const std::wstring& text) { out.push_back(TextValue(text)); }
void Put(Values& out, const std::vector<std::wstring>& texts) { out.push_back(TextsValue(texts)); }
void Put(Values& out, bool flag) { out.push_back(Value::Bool(flag)); }
void Put(Values& out, int16_t number) { out.push_back(Value::Int(number)); }
// The enumeration has its own overload because it would otherwise convert equally well to bool and
// to int16_t, and the call would not compile.
void Put(Values& out, EDocs_Build_Enum build) { out.push_back(Value::Int(build)); }
template <typename Number>
void Put(Values& out, const std::vector<Number>& numbers) {
  Values items;
  for (auto n : numbers) items.push_back(Value::Int(static_cast<int64_t>(n)));
  out.push_back(Value::Array(std::move(items)));
}
void Put(Values& out, const std::vector<bool>& flags) {
  Values items;
  for (bool b : flags) items.push_back(Value::Bool(b));
  out.push_back(Value::Array(std::move(items)));
}

// What a call left in an argument: written back only where the operation takes a reference.
template <typename T>
void Take(const T&, const Value&) {}
void Take(std::wstring& text, const Value& v) { text = Wide(v.s); }
void Take(std::vector<std::wstring>& texts, const Value& v) { texts = TextsOf(v); }
template <typename Number>
void Take(std::vector<Number>& numbers, const Value& v) {
  numbers.clear();
  for (const auto& item : v.items) numbers.push_back(static_cast<Number>(item.i));
}
void Take(std::vector<bool>& flags, const Value& v) {
  flags.clear();
  for (const auto& item : v.items) flags.push_back(item.b);
}

// Converts slot 0 of an answer to the operation's result type; whatever is not a flag, text or
// list of texts is read as a number, enumerations included.
template <typename Result>
Result ResultOf(const Value& v) {
  if constexpr (std::is_same_v<Result, bool>) return v.b;
  else if constexpr (std::is_same_v<Result, std::wstring>) return Wide(v.s);
  else if constexpr (std::is_same_v<Result, std::vector<std::wstring>>) return TextsOf(v);
  else return static_cast<Result>(v.i);
}

// The table's functions are noexcept, so no error may leave them: a failure comes back as a status
// with its number and description. The macro makes one override per listed operation, each of
// which passes its own name and its arguments to Caller.
class RemoteEDocs final : public SharedEDocsTable {
 public:
  explicit RemoteEDocs(std::function<Values(const std::string&, Values)> call) : call_(std::move(call)) {}

  bool Present() noexcept override {
    try {
      const Values answer = call_("edocs_present", {});
      // A broken channel or an error in the DLL counts as not present.
      return !answer.empty() && answer[0].b;
    } catch (...) {
      return false;
    }
  }
  ModuleStatus Create() noexcept override {
    try {
      call_("edocs_create", {});
      return {};
    } catch (const RemoteError& error) {
      return {true, error.number, Wide(error.description)};
    } catch (const std::exception& error) {
      const std::string what = error.what();
      return {true, 5, std::wstring(what.begin(), what.end())};
    }
  }

#define PLEXUDO_REMOTE_OPERATION(result, name, parameters, arguments) \
  ModuleAnswer<result> name parameters noexcept override { return Caller<result>{*this, #name} arguments; }
  PLEXUDO_EDOCS_OPERATIONS(PLEXUDO_REMOTE_OPERATION)
#undef PLEXUDO_REMOTE_OPERATION

 private:
  // Does the work of one generated operation. The argument types are deduced as lvalues with their
  // constness, and that is what lets Take tell inputs from outputs.
  template <typename Result>
  struct Caller {
    RemoteEDocs& edocs;
    const char* name;
    template <typename... Arguments>
    ModuleAnswer<Result> operator()(Arguments&... arguments) {
      ModuleAnswer<Result> answer;
      try {
        // The request starts with the operation's name, followed by every argument, the ones meant
        // only for output included, so positions agree on both sides.
        Values values{Value::Text(std::u16string(name, name + std::strlen(name)))};
        (Put(values, arguments), ...);
        const Values back = edocs.call_("edocs", std::move(values));
        // Slot 0 is the result, so arguments are read from 1 on. The comma fold runs left to
        // right, which keeps the increments in step with the arguments. An answer that is too
        // short makes at() throw, and that becomes error 5 below.
        size_t at = 1;
        (Take(arguments, back.at(at++)), ...);
        if constexpr (!std::is_void_v<Result>) answer.value = ResultOf<Result>(back.at(0));
      } catch (const RemoteError& error) {
        answer.status = {true, error.number, Wide(error.description)};
      } catch (const std::exception& error) {
        const std::string what = error.what();
        answer.status = {true, 5, std::wstring(what.begin(), what.end())};
      }
      return answer;
    }
  };
  std::function<Values(const std::string&, Values)> call_;
};

// ---------- the run's Wine ----------

std::filesystem::path ScenarioFolder(const std::filesystem::path& build) {
  return std::filesystem::absolute(build) / "scenario";
}

  // In a child before exec: no signal blocked or ignored (the runner blocks its interrupt signals
  // for the thread that watches them), so that SIGTERM ends it.
void FreshSignals() {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // An ignored signal stays ignored across exec. SIGPIPE is in the list because Start makes the
    // runner ignore it, and processes forked later would inherit that.
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) ::signal(signal, SIG_DFL);
  }

  // A new prefix, as windows/tests/run.sh makes its own: without a window manager, Wine draws
  // the windows' captions and borders itself.
void MakePrefix() {
    // The last command waits for the prefix's Wine server to exit, as the server writes the
    // registry files to disk when it ends.
    const int status = std::system(
        "wineboot -i >/dev/null 2>&1 && "
        "wine reg add 'HKCU\\Software\\Wine\\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 && "
        "wine reg add 'HKCU\\Software\\Wine\\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1; "
        "wineserver -w");
    if (status != 0) throw std::runtime_error("cannot make the Wine prefix in $WINEPREFIX");
  }

  // Without a display, a virtual one for the run (the DLL's dialogs are real windows).
pid_t StartDisplay() {
    // With a display already there nothing is started, and -1 tells Stop that there is no display
    // server to end.
    if (const char* display = std::getenv("DISPLAY"); display && *display) return -1;
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t display_server = ::fork();
    if (display_server == 0) {
      FreshSignals();
      ::close(ready[0]);
      const int null = ::open("/dev/null", O_RDWR);
      if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
      }
      // With -displayfd the X server picks a free display number itself and writes it to this
      // descriptor, so runs side by side do not compete for a fixed one. That is why the write end
      // stays open in the child.
      const std::string fd = std::to_string(ready[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(ready[1]);
    // Reading blocks until the X server is ready: it writes, say, 99 and a line end, and DISPLAY
    // becomes :99. If it cannot start, the pipe closes, because the parent's own write end was
    // closed just above; the number is then empty and DISPLAY stays unset.
    std::string number;
    char c = 0;
    while (::read(ready[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    ::close(ready[0]);
    if (!number.empty()) ::setenv("DISPLAY", (":" + number).c_str(), 1);
    return display_server;
  }


// ---------- the module ----------

class WindowsModule final : public PlexudoModule, public Bridge {
 public:
  WindowsModule(const std::filesystem::path& folder, const std::string& arch) {
    try {
      Start(folder, arch);
    } catch (...) {
      // The destructor does not run when a constructor throws, so the child process and the pipes
      // have to be cleaned up here.
      Stop();
      throw;
    }
  }
  ~WindowsModule() override { Stop(); }
  // Can be called more than once: descriptors and process id are set to -1 as they are dealt with,
  // so a second call finds nothing to do.
  void Stop() {
    handlers_.clear();
    // The Windows host ends once its input closes; it has five seconds.
    for (int* fd : {&to_child_, &from_child_})
      if (*fd >= 0) {
        ::close(*fd);
        *fd = -1;
      }
    if (child_ > 0) {
      int status = 0;
      bool ended = false;
      // 100 tries with a pause of 50 ms make the five seconds. After that the process gets SIGTERM
      // and is waited for without a limit, so that it does not stay behind as a zombie.
      for (int tries = 0; tries < 100 && !ended; ++tries) {
        ended = ::waitpid(child_, &status, WNOHANG) == child_;
        if (!ended) ::usleep(50000);
      }
      if (!ended) {
        ::kill(child_, SIGTERM);
        ::waitpid(child_, &status, 0);
      }
      child_ = -1;
    }
  }


  int32_t InterfaceVersion() noexcept override { return kModuleInterfaceVersion; }
  void InstallPlatform(Platform platform) noexcept override {
    platform_ = std::move(platform);
    // The fault plan belonged to an object made by the previous platform; it is taken again when
    // the DLL next creates its file system or parameter helper.
    faults_.reset();
  }
  std::shared_ptr<IConnection> CreateConnection() noexcept override {
    // The function is noexcept, so a lost host process, an error in the DLL and an id of 0 all
    // reach the caller as a null connection.
    try {
      const int64_t id = channel_->Call("create_connection", {}).at(0).i;
      if (id == 0) return nullptr;
      return std::make_shared<ConnectionProxy>(static_cast<Bridge&>(*this), id);
    } catch (...) {
      return nullptr;
    }
  }
  SharedEDocsTable& SharedEDocs() noexcept override { return edocs_; }
  std::wstring SharedValue(const std::wstring& name) noexcept override {
    try {
      return Wide(Remote("shared_value", {TextValue(name)}).at(0).s);
    } catch (...) {
      return L"";
    }
  }
  void ResetSharedState() noexcept override {
    // The generation rises first, so connection proxies that are still held send no release for
    // ids the reset makes void. This side's maps are emptied before the DLL is told; if it then
    // releases DM objects, those ids are simply no longer found.
    ++generation_;
    handlers_.clear();
    host_objects_.clear();
    dm_.Clear();
    try {
      channel_->Call("reset", {});
    } catch (...) {
    }
  }

 private:
 private:
  // The Windows host under Wine, in the prefix, display and Wine server that PrepareWindows made
  // ready; it starts in the scenario folder, so every path it is given is absolute.
  void Start(const std::filesystem::path& given, const std::string& arch) {
    const auto folder = ScenarioFolder(given);
    const auto exe = folder / "plexudo_win_host.exe";
    // The first pipe carries requests to the child's standard input, the second its standard
    // output back. In each, index 0 is the end to read and 1 the end to write.
    int down[2], up[2];
    if (::pipe(down) != 0 || ::pipe(up) != 0) throw std::runtime_error("cannot make the pipes to the Windows host");
    child_ = ::fork();
    if (child_ < 0) throw std::runtime_error("cannot start the Windows host");
    if (child_ == 0) {
      FreshSignals();
      ::dup2(down[0], 0);
      ::dup2(up[1], 1);
      ::close(down[0]);
      ::close(down[1]);
      ::close(up[0]);
      ::close(up[1]);
      // No descriptor but the three standard ones: Wine's own processes outlive the host and
      // would hold the runner's pipes open.
      ::close_range(3, ~0U, 0);
      // Wine's own messages stay out of the transcript.
      if (!std::getenv("PLEXUDO_WINE_STDERR")) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, 2);
      }
      // The current folder is on drive Z:, so a Linux path is a path of the current drive.
      std::error_code ignored;
      std::filesystem::current_path(folder, ignored);
      const std::string exe_text = exe.string();
      // Debian's loaders, each for its own architecture; `wine` picks one where they are elsewhere.
      const char* loader = arch == "x86" ? "/usr/lib/wine/wine" : "/usr/lib/wine/wine64";
      // If this loader is missing or cannot be executed, control goes on to the wine found on the
      // PATH. If that fails too, the child exits with 127, which the parent notices at the hello
      // call.
      if (::access(loader, X_OK) == 0) {
        if (!std::getenv("WINELOADER")) ::setenv("WINELOADER", loader, 1);
        ::execl(loader, loader, exe_text.c_str(), "Plexudo.dll", static_cast<char*>(nullptr));
      }
      ::execlp("wine", "wine", exe_text.c_str(), "Plexudo.dll", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(down[0]);
    ::close(up[1]);
    to_child_ = down[1];
    from_child_ = up[0];
    ::signal(SIGPIPE, SIG_IGN);
    channel_ = std::make_unique<bridge::Channel>(
        [fd = from_child_](char* data, size_t size) {
          // A pipe may deliver less than was asked for, so reading goes on until the whole block
          // is there. A read cut short by a signal is repeated; end of file or another error
          // answers false, which tells the channel that the host is gone.
          while (size > 0) {
            const ssize_t got = ::read(fd, data, size);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            data += got;
            size -= static_cast<size_t>(got);
          }
          return true;
        },
        [fd = to_child_](const char* data, size_t size) {
          // Partial writes are continued in the same way. Since SIGPIPE is ignored, writing to a
          // host that has ended fails with an error and answers false instead of killing the
          // runner.
          while (size > 0) {
            const ssize_t put = ::write(fd, data, size);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            data += put;
            size -= static_cast<size_t>(put);
          }
          return true;
        });
    // Set before the first call, so that a request arriving while hello is still waiting can
    // already be answered.
    channel_->set_server([this](const std::string& name, Values& values) { return Serve(name, values); });
    try {
      // fork succeeds even when Wine cannot run the program, so this first exchange is what shows
      // whether the host came up. Any failure is replaced by a message that names the program and
      // the variable to set.
      channel_->Call("hello", {});
    } catch (const std::exception&) {
      throw std::runtime_error("the Windows host did not start under Wine (" + exe.string() +
                               "; PLEXUDO_WINE_STDERR=1 shows Wine's messages)");
    }
  }

  // A request to the Windows host, its answers' paths shown with the Linux separator.
  Values Remote(const std::string& name, Values values) {
    try {
      Values answer = channel_->Call(name, std::move(values));
      LinuxPaths(answer);
      return answer;
    } catch (RemoteError& error) {
      // The exception is caught by a reference that is not const, so the rewritten description is
      // part of what the plain throw passes on.
      LinuxPaths(error.description);
      throw;
    }
  }

  // Bridge
  Values CallMember(int64_t id, const char* member, Values arguments) override {
    // A call message is the object id, the member's name and then the arguments. The name is
    // widened character by character, which suits the plain ASCII member names used here.
    Values values{Value::Int(id), Value::Text(std::u16string(member, member + std::strlen(member)))};
    for (auto& a : arguments) values.push_back(std::move(a));
    try {
      Values answer = channel_->Call("call", std::move(values));
      LinuxPaths(answer);
      return answer;
    } catch (const RemoteError& error) {
      std::u16string description = error.description;
      LinuxPaths(description);
      // Raised again as a HandledError with the same number, so the caller sees an error of the
      // DLL as it would see one of the core linked in directly.
      throw HandledError(error.number, Wide(description));
    }
  }
  void ReleaseObject(int64_t id) override {
    // Called from a destructor, where an exception would end the program, so a failed release is
    // dropped.
    try {
      channel_->Call("release", {Value::Int(id)});
    } catch (...) {
    }
  }
  // Gives an object of the runner an id the DLL can call back on. The kind is 1 for the log, 2 for
  // the settings and 3 for an upload status; it is the only record of the type behind the void
  // pointer.
  int64_t HostObject(std::shared_ptr<void> object, int kind) override {
    const int64_t id = next_host_object_++;
    host_objects_[id] = {kind, std::move(object)};
    return id;
  }
  std::shared_ptr<void> Handler(int64_t id, const std::string& kind) override {
    if (id == 0) return nullptr;
    // The lookup makes an empty entry for a new id and the proxy is created once, on first use.
    // The entry keeps the proxy alive until the next reset, so its address can serve as the
    // handler's identity.
    auto& held = handlers_[id];
    if (!held) {
      if (kind == "output") held = std::make_shared<OutputProxy>(*this, id);
      if (kind == "import") held = std::make_shared<ImportProxy>(*this, id);
      if (kind == "quorf") held = std::make_shared<QuorfProxy>(*this, id);
      if (kind == "upload") held = std::make_shared<UploadProxy>(*this, id);
    }
    return held;
  }
  uint64_t generation() const override { return generation_; }

  // What the Windows host asks.
  Values Serve(const std::string& name, Values& v) {
    // Paths in requests are rewritten before anything is done with them, so the DM client, the log
    // and the dialogs on this side see Linux separators.
    LinuxPaths(v);
    try {
      if (name == "dm_create") {
        // Error 429 is what creating an object of a class that is not installed raises, so a
        // station without a DM client looks to the DLL like a machine without one.
        if (!platform_.dm_client) throw RemoteError(429, u"ActiveX component can't create object");
        DmObject made;
        switch (v.at(0).i) {
          case 0: made = platform_.dm_client->CreateApplication(); break;
          case 1: made = platform_.dm_client->CreateSession(); break;
          case 2: made = platform_.dm_client->CreateQuickRetrieve(); break;
          default: made = platform_.dm_client->CreateSqlQuery(); break;
        }
        return {Value::Object(dm_.Add(std::move(made)))};
      }
      if (name == "dm_invoke") {
        // Slot 0 is the id and slot 1 the name; the arguments start at slot 3. HostInvoke reads
        // its request with the same layout.
        const Values args(v.begin() + 3, v.end());
        return {dm_.Invoke(v.at(0).i, Wide(v.at(1).s), args)};
      }
      if (name == "dm_release") {
        dm_.Release(v.at(0).i);
        return {};
      }
      if (name == "host_invoke") return {HostInvoke(v)};
      if (name == "platform_call") return PlatformCall(Wide(v.at(0).s), Wide(v.at(1).s));
      if (name == "pointer") {
        const PlanHeld held(ReferenceScreenOf());
        if (const auto screen = MirrorScreen())
          screen->SetMousePointer(v.at(0).i ? MousePointer::Hourglass : MousePointer::Default);
        return {};
      }
      if (name == "beep") {
        const PlanHeld held(ReferenceScreenOf());
        if (const auto screen = MirrorScreen()) screen->Beep();
        return {};
      }
      if (name == "clock_now") {
        const LocalDateTime now = platform_.clock->Now();
        return {Value::Int(now.year), Value::Int(now.month), Value::Int(now.day), Value::Int(now.hour),
                Value::Int(now.minute), Value::Int(now.second)};
      }
      if (name == "clock_separator")
        return {TextValue(v.at(0).b ? platform_.clock->DateSeparator() : platform_.clock->TimeSeparator())};
      if (name == "clock_format_date")
        return {TextValue(platform_.clock->FormatShortDate(static_cast<int>(v.at(0).i), static_cast<int>(v.at(1).i),
                                                           static_cast<int>(v.at(2).i)))};
      if (name == "form") {
        const PlanHeld held(ReferenceScreenOf());
        // Does not return until the dialog is closed, so the DLL waits for this answer just as it
        // would in a modal call.
        ShowForm(v.at(0));
        return {};
      }
    } catch (const RemoteError&) {
      // Errors raised on purpose, such as 438 or 91 from the dispatcher, pass on with their own
      // number; the next clause would turn them into error 5.
      throw;
    } catch (const std::exception& error) {
      RaiseRemote(error);
    }
    // Each known request returns from inside the try block, so only an unknown name gets here.
    throw RemoteError(5, u"plexudo-host does not know the request");
  }

  Value HostInvoke(const Values& v) {
    const auto found = host_objects_.find(v.at(0).i);
    if (found == host_objects_.end()) NoMember();
    const std::wstring member = Wide(v.at(1).s);
    // Argument i sits in slot i + 3; one that was left out reads as an empty text. The log level
    // below is argument 1 and therefore slot 4, with 0 when it is missing.
    auto text = [&](size_t i) { return i + 3 < v.size() ? Wide(v[i + 3].s) : std::wstring(); };
    if (found->second.first == 1) {
      auto* log = static_cast<PluginLog*>(found->second.second.get());
      if (Is(member, L"WriteLog")) {
        const int64_t level = v.size() > 4 ? v[4].i : 0;
        log->WriteLog(text(0), static_cast<int32_t>(level));
        return Value();
      }
      if (Is(member, L"WriteText")) {
        log->WriteText(text(0));
        return Value();
      }
    }
    if (found->second.first == 2 && Is(member, L"ReadSystemValue")) {
      auto* settings = static_cast<SystemSettings*>(found->second.second.get());
      return TextValue(settings->ReadSystemValue(text(0), text(1)));
    }
    // Reached for a member the object does not have and for an object of another kind, so
    // ReadSystemValue on the log ends here too.
    NoMember();
  }

  void ShowForm(const Value& snapshot) {
    // A snapshot without the control list in slot 7 cannot be matched to a dialog, so nothing is
    // shown.
    if (snapshot.items.size() < 8) return;
    auto pattern = PatternFor(snapshot.items[7].items.size());
    if (!pattern) throw RemoteError(5, u"a dialog of the DLL that plexudo-host does not know");
    MirrorForm mirror(*pattern, *channel_);
    // The model has to take the window's state before it is shown; a window that is already gone
    // unloads it, and then there is nothing for the operator to act on.
    mirror.Take(snapshot);
    if (!mirror.loaded()) return;
    if (const auto screen = MirrorScreen()) screen->ShowModal(mirror);
  }

  // The DLL makes its own Windows file system and record helper; each of their creations and
  // calls passes the station's plan here first and raises as the station's own object would.
  // A screen call answers the fault it fires: {fires, number, description, after}.
  Values PlatformCall(const std::wstring& object, const std::wstring& operation) {
    if (object == L"Screen") {
      // The call is counted whether or not a fault is planned for it, since the counts are what
      // give each call its position.
      if (const auto faults = FaultsOf(platform_.screen.get())) faults->Count(object, operation);
      int32_t number = 0;
      std::wstring description;
      bool after = false;
      const auto screen = ReferenceScreenOf();
      // An answer of just false lets the DLL's screen call go ahead. Otherwise the number and
      // description of the fault follow, with the flag after as the last item.
      if (!screen || !screen->TakePlanned(operation, number, description, after)) return {Value::Bool(false)};
      return {Value::Bool(true), Value::Int(number), TextValue(description), Value::Bool(after)};
    }
    if (object == L"create") {
      if (operation == L"file_system" && platform_.create_file_system) {
        // The station's object is made for its side effects: creating it passes the fault plan,
        // and an error raised there travels back to the DLL through Serve. The object itself is
        // dropped at the end of the block, while its plan is kept for the calls that follow.
        const auto made = platform_.create_file_system();
        if (auto faults = FaultsOf(made.get())) faults_ = std::move(faults);
      }
      if (operation == L"parameter_helper" && platform_.create_parameter_helper) {
        const auto made = platform_.create_parameter_helper();
        if (auto faults = FaultsOf(made.get())) faults_ = std::move(faults);
      }
      return {};
    }
    // Without a plan the call is let through at once. With one, OnCall throws if this call is to
    // fail, and the DLL gets that as the error of its own file system or helper call.
    if (faults_) faults_->OnCall(object, operation);
    return {};
  }

  // The screen the DLL's forwarded pointer, beeps and forms are mirrored on: behind the call
  // counter, as the DLL's screen counted the call already.
  std::shared_ptr<Screen> MirrorScreen() const {
    if (auto inner = CountedScreenOf(platform_.screen.get())) return inner;
    return platform_.screen;
  }
  // The station's reference screen, behind its call counter.
  std::shared_ptr<reference::ReferenceScreen> ReferenceScreenOf() const {
    return std::dynamic_pointer_cast<reference::ReferenceScreen>(CountedScreenOf(platform_.screen.get()));
  }
  // The DLL's screen counted these calls and took their faults already: the mirrored call here
  // fires none. The DM's own forms, shown on this side, still do.
  class PlanHeld {
   public:
    explicit PlanHeld(std::shared_ptr<reference::ReferenceScreen> screen) : screen_(std::move(screen)) {
      if (screen_) {
        // The earlier value is put back, not simply false, so that holds can nest: a beep
        // requested while a form is shown finds the plan held, and leaves it held for the rest of
        // the form.
        was_ = screen_->plan_held();
        screen_->set_plan_held(true);
      }
    }
    PlanHeld(const PlanHeld&) = delete;
    PlanHeld& operator=(const PlanHeld&) = delete;
    ~PlanHeld() {
      if (screen_) screen_->set_plan_held(was_);
    }

   private:
    std::shared_ptr<reference::ReferenceScreen> screen_;
    bool was_ = false;
  };

  Platform platform_;
  // The plan of the file system or parameter helper the DLL created last; empty until one with a
  // plan has been made.
  std::shared_ptr<PlatformFaults> faults_;
  std::unique_ptr<bridge::Channel> channel_;
  pid_t child_ = -1;
  int to_child_ = -1, from_child_ = -1;
  // Counts the resets. A connection proxy compares it with the value it saw at its creation before
  // it sends a release.
  uint64_t generation_ = 0;
  std::map<int64_t, std::shared_ptr<void>> handlers_;
  std::map<int64_t, std::pair<int, std::shared_ptr<void>>> host_objects_;
  int64_t next_host_object_ = 1;
  DmDispatcher dm_;
  RemoteEDocs edocs_{[this](const std::string& name, Values values) { return Remote(name, std::move(values)); }};
};

}  // namespace

// A folder given by the caller is taken as it is; whether it holds a build is checked when the
// session starts. Otherwise the folders above the program are searched, nearest first, and then
// the current folder.
std::filesystem::path WindowsBuildFolder(const std::string& arch, const std::string& given) {
  if (!given.empty()) return given;
  std::vector<std::filesystem::path> roots;
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  // For a program in /src/build/bin the roots are /src/build/bin, /src/build and /src; the loop
  // stops before /. If the link cannot be read, only the current folder is tried.
  if (!error)
    for (auto at = self.parent_path(); !at.empty() && at != at.root_path(); at = at.parent_path()) roots.push_back(at);
  roots.push_back(std::filesystem::current_path(error));
  for (const auto& root : roots) {
    // The folder for the architecture comes before the common one, and a candidate counts only
    // when both the DLL and its host program are there.
    for (const auto& candidate : {root / "build-windows" / arch, root / "build-windows"})
      if (std::filesystem::exists(candidate / "scenario" / "Plexudo.dll", error) &&
          std::filesystem::exists(candidate / "scenario" / "plexudo_win_host.exe", error))
        return candidate;
  }
  // Nothing was found: the usual place is answered anyway, so that the error raised later names a
  // folder where a build would be expected.
  return std::filesystem::current_path(error) / "build-windows" / arch;
}

std::unique_ptr<PlexudoModule> StartWindowsModule(const std::filesystem::path& build_folder, const std::string& arch) {
  return std::make_unique<WindowsModule>(build_folder, arch);
}

// Prepares what the host processes share, in an order that matters: the build is checked before
// anything is started, the environment is set before the first Wine command reads it, and the
// display is up before Wine opens windows on it.
WindowsSession::WindowsSession(std::filesystem::path build_folder, std::string arch)
    : build_(std::move(build_folder)), arch_(std::move(arch)) {
  const auto folder = ScenarioFolder(build_);
  if (!std::filesystem::exists(folder / "plexudo_win_host.exe") || !std::filesystem::exists(folder / "Plexudo.dll"))
    throw std::runtime_error("no Windows build in " + build_.string() + " (make windows builds it)");
  const std::string prefix = (folder / "wineprefix").string();
  ::setenv("WINEPREFIX", prefix.c_str(), 1);
  if (!std::getenv("WINEDEBUG")) ::setenv("WINEDEBUG", "-all", 1);
  // A Windows host that crashes ends at once, without Wine's debugger waiting for a person.
  ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=;winedbg.exe=d", 1);
  display_ = StartDisplay();
  try {
    // A prefix made before Wine's 32-bit loader was installed has no syswow64 and no longer starts.
    if (std::filesystem::exists(folder / "wineprefix" / "system.reg") &&
        !std::filesystem::exists(folder / "wineprefix" / "drive_c" / "windows" / "syswow64"))
      std::filesystem::remove_all(folder / "wineprefix");
    // The registry file serves as the sign of a finished prefix, so making one, which takes time,
    // happens only when there is none or when the old one was removed just above.
    if (!std::filesystem::exists(folder / "wineprefix" / "system.reg")) MakePrefix();
    // One Wine server for every file of the run, so each file's Windows host starts quickly.
    // Its services start with the first Windows process, here and not in a child, where they
    // would hold that child's descriptors.
    if (std::system("wineserver -p >/dev/null 2>&1; wine cmd /c exit </dev/null >/dev/null 2>&1") != 0)
      throw std::runtime_error("cannot start the Wine server for " + prefix);
  } catch (...) {
    // The destructor will not run after a throw from here, so the virtual display and a Wine
    // server already started have to be ended now.
    Stop();
    throw;
  }
}

WindowsSession::~WindowsSession() { Stop(); }

void WindowsSession::Stop() {
  // The command acts on the server of the prefix named in the environment, which the constructor
  // set to the build's own.
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix) {
    if (std::system("wineserver -k >/dev/null 2>&1") != 0) {
      // Not running any more: nothing to end.
    }
  }
  // Only a display server started by this session has a positive id, so a display the user already
  // had is left running. The wait collects the process after SIGTERM.
  if (display_ > 0) {
    ::kill(display_, SIGTERM);
    int status = 0;
    ::waitpid(display_, &status, 0);
    display_ = -1;
  }
}

ModuleSource WindowsSession::Source() const {
  ModuleSource source;
  source.shown = "Plexudo.dll under Wine (" + (ScenarioFolder(build_) / "Plexudo.dll").string() + ", " + arch_ + ")";
  // Build folder and architecture are captured as copies, so the function does not depend on this
  // session object still being there. The Wine server and the display it needs do, however, last
  // only as long as the session.
  source.open = [build = build_, arch = arch_]() -> PlexudoModule& {
    // One Windows host per child, kept until the child ends.
    static std::unique_ptr<PlexudoModule> module;
    // The host is started at the first call, not when the source is made, so a process that never
    // opens the module starts no Wine program for it.
    if (!module) module = StartWindowsModule(build, arch);
    return *module;
  };
  return source;
}

std::unique_ptr<WindowsSession> PrepareWindows(const std::filesystem::path& build_folder, const std::string& arch) {
  return std::make_unique<WindowsSession>(build_folder, arch);
}

// Every step runs through the DLL: the faults of the screen, the file system and the parameter
// helper reach the DLL's own through the scenario copy's plan (PlexudoScenarioPlatformFaults).
std::optional<std::string> WindowsSkipOfStep(const Step&) { return std::nullopt; }

std::optional<std::string> WindowsSkipOfExpectations(const Expectations&) { return std::nullopt; }

}  // namespace plexudo::host
