/*
 * Wraps the core's objects in COM classes: each method hands its raw arguments, the interface ID
 * and its own name to Forward or ForwardResult, with the core member to call as template argument.
 * DispatchObject supplies what a wrapper does not define, such as reference counting. Every
 * wrapper shares ownership of its core, so a client can go on using a handler after releasing the
 * connection it came from. A connection keeps one wrapper per kind of handler and replaces it when
 * the core hands out another. The two Create functions at the end build the wrappers, inside
 * Barrier because they are noexcept and constructors may throw.
 */
#include "com/objects.h"

#include <memory>

#include "adapters/connection_class.h"
#include "adapters/import_class.h"
#include "adapters/output_class.h"
#include "adapters/quorf_browse_class.h"
#include "adapters/upload_class.h"
#include "com/dispatch_object.h"
#include "com/forward.h"
#include "dm/edocs_class.h"

namespace plexudo::windows {
namespace {

// Two interfaces share one name here: ::IOutput is the COM interface a client sees,
// plexudo::IOutput the core's own. Inside this namespace an unqualified IOutput would find the
// core's, so the leading colons on the base class matter. The core is held by its interface, so
// the wrapper serves equally for a new Output_Class and for a handler that comes from a
// connection.
class OutputObject final : public DispatchObject<::IOutput> {
 public:
  explicit OutputObject(std::shared_ptr<plexudo::IOutput> core) : core_(std::move(core)) {}
  // Lends the core's address without a share in it, so that HandlerObject can tell whether a
  // cached wrapper still belongs to the current handler. The pointer is good only while this
  // wrapper lives.
  plexudo::IOutput* core() const { return core_.get(); }

  HRESULT STDMETHODCALLTYPE get_IOutput_OutputParameters(SAFEARRAY** result) override {
    // COM puts the result last in the signature, ForwardResult takes it straight after the name,
    // before the arguments. The name is the member's own, without the get_ prefix of the property
    // method. It is a plain literal that the compiler does not compare with the template argument,
    // so a renamed member has to be changed in both places.
    return ForwardResult<&plexudo::IOutput::IOutput_OutputParameters>(*core_, InterfaceId(), L"IOutput_OutputParameters", result);
  }
  HRESULT STDMETHODCALLTYPE IOutput_EditCustomParameter(BSTR parameter_id, SAFEARRAY** output_parameters,
                                                        BSTR* value_out, LONG* result) override {
    // The caller's pointers go on as they came: nothing is checked, copied or converted at this
    // level, so whatever handling a null or a by-reference array gets has to happen in
    // ForwardResult or the core.
    return ForwardResult<&plexudo::IOutput::IOutput_EditCustomParameter>(*core_, InterfaceId(), L"IOutput_EditCustomParameter", result,
                                                                         parameter_id, output_parameters, value_out);
  }
  HRESULT STDMETHODCALLTYPE IOutput_OutputDocument(BSTR document_path, SAFEARRAY** output_parameters,
                                                   BSTR previous_document_reference, LONG* result) override {
    return ForwardResult<&plexudo::IOutput::IOutput_OutputDocument>(
        *core_, InterfaceId(), L"IOutput_OutputDocument", result, document_path, output_parameters, previous_document_reference);
  }

 private:
  std::shared_ptr<plexudo::IOutput> core_;
};

// Built like OutputObject. Take care with the array arguments: the field array and the parameter
// array have the same C++ type, and their order changes from one member to another.
class UploadObject final : public DispatchObject<::IUpload> {
 public:
  explicit UploadObject(std::shared_ptr<plexudo::IUpload> core) : core_(std::move(core)) {}
  plexudo::IUpload* core() const { return core_.get(); }

  // The result is a VARIANT_BOOL, in which true is -1 (VARIANT_TRUE), whereas the neighbouring
  // members return a LONG. A caller that compares it with 1 would take true for false.
  HRESULT STDMETHODCALLTYPE IUpload_AllowArbitraryFieldNameEntry(SAFEARRAY** upload_parameters,
                                                                 VARIANT_BOOL* result) override {
    return ForwardResult<&plexudo::IUpload::IUpload_AllowArbitraryFieldNameEntry>(*core_, InterfaceId(), L"IUpload_AllowArbitraryFieldNameEntry", result,
                                                                                   upload_parameters);
  }
  HRESULT STDMETHODCALLTYPE IUpload_GetBuiltinUploadFields(SAFEARRAY** upload_fields, LONG* result) override {
    return ForwardResult<&plexudo::IUpload::IUpload_GetBuiltinUploadFields>(*core_, InterfaceId(), L"IUpload_GetBuiltinUploadFields", result,
                                                                             upload_fields);
  }
  HRESULT STDMETHODCALLTYPE IUpload_GetUploadFieldTypes(SAFEARRAY** upload_types, LONG* result) override {
    return ForwardResult<&plexudo::IUpload::IUpload_GetUploadFieldTypes>(*core_, InterfaceId(), L"IUpload_GetUploadFieldTypes", result,
                                                                          upload_types);
  }
  HRESULT STDMETHODCALLTYPE get_IUpload_UploadParameters(SAFEARRAY** result) override {
    return ForwardResult<&plexudo::IUpload::IUpload_UploadParameters>(*core_, InterfaceId(), L"IUpload_UploadParameters", result);
  }
  HRESULT STDMETHODCALLTYPE IUpload_EditCustomParameter(BSTR parameter_id, SAFEARRAY** upload_parameters,
                                                        BSTR* value_out, LONG* result) override {
    return ForwardResult<&plexudo::IUpload::IUpload_EditCustomParameter>(*core_, InterfaceId(), L"IUpload_EditCustomParameter", result,
                                                                         parameter_id, upload_parameters, value_out);
  }
  HRESULT STDMETHODCALLTYPE IUpload_GetCustomUploadFields(SAFEARRAY** upload_fields, SAFEARRAY** upload_parameters,
                                                          SAFEARRAY** custom_fields, LONG* result) override {
    // Three arrays of the same type follow each other, so two swapped ones would compile and reach
    // the core in the wrong places. The order is fields, parameters, custom fields.
    return ForwardResult<&plexudo::IUpload::IUpload_GetCustomUploadFields>(
        *core_, InterfaceId(), L"IUpload_GetCustomUploadFields", result, upload_fields, upload_parameters, custom_fields);
  }
  HRESULT STDMETHODCALLTYPE IUpload_BrowseStaticFieldValue(BSTR field_name, BSTR* field_value,
                                                           SAFEARRAY** upload_parameters, SAFEARRAY** upload_fields,
                                                           LONG* result) override {
    // Here the parameters come before the fields, the reverse of IUpload_GetCustomUploadFields and
    // IUpload_UploadDocument. Copying the argument list from either of those would compile and
    // exchange the two arrays.
    return ForwardResult<&plexudo::IUpload::IUpload_BrowseStaticFieldValue>(
        *core_, InterfaceId(), L"IUpload_BrowseStaticFieldValue", result, field_name, field_value, upload_parameters, upload_fields);
  }
  HRESULT STDMETHODCALLTYPE IUpload_UploadDocument(BSTR document_path, BSTR index_file_path,
                                                   SAFEARRAY** upload_fields, SAFEARRAY** upload_parameters,
                                                   IDispatch* upload_status, VARIANT_BOOL* result) override {
    // upload_status is an interface pointer passed by value, so under COM's rules the caller's
    // reference covers it for the length of the call. Code that keeps it longer has to take a
    // reference of its own; none is added here.
    return ForwardResult<&plexudo::IUpload::IUpload_UploadDocument>(*core_, InterfaceId(), L"IUpload_UploadDocument", result, document_path,
                                                                    index_file_path, upload_fields,
                                                                    upload_parameters, upload_status);
  }

 private:
  std::shared_ptr<plexudo::IUpload> core_;
};

class ImportObject final : public DispatchObject<::IImport> {
 public:
  explicit ImportObject(std::shared_ptr<plexudo::IImport> core) : core_(std::move(core)) {}
  plexudo::IImport* core() const { return core_.get(); }

  HRESULT STDMETHODCALLTYPE get_IImport_ImportParameters(SAFEARRAY** result) override {
    return ForwardResult<&plexudo::IImport::IImport_ImportParameters>(*core_, InterfaceId(), L"IImport_ImportParameters", result);
  }
  HRESULT STDMETHODCALLTYPE IImport_EditCustomParameter(BSTR parameter_id, SAFEARRAY** import_parameters,
                                                        BSTR* value_out, LONG* result) override {
    return ForwardResult<&plexudo::IImport::IImport_EditCustomParameter>(*core_, InterfaceId(), L"IImport_EditCustomParameter", result,
                                                                         parameter_id, import_parameters, value_out);
  }
  HRESULT STDMETHODCALLTYPE IImport_ImportDocument(BSTR import_folder, SAFEARRAY** import_parameters,
                                                   BSTR* returned_document_path, LONG* result) override {
    // The path travels back through the BSTR* argument and the LONG is a separate result, so a
    // caller has two outputs to look at besides the HRESULT.
    return ForwardResult<&plexudo::IImport::IImport_ImportDocument>(*core_, InterfaceId(), L"IImport_ImportDocument", result, import_folder,
                                                                    import_parameters, returned_document_path);
  }

 private:
  std::shared_ptr<plexudo::IImport> core_;
};

// Holds its core as plexudo::IQuorf and not as QuorfBrowse_Class, so it can wrap whatever
// implementation a connection supplies as well as the one CreatePublishedObject makes.
class QuorfObject final : public DispatchObject<::IQuorf> {
 public:
  explicit QuorfObject(std::shared_ptr<plexudo::IQuorf> core) : core_(std::move(core)) {}
  plexudo::IQuorf* core() const { return core_.get(); }

  HRESULT STDMETHODCALLTYPE get_IQuorf_FieldBrowseParameters(SAFEARRAY** result) override {
    return ForwardResult<&plexudo::IQuorf::IQuorf_FieldBrowseParameters>(*core_, InterfaceId(), L"IQuorf_FieldBrowseParameters", result);
  }
  HRESULT STDMETHODCALLTYPE IQuorf_FieldUsesOwnDialog(SAFEARRAY** quorf_parameters, LONG* result) override {
    return ForwardResult<&plexudo::IQuorf::IQuorf_FieldUsesOwnDialog>(*core_, InterfaceId(), L"IQuorf_FieldUsesOwnDialog", result,
                                                                      quorf_parameters);
  }
  HRESULT STDMETHODCALLTYPE IQuorf_FieldReturnsHiddenData(SAFEARRAY** quorf_parameters, LONG* result) override {
    return ForwardResult<&plexudo::IQuorf::IQuorf_FieldReturnsHiddenData>(*core_, InterfaceId(), L"IQuorf_FieldReturnsHiddenData", result,
                                                                          quorf_parameters);
  }
  HRESULT STDMETHODCALLTYPE IQuorf_BrowseField(SAFEARRAY** quorf_parameters, SAFEARRAY** values_out,
                                               SAFEARRAY** hidden_values_out, LONG* result) override {
    // The argument order is input parameters, visible values, hidden values. All three have the
    // type SAFEARRAY**, so the compiler cannot notice an exchange.
    return ForwardResult<&plexudo::IQuorf::IQuorf_BrowseField>(*core_, InterfaceId(), L"IQuorf_BrowseField", result, quorf_parameters,
                                                               values_out, hidden_values_out);
  }
  HRESULT STDMETHODCALLTYPE IQuorf_EditCustomParameter(BSTR parameter_id, SAFEARRAY** quorf_parameters,
                                                       BSTR* value_out, LONG* result) override {
    return ForwardResult<&plexudo::IQuorf::IQuorf_EditCustomParameter>(*core_, InterfaceId(), L"IQuorf_EditCustomParameter", result,
                                                                       parameter_id, quorf_parameters, value_out);
  }

 private:
  std::shared_ptr<plexudo::IQuorf> core_;
};

// A handler property: the COM object of the core's handler, the same object on every read while
// the core hands out the same handler; Nothing when the core has none.
template <typename Object, typename Interface, typename CoreHandler>
HRESULT HandlerObject(ComPtr<Object>& cache, const std::shared_ptr<CoreHandler>& handler, Interface** result) {
  *result = nullptr;
  // The cache is left alone when there is no handler. If the core hands out handler A, then none,
  // then A again, the client gets a wrapper, Nothing, and then the same wrapper as at first.
  if (!handler) return S_OK;
  // Comparing addresses is enough because the cached wrapper shares ownership of its core: while
  // it is cached, no new handler can be created at that address. With handler A on two reads, the
  // first creates a wrapper and the second finds A's address and reuses it. If the third read
  // yields B, a new wrapper takes the cache's place; a client still holding the one for A keeps
  // both that wrapper and A alive.
  if (!cache || cache->core() != handler.get()) cache = ComPtr<Object>::Adopt(new Object(handler));
  *result = cache.get();
  // The cache keeps its own reference and the caller gets another, which it must release. Without
  // this call the client's Release would use up the cache's reference and leave the cache pointing
  // at a destroyed object.
  cache->AddRef();
  // Both ways out return S_OK, so the getters below lose nothing by ignoring the value. A failure,
  // such as an allocation that throws, leaves as an exception and meets the Barrier around the
  // call.
  return S_OK;
}

// Always creates its own core, held as the concrete Connection_Class. It has no core() accessor,
// since no cache needs to recognise a connection.
class ConnectionObject final : public DispatchObject<::IConnection> {
 public:
  ConnectionObject() : core_(std::make_shared<Connection_Class>()) {}

  HRESULT STDMETHODCALLTYPE IConnection_Initialise(IDispatch** system_settings, IDispatch** plugin_log,
                                                   VARIANT_BOOL* result) override {
    // Both objects arrive as IDispatch**, that is by reference, and are forwarded that way. This
    // is one indirection more than the IDispatch* of IUpload_UploadDocument, so the two kinds of
    // argument are not interchangeable.
    return ForwardResult<&plexudo::IConnection::IConnection_Initialise>(*core_, InterfaceId(), L"IConnection_Initialise", result,
                                                                        system_settings, plugin_log);
  }
  HRESULT STDMETHODCALLTYPE get_IConnection_ConnectionParameters(SAFEARRAY** result) override {
    return ForwardResult<&plexudo::IConnection::IConnection_ConnectionParameters>(*core_, InterfaceId(), L"IConnection_ConnectionParameters", result);
  }
  HRESULT STDMETHODCALLTYPE IConnection_Connect(SAFEARRAY** connection_parameters, VARIANT_BOOL* result) override {
    return ForwardResult<&plexudo::IConnection::IConnection_Connect>(*core_, InterfaceId(), L"IConnection_Connect", result,
                                                                     connection_parameters);
  }
  HRESULT STDMETHODCALLTYPE IConnection_Disconnect(VARIANT_BOOL full_disconnect) override {
    // The member has no return value, so it goes through Forward, which takes no result pointer;
    // the client learns of a failure from the HRESULT alone.
    return Forward<&plexudo::IConnection::IConnection_Disconnect>(*core_, InterfaceId(), L"IConnection_Disconnect", full_disconnect);
  }
  HRESULT STDMETHODCALLTYPE IConnection_RecentDocumentProperty(LONG property_id, BSTR* value_out,
                                                               LONG* result) override {
    return ForwardResult<&plexudo::IConnection::IConnection_RecentDocumentProperty>(*core_, InterfaceId(), L"IConnection_RecentDocumentProperty", result,
                                                                                    property_id, value_out);
  }
  HRESULT STDMETHODCALLTYPE IConnection_EditCustomParameter(BSTR parameter_id, SAFEARRAY** connection_parameters,
                                                            BSTR* value_out, LONG* result) override {
    return ForwardResult<&plexudo::IConnection::IConnection_EditCustomParameter>(
        *core_, InterfaceId(), L"IConnection_EditCustomParameter", result, parameter_id, connection_parameters, value_out);
  }
  HRESULT STDMETHODCALLTYPE get_IConnection_OutputHandler(::IOutput** result) override {
    // The handler getters do not go through ForwardResult, because the core's answer must first
    // become a COM object. That is why they check the result pointer themselves: HandlerObject
    // writes to it without looking.
    if (!result) return E_POINTER;
    // The lambda captures by reference, which holds as long as Barrier runs it before returning.
    // The core's shared_ptr is a temporary or a reference that lasts for the whole HandlerObject
    // call, and a new wrapper copies it to secure its own share.
    return Barrier(InterfaceId(), [&] { HandlerObject(output_, core_->IConnection_OutputHandler(), result); });
  }
  HRESULT STDMETHODCALLTYPE get_IConnection_ImportHandler(::IImport** result) override {
    if (!result) return E_POINTER;
    // Each getter must name its own cache member. The caches have different wrapper types, so
    // passing the wrong one fails to compile instead of handing out the wrong interface.
    return Barrier(InterfaceId(), [&] { HandlerObject(import_, core_->IConnection_ImportHandler(), result); });
  }
  HRESULT STDMETHODCALLTYPE get_IConnection_QuorfHandler(::IQuorf** result) override {
    if (!result) return E_POINTER;
    return Barrier(InterfaceId(), [&] { HandlerObject(quorf_, core_->IConnection_QuorfHandler(), result); });
  }
  HRESULT STDMETHODCALLTYPE get_IConnection_UploadHandler(::IUpload** result) override {
    if (!result) return E_POINTER;
    return Barrier(InterfaceId(), [&] { HandlerObject(upload_, core_->IConnection_UploadHandler(), result); });
  }

 private:
  std::shared_ptr<Connection_Class> core_;
  // One cached wrapper per handler kind, empty until the first read. They are declared after core_
  // and therefore destroyed before it, in reverse order. Destruction gives up just the cache's
  // reference: a wrapper that a client still holds lives on with its handler.
  ComPtr<OutputObject> output_;
  ComPtr<ImportObject> import_;
  ComPtr<QuorfObject> quorf_;
  ComPtr<UploadObject> upload_;
};

// Exposes the document management wrapper class itself instead of an adapter. The COM interface is
// ::_EDocs_Class, with an underscore, while EDocs_Class without one is the core type.
class EDocsObject final : public DispatchObject<::_EDocs_Class> {
 public:
  // Gives the object a core of its own, so two objects created this way do not share one.
  // CreatePublishedObject comes here.
  EDocsObject() : core_(std::make_shared<plexudo::EDocs_Class>()) {}
  // Joins a core that already exists. Calls made through this object act on the same instance its
  // other owners use, so a Disconnect here reaches them too.
  explicit EDocsObject(std::shared_ptr<EDocs_Class> core) : core_(std::move(core)) {}

  HRESULT STDMETHODCALLTYPE Connect(BSTR library_name, BSTR user_id, BSTR user_password, BSTR* error_message,
                                    VARIANT_BOOL* result) override {
    return ForwardResult<&EDocs_Class::Connect>(*core_, InterfaceId(), L"Connect", result, library_name, user_id, user_password,
                                                error_message);
  }
  HRESULT STDMETHODCALLTYPE Disconnect() override { return Forward<&EDocs_Class::Disconnect>(*core_, InterfaceId(), L"Disconnect"); }
  HRESULT STDMETHODCALLTYPE IsConnected(VARIANT_BOOL* result) override {
    return ForwardResult<&EDocs_Class::IsConnected>(*core_, InterfaceId(), L"IsConnected", result);
  }
  HRESULT STDMETHODCALLTYPE ChangeCurrentLibrary(BSTR new_library) override {
    return Forward<&EDocs_Class::ChangeCurrentLibrary>(*core_, InterfaceId(), L"ChangeCurrentLibrary", new_library);
  }
  HRESULT STDMETHODCALLTYPE get_LastLibrary(BSTR* result) override {
    return ForwardResult<&EDocs_Class::LastLibrary>(*core_, InterfaceId(), L"LastLibrary", result);
  }
  HRESULT STDMETHODCALLTYPE get_LastUserID(BSTR* result) override {
    return ForwardResult<&EDocs_Class::LastUserID>(*core_, InterfaceId(), L"LastUserID", result);
  }
  HRESULT STDMETHODCALLTYPE get_LastUserPassword(BSTR* result) override {
    return ForwardResult<&EDocs_Class::LastUserPassword>(*core_, InterfaceId(), L"LastUserPassword", result);
  }
  HRESULT STDMETHODCALLTYPE GetLibraryNames(SAFEARRAY** result) override {
    return ForwardResult<&EDocs_Class::GetLibraryNames>(*core_, InterfaceId(), L"GetLibraryNames", result);
  }
  HRESULT STDMETHODCALLTYPE GetProfileFormNames(BSTR filter, SAFEARRAY** result) override {
    // filter comes first in the COM signature but last here, because the result is moved ahead of
    // the arguments.
    return ForwardResult<&EDocs_Class::GetProfileFormNames>(*core_, InterfaceId(), L"GetProfileFormNames", result, filter);
  }
  HRESULT STDMETHODCALLTYPE RequiresRecordInFile(BSTR security_token, BSTR library_name,
                                                 VARIANT_BOOL* result) override {
    return ForwardResult<&EDocs_Class::RequiresRecordInFile>(*core_, InterfaceId(), L"RequiresRecordInFile", result, security_token,
                                                             library_name);
  }
  HRESULT STDMETHODCALLTYPE SaveDocumentUsingProfileForm(::EDocs_Build_Enum edocs_build, BSTR document_path,
                                                         SHORT hide_form, BSTR parent_id, BSTR docname,
                                                         BSTR profile_form, BSTR application_id, BSTR author_id,
                                                         BSTR type_id, BSTR typist_id, BSTR storage,
                                                         SAFEARRAY** udf_names, SAFEARRAY** udf_values,
                                                         BSTR* profiled_record_id, SHORT* result) override {
    // From parent_id to storage there are eight BSTRs in a row, so nothing but the order tells
    // them apart: exchanging type_id and typist_id, for example, would compile. Compare the list
    // with the signature name by name after a change. The record's ID comes back through
    // profiled_record_id, apart from the SHORT result.
    return ForwardResult<&EDocs_Class::SaveDocumentUsingProfileForm>(
        *core_, InterfaceId(), L"SaveDocumentUsingProfileForm", result, edocs_build, document_path, hide_form, parent_id, docname, profile_form,
        application_id, author_id, type_id, typist_id, storage, udf_names, udf_values, profiled_record_id);
  }
  HRESULT STDMETHODCALLTYPE SaveVersionUsingProfileForm(::EDocs_Build_Enum edocs_build, BSTR document_path,
                                                        SHORT hide_form, BSTR record_id, BSTR docname,
                                                        BSTR profile_form, BSTR application_id, BSTR author_id,
                                                        BSTR typist_id, SHORT* result) override {
    // Close to SaveDocumentUsingProfileForm but not the same list: record_id takes the place of
    // parent_id, and type_id, storage, the two UDF arrays and the returned record ID are absent.
    return ForwardResult<&EDocs_Class::SaveVersionUsingProfileForm>(*core_, InterfaceId(), L"SaveVersionUsingProfileForm", result, edocs_build,
                                                                    document_path, hide_form, record_id, docname,
                                                                    profile_form, application_id, author_id,
                                                                    typist_id);
  }
  HRESULT STDMETHODCALLTYPE UploadDocument(::EDocs_Build_Enum edocs_build, BSTR document_path, BSTR docname,
                                           BSTR profile_form, BSTR parent_folder, BSTR application_id,
                                           BSTR author_id, SAFEARRAY** document_trustees, BSTR type_id,
                                           BSTR typist_id, BSTR storage, SAFEARRAY** udf_names,
                                           SAFEARRAY** udf_values, SAFEARRAY** udf_types, BSTR* profiled_record_id,
                                           VARIANT_BOOL* result) override {
    // The order differs from SaveDocumentUsingProfileForm: there is no hide_form, docname follows
    // the path directly, and parent_folder comes after profile_form instead of ahead of docname.
    // The trustees array sits between author_id and type_id, a third UDF array carries the types,
    // and the result is a VARIANT_BOOL instead of a SHORT.
    return ForwardResult<&EDocs_Class::UploadDocument>(*core_, InterfaceId(), L"UploadDocument", result, edocs_build, document_path,
                                                       docname, profile_form, parent_folder, application_id,
                                                       author_id, document_trustees, type_id, typist_id, storage,
                                                       udf_names, udf_values, udf_types, profiled_record_id);
  }
  HRESULT STDMETHODCALLTYPE AddVersion(::EDocs_Build_Enum edocs_build, BSTR document_path, BSTR parent_document,
                                       BSTR application_id, BSTR author_id, BSTR type_id, BSTR typeist_id,
                                       BSTR version_comments, BSTR* profiled_record_id,
                                       VARIANT_BOOL* result) override {
    // Takes parent_document straight after the path and has no docname or profile_form. Unlike
    // SaveVersionUsingProfileForm it does pass a type_id, and it returns an ID through
    // profiled_record_id.
    return ForwardResult<&EDocs_Class::AddVersion>(*core_, InterfaceId(), L"AddVersion", result, edocs_build, document_path,
                                                   parent_document, application_id, author_id, type_id, typeist_id,
                                                   version_comments, profiled_record_id);
  }
  HRESULT STDMETHODCALLTYPE GetProfileFormColumns(BSTR profile_form, BSTR application_id, SAFEARRAY** column_name,
                                                  SAFEARRAY** column_type, SAFEARRAY** column_max_length,
                                                  SAFEARRAY** column_readonly, VARIANT_BOOL* result) override {
    // The four arrays share one type and are told apart by position: name, type, maximum length,
    // read-only.
    return ForwardResult<&EDocs_Class::GetProfileFormColumns>(*core_, InterfaceId(), L"GetProfileFormColumns", result, profile_form,
                                                              application_id, column_name, column_type,
                                                              column_max_length, column_readonly);
  }
  HRESULT STDMETHODCALLTYPE ShowSelectLocationForm(BSTR* location_name, BSTR* location_id, BSTR* library_name,
                                                   BSTR* profile_form, SHORT* result) override {
    // Four BSTR* outputs in a row, with the location's name before its ID. ShowFolderLookup keeps
    // the same order for its pair, so the two members can be read alike.
    return ForwardResult<&EDocs_Class::ShowSelectLocationForm>(*core_, InterfaceId(), L"ShowSelectLocationForm", result, location_name,
                                                               location_id, library_name, profile_form);
  }
  HRESULT STDMETHODCALLTYPE ShowProfileFormLookup(BSTR* selected_text, SHORT* result) override {
    return ForwardResult<&EDocs_Class::ShowProfileFormLookup>(*core_, InterfaceId(), L"ShowProfileFormLookup", result, selected_text);
  }
  HRESULT STDMETHODCALLTYPE ShowProfileFormColumnsLookup(BSTR profile_form, BSTR application_id,
                                                         BSTR* selected_text, SHORT* result) override {
    // The selected text and the SHORT are separate outputs, as in the other lookups; the SHORT is
    // the member's return value and so goes ahead of the arguments here.
    return ForwardResult<&EDocs_Class::ShowProfileFormColumnsLookup>(*core_, InterfaceId(), L"ShowProfileFormColumnsLookup", result, profile_form,
                                                                     application_id, selected_text);
  }
  HRESULT STDMETHODCALLTYPE ShowProfileFormColumnValueLookup(BSTR profile_form_name, BSTR column_name,
                                                             BSTR* selected_item, SHORT* result) override {
    return ForwardResult<&EDocs_Class::ShowProfileFormColumnValueLookup>(*core_, InterfaceId(), L"ShowProfileFormColumnValueLookup", result,
                                                                         profile_form_name, column_name,
                                                                         selected_item);
  }
  HRESULT STDMETHODCALLTYPE ShowFolderLookup(VARIANT_BOOL show_documents, BSTR* location_name, BSTR* location_id,
                                             SHORT* result) override {
    return ForwardResult<&EDocs_Class::ShowFolderLookup>(*core_, InterfaceId(), L"ShowFolderLookup", result, show_documents,
                                                         location_name, location_id);
  }
  HRESULT STDMETHODCALLTYPE ShowTrusteesLookup(BSTR profile_form_name, BSTR* document_security,
                                               SHORT* result) override {
    return ForwardResult<&EDocs_Class::ShowTrusteesLookup>(*core_, InterfaceId(), L"ShowTrusteesLookup", result, profile_form_name,
                                                           document_security);
  }
  HRESULT STDMETHODCALLTYPE OpenFile(BSTR import_folder, BSTR* file_name, BSTR* record_id, BSTR* document_name,
                                     SHORT* result) override {
    // import_folder is the one input; the three BSTR* after it are outputs, in the order file
    // name, record ID, document name.
    return ForwardResult<&EDocs_Class::OpenFile>(*core_, InterfaceId(), L"OpenFile", result, import_folder, file_name,
                                                 record_id, document_name);
  }

 private:
  // Shared, because CreateEDocsObjectOn can pass in a core that has other owners; releasing this
  // object then drops one share and leaves the core running.
  std::shared_ptr<EDocs_Class> core_;
};

template <typename Object, typename... Args>
HRESULT Make(REFIID iid, void** out, Args&&... args) {
  // Passes the constructor arguments on with their value category, so a shared_ptr that is moved
  // in stays a move. With no arguments the default constructor is chosen, which for
  // ConnectionObject and EDocsObject creates the core as well.
  return CreateObject<Object>(iid, out, std::forward<Args>(args)...);
}

}  // namespace

HRESULT CreateEDocsObjectOn(std::shared_ptr<EDocs_Class> core, REFIID iid, void** out) noexcept {
  // Checked before the next line writes through the pointer. Clearing *out at once means that a
  // creation that fails later leaves the caller with null and not with an old value.
  if (!out) return E_POINTER;
  *out = nullptr;
  HRESULT hr = E_UNEXPECTED;
  // Two results are kept apart: barrier reports whether the body failed by exception, hr what Make
  // answered. No object exists yet whose InterfaceId() could be used, hence IID_IUnknown. The
  // lambda moves from core, so it can run only once.
  const HRESULT barrier = Barrier(IID_IUnknown, [&] { hr = Make<EDocsObject>(iid, out, std::move(core)); });
  // The barrier's failure goes first, since hr is then still E_UNEXPECTED and says nothing about
  // the cause. If the body completes and Make returns E_NOINTERFACE, barrier has succeeded and the
  // caller gets E_NOINTERFACE.
  return FAILED(barrier) ? barrier : hr;
}

HRESULT CreatePublishedObject(PublishedClass kind, REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Stays in force if no case of the switch matches: a kind outside the listed values creates
  // nothing, and the caller gets E_UNEXPECTED with *out null.
  HRESULT hr = E_UNEXPECTED;
  const HRESULT barrier = Barrier(IID_IUnknown, [&] {
    // There is no default case, so a class added to PublishedClass needs its own case here before
    // it can be created.
    switch (kind) {
      case PublishedClass::Connection:
        hr = Make<ConnectionObject>(iid, out);
        break;
      case PublishedClass::Output:
        // The core is made before the wrapper, as an argument of Make. If its constructor throws,
        // no wrapper has been allocated and the exception goes to the Barrier. Each call makes a
        // new core, separate from the handler a connection hands out.
        hr = Make<OutputObject>(iid, out, std::make_shared<Output_Class>());
        break;
      case PublishedClass::Upload:
        hr = Make<UploadObject>(iid, out, std::make_shared<Upload_Class>());
        break;
      case PublishedClass::Import:
        hr = Make<ImportObject>(iid, out, std::make_shared<Import_Class>());
        break;
      case PublishedClass::QuorfBrowse:
        hr = Make<QuorfObject>(iid, out, std::make_shared<QuorfBrowse_Class>());
        break;
      case PublishedClass::EDocs:
        // With no core passed, EDocsObject makes a fresh one; CreateEDocsObjectOn is the way to
        // wrap an existing one.
        hr = Make<EDocsObject>(iid, out);
        break;
    }
  });
  return FAILED(barrier) ? barrier : hr;
}

}  // namespace plexudo::windows
