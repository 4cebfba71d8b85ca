#include "dm/com_dm_client.h"

#include <cwchar>
#include <vector>

#include "com/com_support.h"
#include "com/host_objects.h"
#include "dm/dm_names.h"
#include "foundation/handled_error.h"

namespace plexudo::windows {
namespace {

namespace names = dm_names;
// A read is offered both as a method call and as a property read, so it works whichever way the
// object defines the member.
constexpr WORD kGet = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

// The arguments of one call, in their order; cleared when the call is done.
class Arguments {
 public:
  Arguments& Text(const std::wstring& text) { return Add(Variant::Text(text)); }
  Arguments& Long(int32_t value) { return Add(Variant::Long(value)); }
  Arguments& Short(int16_t value) { return Add(Variant::Short(value)); }
  Arguments& Bool(bool value) { return Add(Variant::Bool(value)); }
  // "An empty object": Nothing.
  Arguments& Nothing() { return Add(Variant::Object(nullptr)); }
  Arguments& Object(IDispatch* object) { return Add(Variant::Object(object)); }
  VARIANT* data() { return values_.data(); }
  UINT size() const { return static_cast<UINT>(values_.size()); }

 private:
  Arguments& Add(Variant value) {
    values_.push_back(std::move(value));
    return *this;
  }
  std::vector<Variant> values_;
};

// Declared noreturn so that functions such as ObjectOf can end with it and need no return
// statement.
[[noreturn]] void TypeMismatch() { throw HandledError(error_number::kTypeMismatch, L"Type mismatch"); }

// A DM answer converted to the type the plug-in reads it as. A number too large for that type
// raises 6 "Overflow", as the conversion does in the DM client's own language; any other value
// that does not convert, 13 "Type mismatch".
Variant Converted(VARIANT* value, VARTYPE vt) {
  Variant out;
  const HRESULT hr = VariantChangeType(out.get(), value, VARIANT_ALPHABOOL, vt);
  if (hr == DISP_E_OVERFLOW) throw HandledError(error_number::kOverflow, L"Overflow");
  if (FAILED(hr)) TypeMismatch();
  return out;
}

dm::Variant ToDmVariant(VARIANT* value) {
  VARIANT* v = value;
  while (V_VT(v) == (VT_VARIANT | VT_BYREF)) v = V_VARIANTREF(v);
  switch (V_VT(v)) {
    case VT_EMPTY:
      return dm::Variant();
    case VT_NULL:
      return dm::Variant::MakeNull();
    case VT_BOOL:
      return dm::Variant(V_BOOL(v) != VARIANT_FALSE);
    case VT_BSTR:
      return dm::Variant(ToWide(V_BSTR(v)));
    case VT_I1: case VT_I2: case VT_I4: case VT_INT: case VT_UI1: case VT_UI2: case VT_UI4: case VT_UINT: case VT_I8: {
      Variant wide = Converted(v, VT_I8);
      return dm::Variant(static_cast<int64_t>(V_I8(&wide)));
    }
    default: {
      Variant text = Converted(v, VT_BSTR);
      return dm::Variant(ToWide(V_BSTR(&text)));
    }
  }
}

// An object of the DM client, called by name.
class DmObject {
 public:
  explicit DmObject(IDispatch* object) : caller_(object) {}

 protected:
  Variant Call(const wchar_t* name, Arguments& arguments, WORD flags = DISPATCH_METHOD) {
    return caller_.Call(name, arguments.data(), arguments.size(), flags);
  }
  Variant Get(const wchar_t* name) {
    Arguments none;
    return Call(name, none, kGet);
  }
  // A call whose answer the plug-in does not use: the answer is dropped unread, so no answer
  // can fail the operation.
  void Do(const wchar_t* name, Arguments& arguments) { Call(name, arguments); }
  void Do(const wchar_t* name) {
    Arguments none;
    Do(name, none);
  }
  static std::wstring TextOf(Variant result) {
    if (V_VT(&result) == VT_BSTR) return ToWide(V_BSTR(&result));
    if (V_VT(&result) == VT_NULL) throw HandledError(error_number::kInvalidUseOfNull, error_text::kInvalidUseOfNull);
    Variant text = Converted(result.get(), VT_BSTR);
    return ToWide(V_BSTR(&text));
  }
  static int32_t LongOf(Variant result) {
    Variant number = Converted(result.get(), VT_I4);
    return V_I4(&number);
  }
  static int16_t ShortOf(Variant result) {
    Variant number = Converted(result.get(), VT_I2);
    return V_I2(&number);
  }
  static bool BoolOf(Variant result) {
    Variant truth = Converted(result.get(), VT_BOOL);
    return V_BOOL(&truth) != VARIANT_FALSE;
  }
  // An object result; nullptr for Nothing (or no value).
  static ComPtr<IDispatch> ObjectOf(Variant result) {
    VARIANT* r = result.get();
    if (V_VT(r) == VT_EMPTY || V_VT(r) == VT_NULL) return {};
    if (V_VT(r) == VT_DISPATCH) return ComPtr<IDispatch>::Copy(V_DISPATCH(r));
    if (V_VT(r) == VT_UNKNOWN && V_UNKNOWN(r)) {
      ComPtr<IDispatch> object;
      if (SUCCEEDED(V_UNKNOWN(r)->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object.put()))))
        return object;
    }
    TypeMismatch();
  }
  IDispatch* object() const { return caller_.object(); }

 private:
  DispatchCaller caller_;
};

// Carries Nothing over as a null shared_ptr, so callers of the dm interfaces test the pointer and
// never receive a wrapper around no object.
template <typename T>
std::shared_ptr<T> Wrap(const ComPtr<IDispatch>& object) {
  return object ? std::make_shared<T>(object.get()) : nullptr;
}

class ComLookupRow final : public dm::LookupRow, DmObject {
 public:
  using DmObject::DmObject;
  dm::Variant ColumnValue(const std::wstring& column_name) override {
    Arguments a;
    a.Text(column_name);
    Variant value = Call(names::kColumnValue, a, kGet);
    return ToDmVariant(value.get());
  }
};

class ComColumn final : public dm::Column, DmObject {
 public:
  using DmObject::DmObject;
  std::wstring Name() override { return TextOf(Get(names::kName)); }
  int16_t TypeCode() override { return ShortOf(Get(names::kType)); }
  std::wstring Value() override { return TextOf(Get(names::kValue)); }
  void SetValue(const std::wstring& value) override {
    Arguments a;
    a.Text(value);
    // Writing is a method call with the value as its argument, not a property assignment.
    Do(names::kSetValue, a);
  }
  bool ReadOnly() override { return BoolOf(Get(names::kReadOnly)); }
  // The result is null when the object returns Nothing, so callers have to test it before asking
  // for a column.
  std::shared_ptr<dm::LookupRow> ShowLookup(int16_t first, int16_t second) override {
    Arguments a;
    a.Short(first).Short(second);
    return Wrap<ComLookupRow>(ObjectOf(Call(names::kShowLookup, a)));
  }
};

class ComColumns final : public dm::ColumnCollection, DmObject {
 public:
  using DmObject::DmObject;
  int32_t Count() override { return LongOf(Get(names::kCount)); }
  std::shared_ptr<dm::Column> ItemByName(const std::wstring& name) override {
    Arguments a;
    a.Text(name);
    // The same member serves both lookups, and the argument's type tells them apart: text selects
    // by name, a Long by position.
    return Wrap<ComColumn>(ObjectOf(Call(names::kItem, a, kGet)));
  }
  std::shared_ptr<dm::Column> ItemByIndex(int32_t index) override {
    Arguments a;
    a.Long(index);
    return Wrap<ComColumn>(ObjectOf(Call(names::kItem, a, kGet)));
  }
  void ApplyFormDefaults() override { Do(names::kApplyFormDefaults); }
};

// dispatch() exists so that ComParents can pass the underlying object on as an argument; no other
// wrapper here exposes it publicly.
class ComProject final : public dm::Project, public DmObject {
 public:
  using DmObject::DmObject;
  std::wstring Name() override { return TextOf(Get(names::kName)); }
  IDispatch* dispatch() const { return object(); }
};

class ComParents final : public dm::ParentProjects, DmObject {
 public:
  using DmObject::DmObject;
  void AddParent(const std::shared_ptr<dm::Project>& project) override {
    // The cast gives null both for a null project and for a Project not made by this client; in
    // either case Nothing is passed to the object.
    auto* com = dynamic_cast<ComProject*>(project.get());
    Arguments a;
    a.Object(com ? com->dispatch() : nullptr);
    Do(names::kAddParent, a);
  }
};

class ComTrusteeItem final : public dm::TrusteeItem, DmObject {
 public:
  using DmObject::DmObject;
  dm::Variant Property(const std::wstring& property_name) override {
    Variant value = Get(property_name.c_str());
    return ToDmVariant(value.get());
  }
};

// The order of the edit calls is left to the caller: the class neither begins an edit when a
// trustee is added nor ends one when it is destroyed.
class ComTrustees final : public dm::TrusteeList, DmObject {
 public:
  using DmObject::DmObject;
  void BeginEdit() override { Do(names::kBeginEdit); }
  void AddPersonTrustee(const std::wstring& name, int32_t rights) override {
    Arguments a;
    a.Text(name).Long(rights);
    Do(names::kAddPersonTrustee, a);
  }
  void AddGroupTrustee(const std::wstring& name, int32_t rights) override {
    Arguments a;
    a.Text(name).Long(rights);
    Do(names::kAddGroupTrustee, a);
  }
  void EndEdit(bool keep) override {
    Arguments a;
    a.Bool(keep);
    Do(names::kEndEdit, a);
  }
  int32_t Count() override { return LongOf(Get(names::kCount)); }
  std::shared_ptr<dm::TrusteeItem> Item(int32_t index) override {
    Arguments a;
    a.Long(index);
    return Wrap<ComTrusteeItem>(ObjectOf(Call(names::kItem, a, kGet)));
  }
};

// The answers of Lock, Unlock and NotifyUploadComplete are not used by any operation: they are
// not read, so an odd answer cannot fail an operation after its save.
class ComVersion final : public dm::Version, DmObject {
 public:
  using DmObject::DmObject;
  int32_t Lock(int32_t mode) override {
    Arguments a;
    a.Long(mode);
    Do(names::kLock, a);
    return 0;
  }
  int32_t Unlock(int32_t mode) override {
    Arguments a;
    a.Long(mode);
    Do(names::kUnlock, a);
    return 0;
  }
  std::wstring FilePath() override { return TextOf(Get(names::kFilePath)); }
  int32_t NotifyUploadComplete(const dm::ObjectRef&) override {
    Arguments a;
    a.Nothing();
    Do(names::kNotifyUploadComplete, a);
    return 0;
  }
  void Fetch(const dm::ObjectRef&) override {
    Arguments a;
    a.Nothing();
    Do(names::kFetchFile, a);
  }
};

class ComProfile final : public dm::Profile, DmObject {
 public:
  using DmObject::DmObject;
  std::wstring DocumentName() override { return TextOf(Get(names::kDocumentName)); }
  std::wstring ProfileName() override { return TextOf(Get(names::kProfileName)); }
  int32_t DocumentNumber() override { return LongOf(Get(names::kDocumentNumber)); }
  // The object is asked again on each call and a new wrapper is made, so two calls give distinct
  // C++ objects; compare contents and not pointers.
  std::shared_ptr<dm::ColumnCollection> Columns() override { return Wrap<ComColumns>(ObjectOf(Get(names::kColumns))); }
  std::shared_ptr<dm::TrusteeList> Trustees() override { return Wrap<ComTrustees>(ObjectOf(Get(names::kTrustees))); }
  std::shared_ptr<dm::ParentProjects> Parents() override { return Wrap<ComParents>(ObjectOf(Get(names::kParents))); }
  void SelectForEditing(int32_t mode) override {
    Arguments a;
    a.Long(mode);
    Do(names::kSelectForEditing, a);
  }
  // A refused save comes back as false and not as an exception; the details are separate reads
  // through ErrNumber and ErrDescription.
  bool Save(int32_t mode) override {
    Arguments a;
    a.Long(mode);
    return BoolOf(Call(names::kSave, a));
  }
  int16_t ShowProfileForm(int16_t mode) override {
    Arguments a;
    a.Short(mode);
    return ShortOf(Call(names::kShowProfileForm, a));
  }
  int16_t ShowAccessForm(bool modal) override {
    Arguments a;
    a.Bool(modal);
    return ShortOf(Call(names::kShowAccessForm, a));
  }
  std::shared_ptr<dm::Version> CurrentVersion() override {
    return Wrap<ComVersion>(ObjectOf(Get(names::kCurrentVersion)));
  }
  std::shared_ptr<dm::Version> CreateVersionFromFile(int32_t mode, const std::wstring& path,
                                                     const std::wstring& author_id, const std::wstring& typist_id,
                                                     const std::optional<std::wstring>& first_optional,
                                                     const std::optional<std::wstring>& second_optional) override {
    Arguments a;
    a.Long(mode).Text(path).Text(author_id).Text(typist_id);
    // The optional texts the plug-in leaves out are not passed at all.
    if (first_optional) a.Text(*first_optional);
    // Arguments are matched by position, so the second text can be sent only after the first. With
    // the first absent and the second present, the call has four arguments and the second text is
    // dropped.
    if (first_optional && second_optional) a.Text(*second_optional);
    return Wrap<ComVersion>(ObjectOf(Call(names::kCreateVersionFromFile, a)));
  }
  std::shared_ptr<dm::Version> ChooseVersion(int16_t mode, const std::wstring& caption) override {
    Arguments a;
    a.Short(mode).Text(caption);
    return Wrap<ComVersion>(ObjectOf(Call(names::kChooseVersion, a)));
  }
  void ReleaseDocument() override { Do(names::kReleaseDocument); }
  int32_t ErrNumber() override { return LongOf(Get(names::kErrNumber)); }
  std::wstring ErrDescription() override { return TextOf(Get(names::kErrDescription)); }
};

class ComFormDescription final : public dm::FormDescription, DmObject {
 public:
  using DmObject::DmObject;
  std::wstring Name() override { return TextOf(Get(names::kName)); }
  int16_t FormTypeCode() override { return ShortOf(Get(names::kFormType)); }
};

// A collection's item, counting from 1.
template <typename T>
std::shared_ptr<T> CollectionItem(IDispatch* collection, int32_t index) {
  DispatchCaller caller(collection);
  Variant argument = Variant::Long(index);
  Variant item = caller.Call(names::kItem, &argument, 1, kGet);
  if (V_VT(&item) != VT_DISPATCH) TypeMismatch();
  return V_DISPATCH(&item) ? std::make_shared<T>(V_DISPATCH(&item)) : nullptr;
}

int32_t CollectionCount(IDispatch* collection) {
  DispatchCaller caller(collection);
  Variant count = caller.Call(names::kCount, nullptr, 0, kGet);
  Variant number = Converted(count.get(), VT_I4);
  return V_I4(&number);
}

class ComLibrary final : public dm::Library, DmObject {
 public:
  using DmObject::DmObject;
  std::wstring Name() override { return TextOf(Get(names::kName)); }
  // The temporary pointer returned by Forms lives until the end of the full expression, so the
  // collection stays valid throughout the call.
  int32_t FormCount() override { return CollectionCount(Forms().get()); }
  std::shared_ptr<dm::FormDescription> Form(int32_t index) override {
    return CollectionItem<ComFormDescription>(Forms().get(), index);
  }
  std::shared_ptr<dm::Profile> NewProfileByFormName(const std::wstring& form_name) override {
    Arguments a;
    a.Text(form_name);
    return Wrap<ComProfile>(ObjectOf(Call(names::kCreateProfile, a)));
  }
  // The Long comes first and is passed on unchanged; unlike NewProfileByFormName, this uses a
  // separate member of the object and not another form of the same one.
  std::shared_ptr<dm::Profile> NewProfileByApplicationId(int32_t first, const std::wstring& application_id) override {
    Arguments a;
    a.Long(first).Text(application_id);
    return Wrap<ComProfile>(ObjectOf(Call(names::kCreateProfileByApplication, a)));
  }
  std::shared_ptr<dm::Profile> GetDocumentProfile(int32_t document_number) override {
    Arguments a;
    a.Long(document_number);
    return Wrap<ComProfile>(ObjectOf(Call(names::kGetDocumentProfile, a)));
  }
  std::shared_ptr<dm::Project> GetProject(int32_t document_number) override {
    Arguments a;
    a.Long(document_number);
    return Wrap<ComProject>(ObjectOf(Call(names::kGetProject, a)));
  }

 private:
  ComPtr<IDispatch> Forms() {
    ComPtr<IDispatch> forms = ObjectOf(Get(names::kForms));
    // Raising here spares the collection helpers a null object and makes the error name what was
    // absent.
    if (!forms) RaiseObjectMissing(L"form collection");
    return forms;
  }
};

class ComApplication final : public dm::Application, DmObject {
 public:
  using DmObject::DmObject;
  // The method's return value is discarded, so a login that fails without raising an error can be
  // noticed only by reading ErrNumber afterwards.
  void LogIn(const std::wstring& library_name, const std::wstring& user_id, const std::wstring& password) override {
    Arguments a;
    a.Text(library_name).Text(user_id).Text(password);
    Do(names::kLogIn, a);
  }
  int32_t ErrNumber() override { return LongOf(Get(names::kErrNumber)); }
  std::wstring ErrDescription() override { return TextOf(Get(names::kErrDescription)); }
  // Count and item are separate reads that each fetch the collection anew, so a loop over the
  // libraries sees changes made between its steps.
  int32_t LibraryCount() override { return CollectionCount(Libraries().get()); }
  std::shared_ptr<dm::Library> LibraryItem(int32_t index) override {
    return CollectionItem<ComLibrary>(Libraries().get(), index);
  }
  std::shared_ptr<dm::Library> CurrentLibrary() override {
    return Wrap<ComLibrary>(ObjectOf(Get(names::kCurrentLibrary)));
  }
  std::shared_ptr<dm::Library> PrimaryLibrary() override {
    return Wrap<ComLibrary>(ObjectOf(Get(names::kPrimaryLibrary)));
  }

 private:
  ComPtr<IDispatch> Libraries() {
    ComPtr<IDispatch> libraries = ObjectOf(Get(names::kLibraries));
    if (!libraries) RaiseObjectMissing(L"library collection");
    return libraries;
  }
};

class ComSession final : public dm::Session, DmObject {
 public:
  using DmObject::DmObject;
  void StartSession() override { Do(names::kStartSession); }
};

class ComQuickRetrieve final : public dm::QuickRetrieve, DmObject {
 public:
  using DmObject::DmObject;
  int16_t Show(int16_t flags) override {
    Arguments a;
    a.Short(flags);
    return ShortOf(Call(names::kShow, a));
  }
  // Reads whatever selection the object holds at the moment. If it has none, the call raises an
  // error and does not return 0.
  int32_t SelectionCount() override { return CollectionCount(Selection().get()); }
  std::shared_ptr<dm::Profile> SelectionItem(int32_t index) override {
    return CollectionItem<ComProfile>(Selection().get(), index);
  }
  std::wstring ErrDescription() override { return TextOf(Get(names::kErrDescription)); }

 private:
  ComPtr<IDispatch> Selection() {
    ComPtr<IDispatch> selection = ObjectOf(Get(names::kSelection));
    if (!selection) RaiseObjectMissing(L"selection");
    return selection;
  }
};

class ComSqlQuery final : public dm::SqlQuery, DmObject {
 public:
  using DmObject::DmObject;
  void SetLibrary(const std::wstring& library_name) override {
    Arguments a;
    a.Text(library_name);
    Do(names::kSetLibrary, a);
  }
  void SetSecurityToken(const std::wstring& token) override {
    Arguments a;
    a.Text(token);
    Do(names::kSetSecurityToken, a);
  }
  int32_t Execute(const std::wstring& statement) override {
    Arguments a;
    a.Text(statement);
    return LongOf(Call(names::kExecute, a));
  }
  int32_t RowCount() override { return LongOf(Get(names::kRowCount)); }
  dm::Variant ColumnValue(int32_t index) override {
    Arguments a;
    a.Long(index);
    Variant value = Call(names::kColumnValue, a, kGet);
    return ToDmVariant(value.get());
  }
  void ReleaseResults() override { Do(names::kReleaseResults); }
};

// Failures of a creation that mean the PC has no such class (or no file behind it).
bool NotRegistered(HRESULT hr) {
  return hr == REGDB_E_CLASSNOTREG || hr == CO_E_DLLNOTFOUND || hr == HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) ||
         hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == CO_E_APPNOTFOUND;
}

// A new object of the DM client by its class identifier. The client cannot make one: 429
// "ActiveX component can't create object", and where the class is there but its creation failed,
// the description keeps that failure's HRESULT.
ComPtr<IDispatch> CreateDmObject(const GUID& clsid) {
  ComPtr<IDispatch> object;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(object.put()));
  if (SUCCEEDED(hr) && !object) hr = E_NOINTERFACE;
  if (SUCCEEDED(hr)) return object;
  if (NotRegistered(hr)) RaiseCannotCreateObject();
  wchar_t code[16] = {};
  swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(hr));
  throw HandledError(error_number::kCannotCreateObject,
                     std::wstring(error_text::kCannotCreateObject) + L" (" + code + L")");
}

}  // namespace

std::shared_ptr<dm::Application> ComDmClient::CreateApplication() {
  // The temporary ComPtr lives until the wrapper has been built, so the new object cannot vanish
  // in between. Logging in is left to the caller.
  return std::make_shared<ComApplication>(CreateDmObject(dm_names::kApplication).get());
}

std::shared_ptr<dm::Session> ComDmClient::CreateSession() {
  return std::make_shared<ComSession>(CreateDmObject(dm_names::kSession).get());
}

std::shared_ptr<dm::QuickRetrieve> ComDmClient::CreateQuickRetrieve() {
  return std::make_shared<ComQuickRetrieve>(CreateDmObject(dm_names::kQuickRetrieve).get());
}

std::shared_ptr<dm::SqlQuery> ComDmClient::CreateSqlQuery() {
  return std::make_shared<ComSqlQuery>(CreateDmObject(dm_names::kSqlQuery).get());
}

}  // namespace plexudo::windows
