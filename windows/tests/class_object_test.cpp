// The class objects: one per published class, aggregation refused, the module's unload count,
// and the interfaces each object answers.
#include <gtest/gtest.h>

#include "com_client.h"

namespace plexudo::windows::test {
namespace {

// When hr is given it receives the export's own result, so a test can check why no class object
// came back and not only that the pointer is empty.
ComPtr<IClassFactory> ClassObjectOf(const GUID& clsid, HRESULT* hr = nullptr) {
  ComPtr<IClassFactory> factory;
  const HRESULT result = Export<DllGetClassObjectFunction>("DllGetClassObject")(
      clsid, IID_IClassFactory, reinterpret_cast<void**>(factory.put()));
  if (hr) *hr = result;
  return factory;
}

HRESULT CanUnloadNow() { return Export<DllFunction>("DllCanUnloadNow")(); }

TEST(ClassObjects, EachPublishedClassHasOneThatRefusesAggregation) {
  // The connection object lives throughout: the handlers build their parameter lists with the
  // helper it makes.
  ComPtr<IClassFactory> connection_factory = ClassObjectOf(CLSID_Connection_Class);
  ASSERT_TRUE(connection_factory);
  ComPtr<IUnknown> connection;
  ASSERT_EQ(S_OK, connection_factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(connection.put())));
  // A connection object's end releases the shared objects, so every object lives to the end.
  std::vector<ComPtr<IUnknown>> objects;
  for (const ClassEntry& entry : kPublishedClasses) {
    SCOPED_TRACE(ToUtf8(entry.name));
    ComPtr<IClassFactory> factory = ClassObjectOf(*entry.clsid);
    ASSERT_TRUE(factory);
    ComPtr<IUnknown> object;
    EXPECT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(object.put())));
    EXPECT_TRUE(object);
    objects.push_back(object);
    // Starts out non-null so that the null check after the call proves the refusal cleared the out
    // pointer.
    void* aggregated = reinterpret_cast<void*>(1);
    // COM lets an aggregating caller ask only for IUnknown at creation, so IID_IUnknown is passed
    // here to leave the outer object as the one ground for refusal.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(connection.get(), IID_IUnknown, &aggregated));
    EXPECT_EQ(nullptr, aggregated);
  }
  HRESULT hr = S_OK;
  // An interface id is no class id, so the lookup has to fail even though the library knows the
  // GUID.
  EXPECT_FALSE(ClassObjectOf(IID_IConnection, &hr));
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, hr);
}

TEST(ClassObjects, TheLibraryCanUnloadOnlyWhenNoObjectOrLockIsLeft) {
  // The count belongs to the whole module, so this first check also fails when an earlier test in
  // the same process left an object or lock behind.
  EXPECT_EQ(S_OK, CanUnloadNow());
  {
    ComPtr<IClassFactory> factory = ClassObjectOf(CLSID_EDocs_Class);
    EXPECT_EQ(S_FALSE, CanUnloadNow()) << "a class object";
    ComPtr<IDispatch> edocs;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(edocs.put())));
    ASSERT_EQ(S_OK, factory->LockServer(TRUE));
    // Dropping the class object leaves only the created object and the lock to hold the module.
    // The steps below take these away one at a time, so each check names what still counts.
    factory = ComPtr<IClassFactory>();
    EXPECT_EQ(S_FALSE, CanUnloadNow()) << "an object and a lock";
    edocs = ComPtr<IDispatch>();
    EXPECT_EQ(S_FALSE, CanUnloadNow()) << "a lock";
    // The class object that took the lock is gone, so a new one gives it back: the lock count has
    // to be kept for the module and not for one class object. The temporary is released at the end
    // of this statement, before the final check.
    ClassObjectOf(CLSID_EDocs_Class)->LockServer(FALSE);
  }
  EXPECT_EQ(S_OK, CanUnloadNow());
  {
    // The handler objects a connection object hands out count too.
    ComPtr<::IConnection> connection = CreateByProgId<::IConnection>(L"Plexudo.Connection_Class");
    ASSERT_TRUE(connection);
    ComPtr<::IOutput> output;
    ASSERT_EQ(S_OK, connection->get_IConnection_OutputHandler(output.put()));
    // The connection goes first, so that the handler alone must keep the module loaded.
    connection = ComPtr<::IConnection>();
    EXPECT_EQ(S_FALSE, CanUnloadNow()) << "a handler";
  }
  EXPECT_EQ(S_OK, CanUnloadNow());
}

// Needs a process state in which no connection object is alive, since a living one would supply
// the helper and the creation would succeed.
TEST(ClassObjects, AHandlerMadeWithoutAConnectionObjectFailsWithTheMissingHelper) {
  ComPtr<IDispatch> output;
  const HRESULT hr = ClassObjectOf(CLSID_Output_Class)
                         ->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(output.put()));
  // The runtime error number travels in the low word of the result: 91 is 0x5B, which gives
  // 0x800A005B.
  EXPECT_EQ(MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, 91), hr);
  EXPECT_EQ(L"Object variable not set (SharedParameterHelper)", LastErrorDescription());
  EXPECT_FALSE(output);
}

TEST(ClassObjects, ObjectsAnswerTheirDualInterfaceAndErrorInfoSupport) {
  ComPtr<::IConnection> connection = CreateByProgId<::IConnection>(L"Plexudo.Connection_Class");
  ASSERT_TRUE(connection);
  ComPtr<IDispatch> dispatch;
  EXPECT_EQ(S_OK, connection->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.put())));
  ComPtr<ISupportErrorInfo> error_support;
  ASSERT_EQ(S_OK, connection->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(error_support.put())));
  EXPECT_EQ(S_OK, error_support->InterfaceSupportsErrorInfo(IID_IConnection));
  ComPtr<IUnknown> other;
  // The library does define this interface, but on the handler: a connection hands out an output
  // handler and must not claim to be one.
  EXPECT_EQ(E_NOINTERFACE, connection->QueryInterface(IID_IOutput, reinterpret_cast<void**>(other.put())));

  // Each handler property hands out the same object on every read.
  ComPtr<::IOutput> first, second;
  ASSERT_EQ(S_OK, connection->get_IConnection_OutputHandler(first.put()));
  ASSERT_EQ(S_OK, connection->get_IConnection_OutputHandler(second.put()));
  EXPECT_EQ(first.get(), second.get());
  ComPtr<::IImport> import;
  ComPtr<::IQuorf> quorf;
  ComPtr<::IUpload> upload;
  EXPECT_EQ(S_OK, connection->get_IConnection_ImportHandler(import.put()));
  EXPECT_EQ(S_OK, connection->get_IConnection_QuorfHandler(quorf.put()));
  EXPECT_EQ(S_OK, connection->get_IConnection_UploadHandler(upload.put()));
  EXPECT_TRUE(import && quorf && upload);
}

}  // namespace
}  // namespace plexudo::windows::test
