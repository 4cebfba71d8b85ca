// The records as the type library describes them against the C++ structs the shell fills: a
// SAFEARRAY of records is laid out by the library's offsets (IRecordInfo), the shell reads and
// writes it by the compiler's, so both must agree field by field on each architecture.
#include <gtest/gtest.h>

#include <cstddef>

#include "com_client.h"

namespace plexudo::windows::test {
namespace {

// One field as the compiler places it, with the type code the library should give for it.
struct FieldPlace {
  const wchar_t* name;
  size_t offset;
  VARTYPE type;
};

// `fields` must follow the library's declaration order, since the test pairs the two by index.
struct RecordLayout {
  const char* record;
  GUID id;
  size_t size;
  size_t alignment;
  std::vector<FieldPlace> fields;
};

// Offsets and sizes come from the build being tested, so no numbers are written down: a BSTR takes
// 8 bytes in a 64-bit build and 4 in a 32-bit one. A field added to either record needs an entry
// here as well. VT_SAFEARRAY says only that the member is an array; its element type is not
// compared.
std::vector<RecordLayout> CppLayouts() {
  return {
      {"PluginParameter",
       __uuidof(::PluginParameter),
       sizeof(::PluginParameter),
       alignof(::PluginParameter),
       {{L"Identifier", offsetof(::PluginParameter, Identifier), VT_BSTR},
        {L"DisplayName", offsetof(::PluginParameter, DisplayName), VT_BSTR},
        {L"Value", offsetof(::PluginParameter, Value), VT_BSTR},
        {L"Kind", offsetof(::PluginParameter, Kind), VT_I4},
        {L"Description", offsetof(::PluginParameter, Description), VT_BSTR},
        {L"Choices", offsetof(::PluginParameter, Choices), VT_SAFEARRAY},
        {L"FurtherText", offsetof(::PluginParameter, FurtherText), VT_BSTR},
        {L"Flag", offsetof(::PluginParameter, Flag), VT_BOOL}}},
      {"UploadField",
       __uuidof(::UploadField),
       sizeof(::UploadField),
       alignof(::UploadField),
       {{L"Name", offsetof(::UploadField, Name), VT_BSTR},
        {L"Value", offsetof(::UploadField, Value), VT_BSTR},
        {L"FurtherText", offsetof(::UploadField, FurtherText), VT_BSTR},
        {L"TypeList", offsetof(::UploadField, TypeList), VT_SAFEARRAY},
        {L"TypeName", offsetof(::UploadField, TypeName), VT_BSTR},
        {L"Switches", offsetof(::UploadField, Switches), VT_I4},
        {L"Number1", offsetof(::UploadField, Number1), VT_I4},
        {L"Number2", offsetof(::UploadField, Number2), VT_I4},
        {L"Reserved", offsetof(::UploadField, Reserved), VT_I4},
        {L"NextToLastFlag", offsetof(::UploadField, NextToLastFlag), VT_BOOL},
        {L"LastFlag", offsetof(::UploadField, LastFlag), VT_BOOL}}},
  };
}

TEST(RecordLayout, TheTypeLibraryPlacesEveryFieldWhereTheCppStructHasIt) {
  for (const RecordLayout& expected : CppLayouts()) {
    SCOPED_TRACE(expected.record);
    ITypeInfo* type = nullptr;
    // The type info is held until the end of the pass, because the record info below is made from
    // it.
    ASSERT_EQ(S_OK, PlexudoTypeLibrary()->GetTypeInfoOfGuid(expected.id, &type));
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(S_OK, type->GetTypeAttr(&attributes));
    EXPECT_EQ(TKIND_RECORD, attributes->typekind);
    // The size includes padding after the last field, which sets the distance between array
    // elements, so it can differ even where the offsets agree.
    EXPECT_EQ(expected.size, attributes->cbSizeInstance);
    EXPECT_EQ(expected.alignment, attributes->cbAlignment);
    // Must stop the test on a mismatch, as the loop indexes `expected.fields` by the library's
    // count.
    ASSERT_EQ(expected.fields.size(), attributes->cVars);
    for (WORD i = 0; i < attributes->cVars; ++i) {
      VARDESC* field = nullptr;
      ASSERT_EQ(S_OK, type->GetVarDesc(i, &field));
      BSTR name = nullptr;
      UINT count = 0;
      // There is room for one name, the field's own; the caller frees it.
      type->GetNames(field->memid, &name, 1, &count);
      EXPECT_EQ(expected.fields[i].name, ToWide(name));
      // oInst shares a union with the value of a constant, so it is an offset only for this kind.
      EXPECT_EQ(VAR_PERINSTANCE, field->varkind);
      EXPECT_EQ(expected.fields[i].offset, field->oInst);
      EXPECT_EQ(expected.fields[i].type, field->elemdescVar.tdesc.vt);
      SysFreeString(name);
      // The description belongs to the type info and goes back through it, as the attributes do
      // below.
      type->ReleaseVarDesc(field);
    }
    type->ReleaseTypeAttr(attributes);

    // What a SAFEARRAY of records allocates per element.
    IRecordInfo* record = nullptr;
    ASSERT_EQ(S_OK, GetRecordInfoFromTypeInfo(type, &record));
    ULONG size = 0;
    EXPECT_EQ(S_OK, record->GetSize(&size));
    EXPECT_EQ(expected.size, size);
    record->Release();
    type->Release();
  }
}

TEST(RecordLayout, TheTypeLibraryIsOfTheDllsArchitecture) {
  TLIBATTR* attributes = nullptr;
  ASSERT_EQ(S_OK, PlexudoTypeLibrary()->GetLibAttr(&attributes));
  // The pointer size is that of the test program, which equals the DLL's because a DLL can only be
  // loaded into a process of its own architecture.
  EXPECT_EQ(sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32, attributes->syskind);
  PlexudoTypeLibrary()->ReleaseTLibAttr(attributes);
}

}  // namespace
}  // namespace plexudo::windows::test
