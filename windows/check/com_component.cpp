/*
 * Drives the registered plug-in DLL as an ordinary early-bound COM client and reports whether the
 * registered DLL suits this program's architecture. Thin owners for interface pointers, BSTRs and
 * SAFEARRAYs sit at the bottom, and the component wrapper above them turns COM results into C++
 * values and failed calls into exceptions. Calls have an order: the connection object is created
 * first, then initialised with the two host objects, then connected. Connecting also stores the
 * login that the catalogue object reuses when it is first needed, while the output handler is
 * fetched from the connection. The DLL calls back into the host objects by name through IDispatch.
 */
#include "com_component.h"

#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "plexudo_h.h"

namespace plexudo::check {
namespace {

// An interface pointer released when it leaves scope.
template <typename T>
class Com {
 public:
  Com() = default;
  ~Com() { Reset(); }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  void Reset() {
    if (pointer_) pointer_->Release();
    pointer_ = nullptr;
  }
  // For out parameters: the callee overwrites the pointer without releasing it, so the one held is
  // released first. What the callee writes is then owned here.
  T** Put() {
    Reset();
    return &pointer_;
  }
  T* operator->() const { return pointer_; }
  T* get() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

 private:
  T* pointer_ = nullptr;
};

// A BSTR released when it leaves scope.
class Bstr {
 public:
  // The length is passed explicitly, so a text with embedded null characters is copied whole.
  explicit Bstr(const std::wstring& text = L"")
      : text_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  ~Bstr() { SysFreeString(text_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return text_; }
  // The old string is freed before its address is handed out, because the callee stores a new one
  // over it, which this object then frees.
  BSTR* Put() {
    SysFreeString(text_);
    text_ = nullptr;
    return &text_;
  }
  // A null BSTR is a valid empty string in COM, so it reads as empty text.
  std::wstring Text() const { return text_ ? std::wstring(text_, SysStringLen(text_)) : std::wstring(); }

 private:
  BSTR text_;
};

// SafeArrayDestroy, but an array of the component's PluginParameter records has each record's texts
// and choices freed here first and is then freed as plain memory: Wine's IRecordInfo::RecordClear
// hands a record's SAFEARRAY field's address instead of the array to SafeArrayDestroy, which
// corrupts the heap of a 32-bit process.
void DestroyArray(SAFEARRAY* array) {
  // Only an unlocked, one-dimensional record array that has data takes the special path.
  // SafeArrayDestroy refuses a locked array, so emptying its records first would leave a live
  // array with its contents gone.
  if ((array->fFeatures & FADF_RECORD) && array->cLocks == 0 && array->cDims == 1 && array->pvData) {
    IRecordInfo* info = nullptr;
    BSTR name = nullptr;
    // SafeArrayGetRecordInfo hands out its own reference, which is released as soon as the
    // record's name is read.
    if (SUCCEEDED(SafeArrayGetRecordInfo(array, &info)) && info) {
      info->GetName(&name);
      info->Release();
    }
    const bool parameters = name && std::wstring(name, SysStringLen(name)) == L"PluginParameter";
    SysFreeString(name);
    if (parameters) {
      auto* records = static_cast<::PluginParameter*>(array->pvData);
      // With a single dimension, rgsabound[0] holds the full element count. Indexing pvData from 0
      // makes the lower bound irrelevant.
      for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i) {
        ::PluginParameter& record = records[i];
        for (BSTR text : {record.Identifier, record.DisplayName, record.Value, record.Description, record.FurtherText})
          SysFreeString(text);
        // Choices is an array of its own, and here the array itself is passed, not the address of
        // the field.
        if (record.Choices) SafeArrayDestroy(record.Choices);
        // Zeroing the record leaves no pointer behind to a text or array that has just been freed.
        record = {};
      }
      // Releases the array's reference on the record description. This must come before the flag
      // is cleared, since SafeArraySetRecordInfo rejects an array without FADF_RECORD.
      SafeArraySetRecordInfo(array, nullptr);
      // Without the flag, the SafeArrayDestroy below no longer clears the records one by one and
      // only frees the memory.
      array->fFeatures &= static_cast<USHORT>(~FADF_RECORD);
    }
  }
  SafeArrayDestroy(array);
}

// A SAFEARRAY destroyed when it leaves scope.
class Array {
 public:
  Array() = default;
  ~Array() { Reset(); }
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;
  void Reset() {
    if (array_) DestroyArray(array_);
    array_ = nullptr;
  }
  SAFEARRAY** Put() {
    Reset();
    return &array_;
  }
  // After a by-reference call: the callee may have destroyed the array passed and made another.
  void Replaced(SAFEARRAY* array) { array_ = array; }
  SAFEARRAY* get() const { return array_; }
  // The starting bounds 0 and -1 give a count of 0 if the bounds cannot be read. Bounds 1 to 3
  // give 3 - 1 + 1 = 3, and an empty vector (0 to -1) gives 0.
  LONG Count() const {
    if (!array_) return 0;
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array_, 1, &lower);
    SafeArrayGetUBound(array_, 1, &upper);
    return upper - lower + 1;
  }
  // The elements as type T, in order (the lower bound may be any).
  template <typename T>
  std::vector<T> Elements() const {
    std::vector<T> out;
    if (!array_ || Count() <= 0) return out;
    T* data = nullptr;
    if (FAILED(SafeArrayAccessData(array_, reinterpret_cast<void**>(&data)))) return out;
    // A plain copy of the element values: BSTRs and nested arrays inside them still belong to this
    // array, so they must not be freed by the caller or used after the array is destroyed.
    out.assign(data, data + Count());
    // Ends the lock taken by SafeArrayAccessData; an array that stays locked cannot be destroyed.
    SafeArrayUnaccessData(array_);
    return out;
  }
  // Unlike Elements, this copies the characters, so the result outlives the array.
  std::vector<std::wstring> Texts() const {
    std::vector<std::wstring> out;
    for (BSTR text : Elements<BSTR>()) out.emplace_back(text ? std::wstring(text, SysStringLen(text)) : L"");
    return out;
  }

 private:
  SAFEARRAY* array_ = nullptr;
};

std::string Narrow(const std::wstring& text) { return Utf8(text); }

// A failed call: the HRESULT and the component's error information.
[[noreturn]] void Fail(const char* call, HRESULT hr) {
  // The message reads, for E_FAIL from a call named IConnection_Connect, "IConnection_Connect
  // failed 0x80004005", followed by a colon and the component's description when there is one.
  std::string text = std::string(call) + " failed";
  char number[16];
  std::snprintf(number, sizeof number, " 0x%08lX", static_cast<unsigned long>(hr));
  text += number;
  IErrorInfo* info = nullptr;
  // GetErrorInfo answers S_FALSE when no error object is set, which is a success code too, so the
  // test is for S_OK exactly.
  if (GetErrorInfo(0, &info) == S_OK && info) {
    BSTR description = nullptr;
    if (SUCCEEDED(info->GetDescription(&description)) && description) {
      text += ": " + Narrow(std::wstring(description, SysStringLen(description)));
      SysFreeString(description);
    }
    info->Release();
  }
  throw std::runtime_error(text);
}
// Only failure codes throw. Success codes such as S_FALSE pass, and a method's own yes or no
// arrives separately in its VARIANT_BOOL.
void Check(const char* call, HRESULT hr) {
  if (FAILED(hr)) Fail(call, hr);
}

// The host objects: IDispatch by name, as the component calls them.
class HostObject : public IDispatch {
 public:
  virtual ~HostObject() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // Only the two base interfaces are answered, both with the same pointer.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  // Zero says that there is no type information, so callers have to go through GetIDsOfNames and
  // Invoke.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // A member's DISPID is its position in Members plus one, compared without regard to case: for
  // the console log, "writetext" gives 2. An unknown name fails the call, but the remaining names
  // are still looked up.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    const std::vector<std::wstring> members = Members();
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      for (size_t m = 0; m < members.size(); ++m)
        if (_wcsicmp(members[m].c_str(), names[i]) == 0) ids[i] = static_cast<DISPID>(m + 1);
      if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    // With two members, ids 1 and 2 pass; 0 and the negative standard ids are refused. The invoke
    // flags are not looked at, so a property read runs a member just as a method call does.
    if (id < 1 || static_cast<size_t>(id) > Members().size()) return DISP_E_MEMBERNOTFOUND;
    // The arguments come last to first.
    std::vector<VARIANT*> arguments;
    // For a call (a, b) rgvarg holds b, a; counting down from cArgs pushes rgvarg[1] = a first, so
    // Call sees the arguments in written order. Missing parameters give an empty list.
    for (UINT i = parameters ? parameters->cArgs : 0; i > 0; --i) arguments.push_back(&parameters->rgvarg[i - 1]);
    std::wstring answer;
    const HRESULT hr = Call(id, arguments, answer);
    // The caller may pass no result when it ignores the answer. Otherwise it receives a newly
    // allocated BSTR, which it has to free, and a member that sets no answer returns an empty
    // text.
    if (SUCCEEDED(hr) && result) {
      VariantInit(result);
      V_VT(result) = VT_BSTR;
      V_BSTR(result) = SysAllocStringLen(answer.data(), static_cast<UINT>(answer.size()));
    }
    return hr;
  }

 protected:
  // The order is part of the contract: Call receives the one-based position in this list, so
  // reordering the names means changing the numbers tested there.
  virtual std::vector<std::wstring> Members() const = 0;
  virtual HRESULT Call(DISPID id, const std::vector<VARIANT*>& arguments, std::wstring& answer) = 0;

  // Converts into a separate VARIANT, so the caller's argument stays unchanged and a number is
  // accepted where a text is expected.
  static HRESULT Text(VARIANT* argument, std::wstring& text) {
    VARIANT converted;
    VariantInit(&converted);
    const HRESULT hr = VariantChangeType(&converted, argument, 0, VT_BSTR);
    if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
    text.assign(V_BSTR(&converted), SysStringLen(V_BSTR(&converted)));
    VariantClear(&converted);
    return S_OK;
  }

 private:
  // Starts at 1 for whoever creates the object, which must call Release once.
  LONG references_ = 1;
};

// The console log: every line to the check, which shows it.
class ConsoleLog final : public HostObject {
 public:
  explicit ConsoleLog(std::function<void(const LogEntry&)> sink) : sink_(std::move(sink)) {}

 protected:
  std::vector<std::wstring> Members() const override { return {L"WriteLog", L"WriteText"}; }
  HRESULT Call(DISPID id, const std::vector<VARIANT*>& arguments, std::wstring&) override {
    // Member 1, WriteLog, takes a text and a level; member 2, WriteText, takes the text alone and
    // leaves the entry's level at its default.
    if (arguments.size() != (id == 1 ? 2u : 1u)) return DISP_E_BADPARAMCOUNT;
    LogEntry entry;
    if (FAILED(Text(arguments[0], entry.text))) return DISP_E_TYPEMISMATCH;
    if (id == 1) {
      VARIANT level;
      VariantInit(&level);
      if (FAILED(VariantChangeType(&level, arguments[1], 0, VT_I4))) return DISP_E_TYPEMISMATCH;
      entry.level = V_I4(&level);
    }
    sink_(entry);
    return S_OK;
  }

 private:
  std::function<void(const LogEntry&)> sink_;
};

// The host's settings: no job settings, and no placeholders to expand (a text comes back as it is).
class HostSettings final : public HostObject {
 protected:
  std::vector<std::wstring> Members() const override { return {L"ReadSystemValue"}; }
  HRESULT Call(DISPID, const std::vector<VARIANT*>& arguments, std::wstring& answer) override {
    if (arguments.size() != 2) return DISP_E_BADPARAMCOUNT;
    std::wstring path, text;
    if (FAILED(Text(arguments[0], path)) || FAILED(Text(arguments[1], text))) return DISP_E_TYPEMISMATCH;
    // Any other path is answered with success and an empty text, so the component sees a missing
    // setting and not an error.
    if (path == L"System\\Global\\ReplaceSystemPlaceholders") answer = text;
    return S_OK;
  }
};

// The two failures read differently: an unknown ProgID is reported as not registered, while a
// class that is registered but cannot be created carries its HRESULT. CLSCTX_INPROC_SERVER loads
// the DLL into this process.
template <typename Interface>
void CreateByProgId(const wchar_t* prog_id, const IID& iid, Com<Interface>& object) {
  CLSID clsid{};
  if (FAILED(CLSIDFromProgID(prog_id, &clsid)))
    throw std::runtime_error(Narrow(prog_id) + " is not registered");
  const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(object.Put()));
  if (FAILED(hr)) Fail(("creating " + Narrow(prog_id)).c_str(), hr);
}

// Sets the values of a parameter array the component made, by identifier.
void SetValues(SAFEARRAY* array, const std::vector<std::pair<std::wstring, std::wstring>>& values) {
  ::PluginParameter* records = nullptr;
  Check("reading the parameter list", SafeArrayAccessData(array, reinterpret_cast<void**>(&records)));
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(array, 1, &lower);
  SafeArrayGetUBound(array, 1, &upper);
  // The data pointer addresses the first element whatever the lower bound is, so bounds 1 to 3 are
  // walked as 0 to 2.
  for (LONG i = 0; i <= upper - lower; ++i) {
    const std::wstring identifier =
        records[i].Identifier ? std::wstring(records[i].Identifier, SysStringLen(records[i].Identifier)) : L"";
    for (const auto& [name, value] : values) {
      // Identifiers must match exactly, case included. A name that the component does not list is
      // skipped silently, and when a name is given twice the later value stays.
      if (name != identifier) continue;
      // The record owns its text, so the old one is freed before it is replaced; the new one is
      // freed along with the array.
      SysFreeString(records[i].Value);
      records[i].Value = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
    }
  }
  SafeArrayUnaccessData(array);
}

// Wraps the connection, the catalogue and the output handler. Apart from CreateConnection, which
// returns its reason as text, a failed call here is raised as std::runtime_error.
class ComComponent final : public Component {
 public:
  explicit ComComponent(std::wstring security_token) : security_token_(std::move(security_token)) {}
  ~ComComponent() override {
    // The component's interfaces go first and this program's own references to the log and the
    // settings last, so both host objects are still there if the component calls them while it
    // shuts down.
    output_.Reset();
    edocs_.Reset();
    connection_.Reset();
    if (log_) log_->Release();
    if (settings_) settings_->Release();
  }

  bool CreateConnection(std::string& why) override {
    try {
      CreateByProgId(L"Plexudo.Connection_Class", __uuidof(::IConnection), connection_);
    } catch (const std::exception& error) {
      why = error.what();
      return false;
    }
    return true;
  }
  bool Initialise(std::function<void(const LogEntry&)> sink) override {
    log_ = new ConsoleLog(std::move(sink));
    settings_ = new HostSettings;
    // The call takes the addresses of the pointers, so local copies are passed; the members keep
    // the references to be released later even if the callee changes what it was given.
    IDispatch* settings = settings_;
    IDispatch* log = log_;
    VARIANT_BOOL result = VARIANT_FALSE;
    Check("IConnection_Initialise", connection_->IConnection_Initialise(&settings, &log, &result));
    return result == VARIANT_TRUE;
  }
  bool Connect(const std::wstring& library, const std::wstring& user, const std::wstring& password) override {
    // Kept because EDocs() logs in separately, and only when a catalogue call first needs it.
    library_ = library;
    user_ = user;
    password_ = password;
    Array parameters;
    Check("IConnection_ConnectionParameters", connection_->get_IConnection_ConnectionParameters(parameters.Put()));
    // The component supplies the parameter records and only their values are filled in here, so
    // its other fields go back as it made them.
    SetValues(parameters.get(), {{L"library", library}, {L"username", user}, {L"password", password}});
    SAFEARRAY* passed = parameters.get();
    VARIANT_BOOL result = VARIANT_FALSE;
    const HRESULT hr = connection_->IConnection_Connect(&passed, &result);
    // A by-reference array may come back replaced.
    parameters.Replaced(passed);
    // Checked only after the array is taken back: throwing earlier would make the destructor free
    // a pointer that the callee may already have destroyed.
    Check("IConnection_Connect", hr);
    return result == VARIANT_TRUE;
  }
  std::vector<std::wstring> GetLibraryNames() override {
    Array names;
    Check("GetLibraryNames", EDocs()->GetLibraryNames(names.Put()));
    return names.Texts();
  }
  std::vector<std::wstring> GetProfileFormNames() override {
    Array names;
    Bstr filter;
    Check("GetProfileFormNames", EDocs()->GetProfileFormNames(filter.get(), names.Put()));
    return names.Texts();
  }
  bool GetProfileFormColumns(const std::wstring& form, std::vector<FormColumn>& columns) override {
    Bstr name(form), application;
    Array names, types, lengths, read_only;
    // By-reference arrays go in as well as out, so each starts as an empty vector of the element
    // type its column data has.
    SAFEARRAY* arrays[4] = {SafeArrayCreateVector(VT_BSTR, 0, 0), SafeArrayCreateVector(VT_I4, 0, 0),
                            SafeArrayCreateVector(VT_I2, 0, 0), SafeArrayCreateVector(VT_BOOL, 0, 0)};
    VARIANT_BOOL result = VARIANT_FALSE;
    const HRESULT hr = EDocs()->GetProfileFormColumns(name.get(), application.get(), &arrays[0], &arrays[1],
                                                      &arrays[2], &arrays[3], &result);
    // All four are taken back before the result is checked, so they are freed on failure as well.
    names.Replaced(arrays[0]);
    types.Replaced(arrays[1]);
    lengths.Replaced(arrays[2]);
    read_only.Replaced(arrays[3]);
    Check("GetProfileFormColumns", hr);
    const auto column_names = names.Texts();
    const auto column_types = types.Elements<LONG>();
    const auto column_read_only = read_only.Elements<VARIANT_BOOL>();
    // The names decide the number of columns, which are appended to the caller's list. A shorter
    // companion array falls back to defaults: with three names and two types, the third column
    // gets type 2.
    for (size_t i = 0; i < column_names.size(); ++i)
      columns.push_back({column_names[i], i < column_types.size() ? static_cast<int32_t>(column_types[i]) : 2,
                         i < column_read_only.size() && column_read_only[i] != VARIANT_FALSE});
    return result == VARIANT_TRUE;
  }
  bool RequiresRecordInFile(const std::wstring& library) override {
    Bstr token(security_token_), name(library);
    VARIANT_BOOL result = VARIANT_FALSE;
    Check("RequiresRecordInFile", EDocs()->RequiresRecordInFile(token.get(), name.get(), &result));
    return result == VARIANT_TRUE;
  }
  std::vector<std::pair<std::wstring, std::wstring>> OutputParameters() override {
    // Put destroys the list held before, so values set in it earlier are dropped. The new list
    // stays in the member because OutputDocument fills in and passes that same array.
    Check("IOutput_OutputParameters", Output()->get_IOutput_OutputParameters(output_parameters_.Put()));
    std::vector<std::pair<std::wstring, std::wstring>> values;
    for (const ::PluginParameter& record : output_parameters_.Elements<::PluginParameter>()) {
      auto text = [](BSTR value) { return value ? std::wstring(value, SysStringLen(value)) : std::wstring(); };
      values.emplace_back(text(record.Identifier), text(record.Value));
    }
    return values;
  }
  int32_t OutputDocument(const std::wstring& path,
                         const std::vector<std::pair<std::wstring, std::wstring>>& values) override {
    // Fetches the list if OutputParameters has not been called yet. Later calls reuse it, so a
    // value that is not named again keeps what the array holds.
    if (!output_parameters_.get()) OutputParameters();
    SetValues(output_parameters_.get(), values);
    Bstr document(path), previous;
    SAFEARRAY* passed = output_parameters_.get();
    LONG result = -1;
    const HRESULT hr = Output()->IOutput_OutputDocument(document.get(), &passed, previous.get(), &result);
    // Taking the array back before the check keeps the member valid for the next document as well
    // as for the destructor.
    output_parameters_.Replaced(passed);
    Check("IOutput_OutputDocument", hr);
    return result;
  }
  std::wstring RecentDocumentNumber() override {
    Bstr number;
    LONG result = 0;
    Check("IConnection_RecentDocumentProperty", connection_->IConnection_RecentDocumentProperty(0, number.Put(), &result));
    return number.Text();
  }
  void Disconnect() override {
    // The results of both calls are ignored, so a refused disconnect does not keep the interfaces
    // from being released.
    if (edocs_) edocs_->Disconnect();
    if (connection_) connection_->IConnection_Disconnect(VARIANT_TRUE);
    output_.Reset();
    // Once this is empty, the next catalogue call creates and logs in a new object.
    edocs_.Reset();
    connection_.Reset();
  }

 private:
  // The catalogue is EDocs_Class's: a client of the component class gets one of its own, logged
  // in with the same library, user and password as the connection.
  ::_EDocs_Class* EDocs() {
    if (edocs_) return edocs_.get();
    CreateByProgId(L"Plexudo.EDocs_Class", __uuidof(::_EDocs_Class), edocs_);
    Bstr library(library_), user(user_), password(password_), error;
    VARIANT_BOOL connected = VARIANT_FALSE;
    // Two kinds of failure are told apart: a failed HRESULT is raised by Check, while a refused
    // login arrives as a false result with the component's own text in error.
    Check("EDocs_Class.Connect", edocs_->Connect(library.get(), user.get(), password.get(), error.Put(), &connected));
    if (connected != VARIANT_TRUE) throw std::runtime_error("EDocs_Class.Connect: " + Narrow(error.Text()));
    return edocs_.get();
  }
  ::IOutput* Output() {
    if (!output_) Check("IConnection_OutputHandler", connection_->get_IConnection_OutputHandler(output_.Put()));
    // A call can succeed and still hand back a null pointer, which must not reach the callers that
    // use it directly.
    if (!output_) throw std::runtime_error("IConnection_OutputHandler answered no handler");
    return output_.get();
  }

  std::wstring security_token_;
  std::wstring library_, user_, password_;
  Com<::IConnection> connection_;
  Com<::_EDocs_Class> edocs_;
  Com<::IOutput> output_;
  Array output_parameters_;
  // Raw pointers that hold the creator's reference, released in the destructor.
  ConsoleLog* log_ = nullptr;
  HostSettings* settings_ = nullptr;
};

// The machine a PE file is built for; 0 when it cannot be read.
WORD MachineOf(const std::wstring& file) {
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return 0;
  IMAGE_DOS_HEADER dos{};
  DWORD read = 0;
  WORD machine = 0;
  // Follows the PE layout: the DOS header's e_lfanew gives the file offset of the signature, and
  // the file header comes right after its four bytes. With e_lfanew 128, the signature is at 128
  // and the header at 132. Any short read or wrong signature leaves the machine at 0.
  if (ReadFile(handle, &dos, sizeof dos, &read, nullptr) && read == sizeof dos && dos.e_magic == IMAGE_DOS_SIGNATURE &&
      SetFilePointer(handle, dos.e_lfanew, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER) {
    DWORD signature = 0;
    IMAGE_FILE_HEADER header{};
    if (ReadFile(handle, &signature, sizeof signature, &read, nullptr) && signature == IMAGE_NT_SIGNATURE &&
        ReadFile(handle, &header, sizeof header, &read, nullptr) && read == sizeof header)
      machine = header.Machine;
  }
  CloseHandle(handle);
  return machine;
}

// The names must be spelled as ProgramArchitecture spells them, because FindComponent compares the
// two.
std::string MachineName(WORD machine) {
  switch (machine) {
    case IMAGE_FILE_MACHINE_AMD64:
      return "x64";
    case IMAGE_FILE_MACHINE_I386:
      return "x86";
    case IMAGE_FILE_MACHINE_ARM64:
      return "arm64";
    default:
      return "an unknown machine";
  }
}

// The file and product version of the DLL's version resource.
std::string FileVersion(const std::wstring& file) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) return "";
  std::vector<BYTE> data(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data())) return "";
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  // The returned pointer lies inside data, so it is valid only as long as that buffer.
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info) return "";
  char text[64];
  // Each 32-bit half packs two numbers: 0x00010002 and 0x00030004 give "1.2.3". The fourth number,
  // here 4, is left out.
  std::snprintf(text, sizeof text, "%lu.%lu.%lu", static_cast<unsigned long>(HIWORD(info->dwFileVersionMS)),
                static_cast<unsigned long>(LOWORD(info->dwFileVersionMS)),
                static_cast<unsigned long>(HIWORD(info->dwFileVersionLS)));
  return text;
}

}  // namespace

// ARM64 is tested first because _WIN64 is defined for it too and would name it x64.
const char* ProgramArchitecture() {
#if defined(_M_ARM64) || defined(__aarch64__)
  return "arm64";
#elif defined(_WIN64)
  return "x64";
#else
  return "x86";
#endif
}

// Stops at the first registration problem, in the order ProgID, then DLL path, then machine type.
// The where field starts as the ProgID and becomes the DLL's path once that is known.
ComponentFound FindComponent() {
  ComponentFound found;
  found.architecture = ProgramArchitecture();
  found.where = "Plexudo.Connection_Class";
  CLSID clsid{};
  if (FAILED(CLSIDFromProgID(L"Plexudo.Connection_Class", &clsid))) {
    found.problem = "the ProgID Plexudo.Connection_Class is not registered: install the Plexudo package for " +
                    found.architecture + " (or register Plexudo.dll with regsvr32)";
    return found;
  }
  wchar_t clsid_text[64] = {};
  StringFromGUID2(clsid, clsid_text, 64);
  // The registry view of this process: a 32-bit program on 64-bit Windows reads WOW6432Node.
  const std::wstring key = std::wstring(L"CLSID\\") + clsid_text + L"\\InprocServer32";
  wchar_t path[MAX_PATH * 2] = {};
  // RegGetValueW counts in bytes, so this is the size of the buffer and not its number of
  // characters.
  DWORD size = sizeof path;
  // The null value name reads the key's default value, where the DLL path is kept. This can fail
  // although the ProgID was found, since 64-bit Windows keeps separate CLSID entries for 32-bit
  // programs.
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, path,
                   &size) != ERROR_SUCCESS) {
    found.problem = "Connection_Class " + Narrow(clsid_text) + " is not registered for " + found.architecture +
                    " programs: install the " + found.architecture + " Plexudo package (a " +
                    (found.architecture == std::string("x86") ? "32" : "64") +
                    "-bit capture application needs the DLL of its own architecture)";
    return found;
  }
  const std::wstring file(path);
  found.where = Narrow(file);
  found.details.push_back("Plexudo.Connection_Class " + Narrow(clsid_text));
  const WORD machine = MachineOf(file);
  found.version = FileVersion(file);
  if (found.version.empty()) found.version = "(no version resource)";
  // Zero is handled first, so an unreadable file is reported as such and not as one built for an
  // unknown machine.
  if (machine == 0) {
    found.problem = "the registered DLL " + found.where + " cannot be read";
  } else if (MachineName(machine) != found.architecture) {
    found.problem = "the registered DLL " + found.where + " is built for " + MachineName(machine) + ", not for " +
                    found.architecture + ": register the " + found.architecture + " Plexudo.dll";
  }
  return found;
}

// Makes only the wrapper; no COM object exists until CreateConnection is called.
std::unique_ptr<Component> MakeComComponent(std::wstring security_token) {
  return std::make_unique<ComComponent>(std::move(security_token));
}

}  // namespace plexudo::check
