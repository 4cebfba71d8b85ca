/*
 * Implements the dm interfaces on top of the DM client's automation objects, which are called by
 * member name. ComDmClient creates the four root objects; the others are reached through them,
 * with each object result wrapped in the matching class. A call packs its inputs into Arguments,
 * goes through DmObject::Call, and has its returned VARIANT converted by a helper that also clears
 * it. Conversion failures leave as HandledError.
 */
#include "dm/com_dm_client.h"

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
  Arguments() = default;
  // Copying is ruled out because two copies would hold the same strings and references and clear
  // them twice.
  Arguments(const Arguments&) = delete;
  Arguments& operator=(const Arguments&) = delete;
  ~Arguments() {
    for (VARIANT& v : values_) VariantClear(&v);
  }
  // Returns the list itself so that calls can be chained; the order of chaining is the order of
  // the arguments.
  Arguments& Text(const std::wstring& text) {
    VARIANT& v = Add();
    // The type is set before the string is made. Add value-initialises the slot, so if NewBstr
    // throws, the destructor finds a null string, which VariantClear accepts.
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = NewBstr(text);
    return *this;
  }
  Arguments& Long(int32_t value) {
    VARIANT& v = Add();
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
    return *this;
  }
  Arguments& Short(int16_t value) {
    VARIANT& v = Add();
    V_VT(&v) = VT_I2;
    V_I2(&v) = value;
    return *this;
  }
  Arguments& Bool(bool value) {
    VARIANT& v = Add();
    V_VT(&v) = VT_BOOL;
    V_BOOL(&v) = ToVariantBool(value);
    return *this;
  }
  // "An empty object": Nothing.
  Arguments& Nothing() {
    // A null pointer typed as VT_DISPATCH is a value in its own right; an empty VARIANT would tell
    // the callee something else.
    VARIANT& v = Add();
    V_VT(&v) = VT_DISPATCH;
    V_DISPATCH(&v) = nullptr;
    return *this;
  }
  Arguments& Object(IDispatch* object) {
    VARIANT& v = Add();
    V_VT(&v) = VT_DISPATCH;
    V_DISPATCH(&v) = object;
    // The destructor's VariantClear releases the object, so the list needs a reference of its own
    // and the caller's stays untouched.
    if (object) object->AddRef();
    return *this;
  }
  VARIANT* data() { return values_.data(); }
  UINT size() const { return static_cast<UINT>(values_.size()); }

 private:
  // The returned reference holds only until the next Add, which may move the vector's storage.
  // Moving the VARIANTs bit by bit is harmless, as the old copies are not cleared.
  VARIANT& Add() {
    values_.emplace_back();
    VariantInit(&values_.back());
    return values_.back();
  }
  std::vector<VARIANT> values_;
};

// A result VARIANT, cleared when it goes.
class Result {
 public:
  // Takes over the contents of v: the copy is bitwise, so the caller must not clear its own
  // VARIANT as well.
  explicit Result(VARIANT v) : v_(v) {}
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ~Result() { VariantClear(&v_); }
  VARIANT* get() { return &v_; }

 private:
  VARIANT v_;
};

// Declared noreturn so that functions such as ObjectOf can end with it and need no return
// statement.
[[noreturn]] void TypeMismatch() { throw HandledError(error_number::kTypeMismatch, L"Type mismatch"); }

// The source is left unchanged and the caller owns the returned VARIANT, which is why the uses
// here put it straight into a Result. Overflow counts as a mismatch too: 70000 converted to VT_I2
// fails and raises the error.
VARIANT Converted(VARIANT* value, VARTYPE vt) {
  VARIANT out;
  VariantInit(&out);
  // VARIANT_ALPHABOOL makes a Boolean turn into the words True or False instead of -1 or 0 when
  // text is asked for.
  if (FAILED(VariantChangeType(&out, value, VARIANT_ALPHABOOL, vt))) TypeMismatch();
  return out;
}

// Reduces a VARIANT to the kinds dm::Variant is given here: empty, null, Boolean, text and a
// 64-bit integer. The source stays with the caller, who still has to clear it.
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
      // Widening to 64 bits keeps the unsigned types intact: a VT_UI4 of 4000000000 would not fit
      // into a signed 32-bit integer.
      Result wide(Converted(v, VT_I8));
      return dm::Variant(static_cast<int64_t>(V_I8(wide.get())));
    }
    // Types not listed above, such as floating point numbers and dates, are passed on as text; one
    // that has no text form raises the type mismatch.
    default: {
      Result text(Converted(v, VT_BSTR));
      return dm::Variant(ToWide(V_BSTR(text.get())));
    }
  }
}

// An object of the DM client, called by name.
class DmObject {
 public:
  explicit DmObject(IDispatch* object) : caller_(object) {}

 protected:
  // The returned VARIANT belongs to the caller, who passes it to one of the conversion helpers or
  // wraps it in a Result. The arguments stay in their list, which clears them later.
  VARIANT Call(const wchar_t* name, Arguments& arguments, WORD flags = DISPATCH_METHOD) {
    return caller_.Call(name, arguments.data(), arguments.size(), flags);
  }
  VARIANT Get(const wchar_t* name) {
    Arguments none;
    return Call(name, none, kGet);
  }
  // The return value is not looked at but still has to be cleared, since a method may return a
  // string or an object.
  void Do(const wchar_t* name, Arguments& arguments) { Result ignored(Call(name, arguments)); }
  void Do(const wchar_t* name) {
    Arguments none;
    Do(name, none);
  }
  // Takes ownership of v, so a call such as TextOf(Get(name)) leaves nothing to clean up, even
  // when the conversion throws.
  static std::wstring TextOf(VARIANT v) {
    Result result(v);
    if (V_VT(result.get()) == VT_BSTR) return ToWide(V_BSTR(result.get()));
    // Null gets its own error here, while LongOf, ShortOf and BoolOf report it as a type mismatch,
    // because there it simply fails to convert. An empty value is no error and becomes empty text.
    if (V_VT(result.get()) == VT_NULL) throw HandledError(error_number::kInvalidUseOfNull, error_text::kInvalidUseOfNull);
    Result text(Converted(result.get(), VT_BSTR));
    return ToWide(V_BSTR(text.get()));
  }
  static int32_t LongOf(VARIANT v) {
    Result result(v);
    // Anything that converts is accepted: the text "12" gives 12 and an empty value gives 0.
    Result number(Converted(result.get(), VT_I4));
    return V_I4(number.get());
  }
  static int16_t ShortOf(VARIANT v) {
    Result result(v);
    // The range is checked by the conversion and not cut off: a Long of 40000 raises the type
    // mismatch instead of turning negative.
    Result number(Converted(result.get(), VT_I2));
    return V_I2(number.get());
  }
  static bool BoolOf(VARIANT v) {
    Result result(v);
    // A nonzero number counts as true, so 1 and -1 give the same answer.
    Result truth(Converted(result.get(), VT_BOOL));
    return V_BOOL(truth.get()) != VARIANT_FALSE;
  }
  // An object result; nullptr for Nothing (or no value).
  static ComPtr<IDispatch> ObjectOf(VARIANT v) {
    Result result(v);
    VARIANT* r = result.get();
    if (V_VT(r) == VT_EMPTY || V_VT(r) == VT_NULL) return {};
    // The Result releases its reference on return, so the pointer handed back has to hold one of
    // its own. A null VT_DISPATCH comes back as an empty pointer.
    if (V_VT(r) == VT_DISPATCH) return ComPtr<IDispatch>(V_DISPATCH(r));
    if (V_VT(r) == VT_UNKNOWN && V_UNKNOWN(r)) {
      ComPtr<IDispatch> object;
      // QueryInterface stores a new reference in object. An object without IDispatch could not be
      // called by name, so it falls through to the type mismatch.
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

// DmObject is a private base here, which keeps the calling helpers out of the public face of the
// class; the inherited constructor is public all the same.
class ComLookupRow final : public dm::LookupRow, DmObject {
 public:
  using DmObject::DmObject;
  dm::Variant ColumnValue(const std::wstring& column_name) override {
    Arguments a;
    a.Text(column_name);
    // Column values may be null or of differing types, so they go through ToDmVariant; TextOf
    // would raise an error on Null.
    Result value(Call(names::kColumnValue, a, kGet));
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
    // The member name comes from the caller at run time, not from dm_names, so a name the object
    // does not have shows up only when this call is made.
    Result value(Get(property_name.c_str()));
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

class ComVersion final : public dm::Version, DmObject {
 public:
  using DmObject::DmObject;
  // mode goes through unchanged and the object's number comes back as is; a nonzero or zero answer
  // is not turned into an error here.
  int32_t Lock(int32_t mode) override {
    Arguments a;
    a.Long(mode);
    return LongOf(Call(names::kLock, a));
  }
  int32_t Unlock(int32_t mode) override {
    Arguments a;
    a.Long(mode);
    return LongOf(Call(names::kUnlock, a));
  }
  std::wstring FilePath() override { return TextOf(Get(names::kFilePath)); }
  // The ObjectRef is ignored and Nothing is sent in its place, so whatever a caller passes has no
  // effect. Fetch does the same.
  int32_t NotifyUploadComplete(const dm::ObjectRef&) override {
    Arguments a;
    a.Nothing();
    return LongOf(Call(names::kNotifyUploadComplete, a));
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
  // A free function and not a DmObject member, because it works on a collection fetched for this
  // one call. The collection must be non-null, which Forms, Libraries and Selection see to.
  DispatchCaller caller(collection);
  VARIANT argument;
  // A VT_I4 owns nothing, so this VARIANT needs no VariantClear and can do without Arguments.
  V_VT(&argument) = VT_I4;
  V_I4(&argument) = index;
  VARIANT item = caller.Call(names::kItem, &argument, 1, kGet);
  Result result(item);
  // Stricter than ObjectOf: an empty value or a VT_UNKNOWN raises the type mismatch here, and only
  // a null VT_DISPATCH becomes a null pointer.
  if (V_VT(result.get()) != VT_DISPATCH) TypeMismatch();
  return V_DISPATCH(result.get()) ? std::make_shared<T>(V_DISPATCH(result.get())) : nullptr;
}

int32_t CollectionCount(IDispatch* collection) {
  DispatchCaller caller(collection);
  VARIANT count = caller.Call(names::kCount, nullptr, 0, kGet);
  Result result(count);
  Result number(Converted(result.get(), VT_I4));
  return V_I4(number.get());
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

// Holds no state of its own: library, token, statement and rows live in the wrapped object, so the
// order of calls decides what a read returns.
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
    // The index is a Long passed without adjustment, and the value may be null, which ToDmVariant
    // preserves.
    Result value(Call(names::kColumnValue, a, kGet));
    return ToDmVariant(value.get());
  }
  // Has to be called explicitly, since destroying the wrapper does not call it.
  void ReleaseResults() override { Do(names::kReleaseResults); }
};

// A new object of the DM client by its class identifier, or 429 when the client cannot make one.
ComPtr<IDispatch> CreateDmObject(const GUID& clsid) {
  ComPtr<IDispatch> object;
  // Accepts a server in this process or in one of its own on this machine. Asking for IDispatch at
  // once means that a class without it fails here and not at the first call by name.
  const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                      reinterpret_cast<void**>(object.put()));
  if (FAILED(hr) || !object) RaiseCannotCreateObject();
  return object;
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
