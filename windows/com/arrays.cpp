/*
 * Copies data between automation SAFEARRAYs and the core's vectors, and frees arrays together with
 * what their elements own. Readers check dimension and element type before they lock the data,
 * then copy each element out, so the vector does not depend on the array afterwards. Makers fill
 * an array held by a SafeArray and detach it at the end, so a throw on the way frees what was
 * built. Failures are thrown as ComFailure or HandledError, which Barrier turns into an HRESULT at
 * the entry point. DestroyArray alone is noexcept, because SafeArray's destructor calls it.
 */
#include "com/arrays.h"

#include <cstring>

#include "com/com_support.h"
#include "com/type_library.h"
#include "com/identifiers.h"
#include "foundation/handled_error.h"

namespace plexudo::windows {
namespace {

[[noreturn]] void TypeMismatch() { FailWith(DISP_E_TYPEMISMATCH); }

// Access to an array's elements for as long as it lives.
class ArrayData {
 public:
  // The access locks the array. If it fails, the constructor throws and the destructor does not
  // run, so each unlock has a matching lock.
  explicit ArrayData(SAFEARRAY* array) : array_(array) { Check(SafeArrayAccessData(array_, &data_)); }
  ArrayData(const ArrayData&) = delete;
  ArrayData& operator=(const ArrayData&) = delete;
  ~ArrayData() { SafeArrayUnaccessData(array_); }
  template <typename T>
  T* as() const { return static_cast<T*>(data_); }

 private:
  // Borrowed: the array must outlive this object, and it cannot be destroyed while this object
  // holds the lock.
  SAFEARRAY* array_;
  void* data_ = nullptr;
};

// The element count of a one-dimensional array of the element type vt (0 for a null array).
size_t CheckedCount(SAFEARRAY* array, VARTYPE vt) {
  // Bounds 3 to 5 count as 3 elements, and the empty array's bounds 0 to -1 as 0. The exact type
  // match is what allows callers to cast the raw data to their element type.
  if (!array) return 0;
  if (SafeArrayGetDim(array) != 1) TypeMismatch();
  VARTYPE actual = VT_EMPTY;
  Check(SafeArrayGetVartype(array, &actual));
  if (actual != vt) TypeMismatch();
  LONG lower = 0, upper = -1;
  Check(SafeArrayGetLBound(array, 1, &lower));
  Check(SafeArrayGetUBound(array, 1, &upper));
  return upper < lower ? 0 : static_cast<size_t>(upper - lower + 1);
}

// VT_EMPTY for a null array, so ReadTyped passes null on to ReadPlain, which answers an empty
// vector.
VARTYPE ElementType(SAFEARRAY* array) {
  VARTYPE vt = VT_EMPTY;
  if (array) Check(SafeArrayGetVartype(array, &vt));
  return vt;
}

// VT_RECORD says only that the elements are some record. The GUID tells which one, and without
// this check a foreign record's memory would be read with the wrong layout.
void CheckRecordType(SAFEARRAY* array, const GUID& record_id) {
  IRecordInfo* info = nullptr;
  Check(SafeArrayGetRecordInfo(array, &info));
  GUID actual{};
  const HRESULT hr = info->GetGuid(&actual);
  // Released before hr is checked, because Check may throw and the reference would then leak.
  info->Release();
  Check(hr);
  if (!IsEqualGUID(actual, record_id)) TypeMismatch();
}

// A count of 0 gives an empty array with bounds 0 to -1, not a null one.
SAFEARRAY* NewVector(VARTYPE vt, size_t count) {
  SAFEARRAY* array = SafeArrayCreateVector(vt, 0, static_cast<ULONG>(count));
  if (!array) FailWith(E_OUTOFMEMORY);
  return array;
}

SAFEARRAY* NewRecordVector(const GUID& record_id, size_t count) {
  SAFEARRAYBOUND bound{static_cast<ULONG>(count), 0};
  SAFEARRAY* array = SafeArrayCreateEx(VT_RECORD, 1, &bound, RecordInfoOf(record_id));
  if (!array) FailWith(E_OUTOFMEMORY);
  return array;
}

// The element is passed to convert while the array is locked, so convert has to copy whatever the
// element points to, as ToWide does for a BSTR.
template <typename Element, typename Value, typename Convert>
std::vector<Value> ReadPlain(SAFEARRAY* array, VARTYPE vt, Convert convert) {
  const size_t count = CheckedCount(array, vt);
  std::vector<Value> values;
  if (count == 0) return values;
  values.reserve(count);
  ArrayData data(array);
  for (size_t i = 0; i < count; ++i) values.push_back(convert(data.as<Element>()[i]));
  return values;
}

// An array of vt, or a script's array of variants whose elements are converted to vt.
template <typename Element, typename Value, typename Convert>
std::vector<Value> ReadTyped(SAFEARRAY* array, VARTYPE vt, Convert convert) {
  if (ElementType(array) != VT_VARIANT) return ReadPlain<Element, Value>(array, vt, convert);
  return ReadPlain<VARIANT, Value>(array, VT_VARIANT, [&](VARIANT& element) {
    Variant typed;
    // Converts into a separate variant, so the script's own element keeps its type.
    // VARIANT_ALPHABOOL makes a boolean read as text "True" or "False" instead of "-1" or "0". For
    // VT_I2 the text "12" gives 12, 70000 overflows and "abc" is a type mismatch.
    const HRESULT hr = VariantChangeType(typed.get(), &element, VARIANT_ALPHABOOL, vt);
    if (hr == DISP_E_OVERFLOW) throw HandledError(error_number::kOverflow, L"Overflow");
    if (FAILED(hr)) TypeMismatch();
    Element value;
    // For a BSTR this copies just the pointer, which typed still owns and frees at the end of this
    // call; convert must finish its copy before then.
    std::memcpy(&value, &typed.bstrVal, sizeof(Element));  // every member of the union starts here
    return convert(value);
  });
}

template <typename Element, typename Values, typename Convert>
SAFEARRAY* MakePlain(const Values& values, VARTYPE vt, Convert convert) {
  SafeArray array(NewVector(vt, values.size()));
  if (!values.empty()) {
    // Elements are stored directly, so a new BSTR from convert passes to the array without a
    // second copy. The inner scope ends the lock before the array is detached or, after a throw,
    // destroyed, since a locked array cannot be destroyed.
    ArrayData data(array.get());
    for (size_t i = 0; i < values.size(); ++i) data.as<Element>()[i] = convert(values[i]);
  }
  return array.detach();
}

}  // namespace

std::vector<std::wstring> ReadTexts(SAFEARRAY* array) {
  return ReadTyped<BSTR, std::wstring>(array, VT_BSTR, [](BSTR b) { return ToWide(b); });
}

std::vector<int16_t> ReadShorts(SAFEARRAY* array) {
  return ReadTyped<SHORT, int16_t>(array, VT_I2, [](SHORT v) { return static_cast<int16_t>(v); });
}

std::vector<bool> ReadBools(SAFEARRAY* array) {
  // Any value but 0 reads as true, so a caller that writes 1 instead of VARIANT_TRUE (-1) is
  // understood.
  return ReadTyped<VARIANT_BOOL, bool>(array, VT_BOOL, [](VARIANT_BOOL v) { return v != VARIANT_FALSE; });
}

std::vector<Field_Types_Enum> ReadFieldTypes(SAFEARRAY* array) {
  return ReadTyped<LONG, Field_Types_Enum>(array, VT_I4, [](LONG v) { return static_cast<Field_Types_Enum>(v); });
}

SAFEARRAY* MakeTexts(const std::vector<std::wstring>& values) {
  return MakePlain<BSTR>(values, VT_BSTR, [](const std::wstring& v) { return NewBstr(v); });
}

SAFEARRAY* MakeShorts(const std::vector<int16_t>& values) {
  return MakePlain<SHORT>(values, VT_I2, [](int16_t v) { return static_cast<SHORT>(v); });
}

SAFEARRAY* MakeBools(const std::vector<bool>& values) {
  return MakePlain<VARIANT_BOOL>(values, VT_BOOL, [](bool v) { return ToVariantBool(v); });
}

SAFEARRAY* MakeFieldTypes(const std::vector<Field_Types_Enum>& values) {
  return MakePlain<LONG>(values, VT_I4, [](Field_Types_Enum v) { return static_cast<LONG>(v); });
}

// Unlike the readers of plain types, this one takes no array of variants: the elements have to be
// the type library's ::PluginParameter records.
std::vector<PluginParameter> ReadParameters(SAFEARRAY* array) {
  const size_t count = CheckedCount(array, VT_RECORD);
  std::vector<PluginParameter> values;
  if (count == 0) return values;
  CheckRecordType(array, __uuidof(::PluginParameter));
  ArrayData data(array);
  values.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const ::PluginParameter& in = data.as<::PluginParameter>()[i];
    PluginParameter out;
    out.identifier = ToWide(in.Identifier);
    out.display_name = ToWide(in.DisplayName);
    out.value = ToWide(in.Value);
    out.kind = in.Kind;
    out.description = ToWide(in.Description);
    // The nested list follows the rules of ReadTexts: null gives no choices, and an array of
    // variants is converted to texts.
    out.choices = ReadTexts(in.Choices);
    out.further_text = ToWide(in.FurtherText);
    out.flag = in.Flag != VARIANT_FALSE;
    values.push_back(std::move(out));
  }
  return values;
}

SAFEARRAY* MakeParameters(const std::vector<PluginParameter>& values) {
  SafeArray array(NewRecordVector(__uuidof(::PluginParameter), values.size()));
  if (!values.empty()) {
    // If an allocation throws part way, this lock ends first and then the SafeArray's destructor
    // runs DestroyArray, which frees the strings and lists already stored in the records.
    ArrayData data(array.get());
    for (size_t i = 0; i < values.size(); ++i) {
      const PluginParameter& in = values[i];
      ::PluginParameter& out = data.as<::PluginParameter>()[i];
      out.Identifier = NewBstr(in.identifier);
      out.DisplayName = NewBstr(in.display_name);
      out.Value = NewBstr(in.value);
      out.Kind = in.kind;
      out.Description = NewBstr(in.description);
      // No choices become an empty array, not a null one; the record owns it, and Clear destroys
      // it.
      out.Choices = MakeTexts(in.choices);
      out.FurtherText = NewBstr(in.further_text);
      out.Flag = ToVariantBool(in.flag);
    }
  }
  return array.detach();
}

std::vector<UploadField> ReadUploadFields(SAFEARRAY* array) {
  const size_t count = CheckedCount(array, VT_RECORD);
  std::vector<UploadField> values;
  if (count == 0) return values;
  // Comes after the count because an empty array is answered before its record type is looked at.
  CheckRecordType(array, __uuidof(::UploadField));
  ArrayData data(array);
  values.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const ::UploadField& in = data.as<::UploadField>()[i];
    UploadField out;
    out.name = ToWide(in.Name);
    out.value = ToWide(in.Value);
    out.further_text = ToWide(in.FurtherText);
    out.type_list = ReadTexts(in.TypeList);
    out.type_name = ToWide(in.TypeName);
    // The numbers and flags from here on are carried over as they are, and MakeUploadFields writes
    // them back the same way, so they survive a round trip unchanged.
    out.switches = in.Switches;
    out.number_1 = in.Number1;
    out.number_2 = in.Number2;
    out.reserved = in.Reserved;
    out.next_to_last_flag = in.NextToLastFlag;
    out.last_flag = in.LastFlag;
    values.push_back(std::move(out));
  }
  return values;
}

SAFEARRAY* MakeUploadFields(const std::vector<UploadField>& values) {
  SafeArray array(NewRecordVector(__uuidof(::UploadField), values.size()));
  if (!values.empty()) {
    ArrayData data(array.get());
    for (size_t i = 0; i < values.size(); ++i) {
      const UploadField& in = values[i];
      ::UploadField& out = data.as<::UploadField>()[i];
      out.Name = NewBstr(in.name);
      out.Value = NewBstr(in.value);
      out.FurtherText = NewBstr(in.further_text);
      out.TypeList = MakeTexts(in.type_list);
      out.TypeName = NewBstr(in.type_name);
      out.Switches = in.switches;
      out.Number1 = in.number_1;
      out.Number2 = in.number_2;
      out.Reserved = in.reserved;
      out.NextToLastFlag = in.next_to_last_flag;
      out.LastFlag = in.last_flag;
    }
  }
  return array.detach();
}

namespace {

// Null strings and a null list are accepted by the calls below. Resetting the record at the end
// leaves no stale pointer that a later clear could free again. A field added to the record that
// owns memory needs its own line here.
void Clear(::PluginParameter& record) {
  SysFreeString(record.Identifier);
  SysFreeString(record.DisplayName);
  SysFreeString(record.Value);
  SysFreeString(record.Description);
  DestroyArray(record.Choices);
  SysFreeString(record.FurtherText);
  record = {};
}

void Clear(::UploadField& record) {
  SysFreeString(record.Name);
  SysFreeString(record.Value);
  SysFreeString(record.FurtherText);
  DestroyArray(record.TypeList);
  SysFreeString(record.TypeName);
  record = {};
}

template <typename Record>
void ClearEach(SAFEARRAY* array, size_t count) {
  void* data = nullptr;
  // Uses the raw calls instead of ArrayData, whose constructor throws: this runs inside the
  // noexcept DestroyArray, where an exception would end the process.
  if (FAILED(SafeArrayAccessData(array, &data))) return;
  for (size_t i = 0; i < count; ++i) Clear(static_cast<Record*>(data)[i]);
  SafeArrayUnaccessData(array);
}

}  // namespace

HRESULT DestroyArray(SAFEARRAY* array) noexcept {
  if (!array) return S_OK;
  // A locked array skips the clearing and goes to SafeArrayDestroy, which refuses it, so its
  // elements stay intact for whoever holds the lock.
  if ((array->fFeatures & FADF_RECORD) && array->cLocks == 0 && array->pvData) {
    GUID id{};
    IRecordInfo* info = nullptr;
    // When the record type cannot be read, id stays zero, matches neither record below, and the
    // array is left to SafeArrayDestroy.
    if (SUCCEEDED(SafeArrayGetRecordInfo(array, &info)) && info) {
      info->GetGuid(&id);
      info->Release();
    }
    // The product of all dimensions, since any array may come here: 2 by 3 gives 6 records, and
    // one empty dimension gives 0.
    size_t count = 1;
    for (USHORT d = 0; d < array->cDims; ++d) count *= array->rgsabound[d].cElements;
    const bool parameters = IsEqualGUID(id, __uuidof(::PluginParameter));
    const bool fields = IsEqualGUID(id, __uuidof(::UploadField));
    if (parameters) ClearEach<::PluginParameter>(array, count);
    if (fields) ClearEach<::UploadField>(array, count);
    if (parameters || fields) {
      // Cleared: what is left is memory, and the array's reference to the record is dropped.
      SafeArraySetRecordInfo(array, nullptr);
      // Dropped only after SafeArraySetRecordInfo, which rejects an array without this flag.
      array->fFeatures &= ~FADF_RECORD;
    }
  }
  return SafeArrayDestroy(array);
}

void ReplaceArray(SAFEARRAY** slot, SAFEARRAY* fresh) {
  // Owned before the old array is destroyed: if that fails, say because it is locked, the throw
  // frees fresh and *slot still holds the old array.
  SafeArray owned(fresh);
  if (*slot) Check(DestroyArray(*slot));
  *slot = owned.detach();
}

void CheckWritable(SAFEARRAY* array) {
  // A null array passes, as there is nothing fixed or locked in it.
  if (array && ((array->fFeatures & FADF_FIXEDSIZE) || array->cLocks > 0))
    throw HandledError(kArrayFixedOrLocked, kArrayFixedOrLockedText);
}

SAFEARRAY* ToVariantArray(SAFEARRAY* array) {
  if (!array) return nullptr;
  if (SafeArrayGetDim(array) != 1) TypeMismatch();
  VARTYPE vt = ElementType(array);
  LONG lower = 0, upper = -1;
  Check(SafeArrayGetLBound(array, 1, &lower));
  Check(SafeArrayGetUBound(array, 1, &upper));
  const ULONG count = upper < lower ? 0 : static_cast<ULONG>(upper - lower + 1);
  // The bounds are kept, so an array from 5 to 7 gives variants at 5 to 7 and the index i serves
  // both arrays.
  SafeArray variants(SafeArrayCreateVector(VT_VARIANT, lower, count));
  if (!variants.get()) FailWith(E_OUTOFMEMORY);
  for (LONG i = lower; i <= upper; ++i) {
    Variant element;
    // SafeArrayGetElement writes a bare value without a type, so the variant takes its type from
    // the array.
    V_VT(&element) = vt;
    Check(SafeArrayGetElement(array, &i, &element.bstrVal));  // every member of the union starts here
    // Stores a copy; element clears its own at the end of each turn.
    Check(SafeArrayPutElement(variants.get(), &i, element.get()));
  }
  return variants.detach();
}

SAFEARRAY* FromVariantArray(SAFEARRAY* array, VARTYPE vt) {
  if (!array) return nullptr;
  // Stricter than ReadTyped: an array that is already typed is a mismatch here, even when its type
  // is vt.
  if (SafeArrayGetDim(array) != 1 || ElementType(array) != VT_VARIANT) TypeMismatch();
  LONG lower = 0, upper = -1;
  Check(SafeArrayGetLBound(array, 1, &lower));
  Check(SafeArrayGetUBound(array, 1, &upper));
  const ULONG count = upper < lower ? 0 : static_cast<ULONG>(upper - lower + 1);
  SafeArray typed(SafeArrayCreateVector(vt, lower, count));
  if (!typed.get()) FailWith(E_OUTOFMEMORY);
  for (LONG i = lower; i <= upper; ++i) {
    Variant element;
    Check(SafeArrayGetElement(array, &i, element.get()));
    Variant converted;
    const HRESULT hr = VariantChangeType(converted.get(), element.get(), VARIANT_ALPHABOOL, vt);
    if (hr == DISP_E_OVERFLOW) throw HandledError(error_number::kOverflow, L"Overflow");
    if (FAILED(hr)) TypeMismatch();
    // SafeArrayPutElement wants a BSTR itself but the address of any other value. Passing the
    // address for a text would make it copy from the variant's memory as if that were the string.
    void* value = vt == VT_BSTR ? static_cast<void*>(V_BSTR(&converted)) : static_cast<void*>(&converted.bstrVal);
    Check(SafeArrayPutElement(typed.get(), &i, value));
  }
  // The script's array keeps what it was: fixed, or locked while the script walks it.
  typed.get()->fFeatures |= array->fFeatures & FADF_FIXEDSIZE;
  return typed.detach();
}

}  // namespace plexudo::windows
