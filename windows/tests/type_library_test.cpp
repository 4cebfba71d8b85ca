// The type library: EDocs_Class's members are the core's list of public operations, in its order,
// so an operation added to the list and not to the library is caught; and the enumerations carry
// their values.
#include <gtest/gtest.h>

#include "com_client.h"
#include "dm/edocs_operations.h"

namespace plexudo::windows::test {
namespace {

// Reads the type library through ITypeInfo and compares it with what the plug-in is meant to
// publish. One helper turns an interface's identifier into its member names in declaration order,
// and both tests compare its result with expected lists, so a reordered member fails as a missing
// one does. Enumeration constants are instead looked up by name across the whole library and
// checked for kind and value.
std::vector<std::wstring> MemberNames(const GUID& iid) {
  ITypeInfo* type = nullptr;
  EXPECT_EQ(S_OK, PlexudoTypeLibrary()->GetTypeInfoOfGuid(iid, &type));
  std::vector<std::wstring> names;
  // EXPECT_EQ records a failure without leaving the function, so a missing interface ends here
  // with an empty list instead of a null dereference.
  if (!type) return names;
  TYPEATTR* attributes = nullptr;
  type->GetTypeAttr(&attributes);
  for (WORD i = 0; i < attributes->cFuncs; ++i) {
    FUNCDESC* function = nullptr;
    type->GetFuncDesc(i, &function);
    // The members of IUnknown and IDispatch come first, marked restricted.
    if (function->wFuncFlags & FUNCFLAG_FRESTRICTED) {
      type->ReleaseFuncDesc(function);
      continue;
    }
    BSTR name = nullptr;
    type->GetDocumentation(function->memid, &name, nullptr, nullptr, nullptr);
    names.push_back(ToWide(name));
    SysFreeString(name);
    type->ReleaseFuncDesc(function);
  }
  type->ReleaseTypeAttr(attributes);
  type->Release();
  return names;
}

TEST(TypeLibrary, EDocsClassPublishesEveryOperationOfTheCoreInItsOrder) {
  std::vector<std::wstring> operations;
// Each entry of the list expands to one push_back of its name as a wide string: an operation named
// Foo would add L"Foo". The result, parameters and arguments are dropped.
#define PLEXUDO_OPERATION_NAME(result, name, parameters, arguments) operations.push_back(L## #name);
  PLEXUDO_EDOCS_OPERATIONS(PLEXUDO_OPERATION_NAME)
#undef PLEXUDO_OPERATION_NAME
  EXPECT_EQ(operations, MemberNames(IID__EDocs_Class));
}

TEST(TypeLibrary, HostInterfacesAndEnumerationsAreDescribed) {
  EXPECT_EQ((std::vector<std::wstring>{L"IConnection_Initialise", L"IConnection_ConnectionParameters",
                                       L"IConnection_Connect", L"IConnection_Disconnect",
                                       L"IConnection_RecentDocumentProperty", L"IConnection_EditCustomParameter",
                                       L"IConnection_OutputHandler", L"IConnection_ImportHandler",
                                       L"IConnection_QuorfHandler", L"IConnection_UploadHandler"}),
            MemberNames(IID_IConnection));
  EXPECT_EQ(8u, MemberNames(IID_IUpload).size());
  EXPECT_EQ((std::vector<std::wstring>{L"WriteLog", L"WriteText"}), MemberNames(IID_PluginLog));

  struct Constant {
    const wchar_t* name;
    LONG value;
  };
  const Constant constants[] = {{L"DateType", 0}, {L"IntegerType", 1}, {L"StringType", 2},
                                {L"V_5X", 0},     {L"V_6X", 1}};
  for (const Constant& constant : constants) {
    SCOPED_TRACE(ToUtf8(constant.name));
    ITypeInfo* type = nullptr;
    MEMBERID id = 0;
    // In and out: the room for matches going in, the number found coming back. A name that is not
    // in the library gives 0 and stops the test before type is used.
    USHORT found = 1;
    // FindName takes a writable buffer, hence the copy of the constant's name.
    std::wstring name = constant.name;
    ASSERT_EQ(S_OK, PlexudoTypeLibrary()->FindName(name.data(), 0, &type, &id, &found));
    ASSERT_EQ(1, found);
    TYPEATTR* attributes = nullptr;
    type->GetTypeAttr(&attributes);
    EXPECT_EQ(TKIND_ENUM, attributes->typekind);
    for (WORD i = 0; i < attributes->cVars; ++i) {
      VARDESC* variable = nullptr;
      type->GetVarDesc(i, &variable);
      // FindName gives the enumeration and the member's id but not its value, so the members are
      // walked until the id matches; for StringType only that member is compared with 2.
      if (variable->memid == id) {
        EXPECT_EQ(constant.value, V_I4(variable->lpvarValue));
      }
      type->ReleaseVarDesc(variable);
    }
    type->ReleaseTypeAttr(attributes);
    type->Release();
  }
}

}  // namespace
}  // namespace plexudo::windows::test
