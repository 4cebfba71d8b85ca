#pragma once
// SAFEARRAYs of the type library and the core's vectors, in both directions. Arrays the plug-in
// makes are one-dimensional with lower bound 0; arrays it reads may have any lower bound, and
// element i of the vector is the array's element lower bound + i.
#include "win32.h"
#include <oaidl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/shared_objects.h"
#include "host/host_contract.h"

namespace plexudo::windows {

// SafeArrayDestroy, but an array of PluginParameter or UploadField records has its elements
// cleared by their fields here rather than by IRecordInfo::RecordClear: Wine's RecordClear passes
// a SAFEARRAY field's address instead of the array to SafeArrayDestroy, which frees memory beside
// the record in a 32-bit process. The array is then destroyed as plain memory. A null array is S_OK.
HRESULT DestroyArray(SAFEARRAY* array) noexcept;

// An owned SAFEARRAY.
class SafeArray {
 public:
  explicit SafeArray(SAFEARRAY* array = nullptr) : array_(array) {}
  SafeArray(const SafeArray&) = delete;
  SafeArray& operator=(const SafeArray&) = delete;
  ~SafeArray() { DestroyArray(array_); }
  SAFEARRAY* get() const { return array_; }
  SAFEARRAY* detach() {
    SAFEARRAY* array = array_;
    array_ = nullptr;
    return array;
  }

 private:
  SAFEARRAY* array_;
};

// Readers: a null array reads as an empty vector; an array of another element type or of more
// than one dimension raises a type mismatch.
std::vector<std::wstring> ReadTexts(SAFEARRAY* array);
std::vector<int16_t> ReadShorts(SAFEARRAY* array);
std::vector<bool> ReadBools(SAFEARRAY* array);
std::vector<Field_Types_Enum> ReadFieldTypes(SAFEARRAY* array);
std::vector<PluginParameter> ReadParameters(SAFEARRAY* array);
std::vector<UploadField> ReadUploadFields(SAFEARRAY* array);

// Makers: new arrays with lower bound 0, owned by the caller.
SAFEARRAY* MakeTexts(const std::vector<std::wstring>& values);
SAFEARRAY* MakeShorts(const std::vector<int16_t>& values);
SAFEARRAY* MakeBools(const std::vector<bool>& values);
SAFEARRAY* MakeFieldTypes(const std::vector<Field_Types_Enum>& values);
SAFEARRAY* MakeParameters(const std::vector<PluginParameter>& values);
SAFEARRAY* MakeUploadFields(const std::vector<UploadField>& values);

// Puts a new array in a by-reference slot, destroying the array that was there.
void ReplaceArray(SAFEARRAY** slot, SAFEARRAY* fresh);

// An array that a member is to write must be neither fixed in size nor locked: else error 10,
// as the runtime raises when such an array would be resized.
inline constexpr int32_t kArrayFixedOrLocked = 10;
inline constexpr wchar_t kArrayFixedOrLockedText[] = L"This array is fixed or temporarily locked";
void CheckWritable(SAFEARRAY* array);

// A script's arrays hold variants. Conversions between them and the typed arrays of the members,
// keeping the lower bound; new arrays owned by the caller (null for null).
SAFEARRAY* ToVariantArray(SAFEARRAY* array);
SAFEARRAY* FromVariantArray(SAFEARRAY* array, VARTYPE vt);

}  // namespace plexudo::windows
