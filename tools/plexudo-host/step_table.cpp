/*
 * Turns the name of a step into a call on the plug-in or an action of the host. MemberTable holds
 * the rows, FindMember picks one by name, and DefaultArguments prepares a value for every argument
 * the row declares, asking the plug-in itself where a row says so. The row's function then takes
 * its arguments by name from a CallContext, makes the call and wraps the answer in a Value. A
 * CallContext also finds the object to call and keeps it alive. Conditions the host detects
 * itself, such as no live connection, are thrown as HostCallError.
 */
#include "step_table.h"

#include "foundation/handled_error.h"

namespace plexudo::host {
namespace {

using K = Value::Kind;
using D = ArgSpec::Direction;

// With Defaults::None, DefaultValue gives the argument its kind and, for a text or an object, a
// fixed text. Another Defaults value makes it ask the plug-in for the starting content.
ArgSpec In(std::string name, K kind, Defaults defaults = Defaults::None) {
  return {std::move(name), kind, D::In, defaults};
}
// DefaultValue copies default_text for K::Text arguments, which is why the kind is fixed here.
// InText("filter", L"") starts as an empty text, while the name of a Connection_Class starts as
// "first".
ArgSpec InText(std::string name, std::wstring default_text) {
  ArgSpec arg_spec{std::move(name), K::Text, D::In};
  arg_spec.default_text = std::move(default_text);
  return arg_spec;
}
ArgSpec Out(std::string name, K kind) { return {std::move(name), kind, D::Out}; }
// The value travels both ways: what the step supplies goes in, and what the plug-in leaves in it
// is the outcome. The row therefore has to hand over the stored value itself and not a copy.
ArgSpec InOut(std::string name, K kind, Defaults defaults = Defaults::None) {
  return {std::move(name), kind, D::InOut, defaults};
}
// The mark does not alter the call: the row reads a secret by name as it reads other texts, and
// the plug-in receives it in full.
ArgSpec Secret(std::string name) {
  ArgSpec arg_spec{std::move(name), K::Text, D::In};
  arg_spec.secret = true;
  return arg_spec;
}

// clang-format off
std::vector<MemberRow> BuildTable() {
  // FindMember returns the first row that matches, so names must stay unique across the whole
  // table, whatever the owner. That is why IUpload_UploadDocument and the SharedEDocs row
  // UploadDocument can stand side by side. A row's argument names must also match the names its
  // function asks for, which is checked when the step runs and not when this compiles.
  return {
      // ---- the host's own actions ----
      {"Connection_Class", "host", {InText("name", W(Station::kFirstConnection))}, K::None, false,
       [](CallContext& c) {
         // A step can give an empty name explicitly, which bypasses the default. It is replaced by
         // "first", because an empty target means the current connection and so could not address
         // one stored under "".
         const std::string name = U8(c.text("name"));
         c.station().CreateConnection(name.empty() ? Station::kFirstConnection : name);
         // CreateConnection returns nothing, so the row looks at the current connection to find
         // out whether there is one to work with.
         if (!c.station().connection) throw HostCallError("the plug-in made no Connection_Class");
         return Value::None();
       }},
      {"End Connection_Class", "host", {}, K::None, false,
       [](CallContext& c) {
         // The release is the left operand, so it is attempted in either case. A false answer is
         // an error when the step named a connection: with target "second" and none of that name
         // alive, the step throws. With an empty target and nothing alive, the step passes without
         // effect.
         if (!c.station().ReleaseConnection(c.station().target) && !c.station().target.empty())
           throw HostCallError("no Connection_Class named " + c.station().target + " is alive");
         return Value::None();
       }},
      {"EDocs_Class", "host", {}, K::None, false,
       [](CallContext& c) {
         // The SharedEDocs rows go through edocs(), which throws as long as Present() answers
         // false. A script that uses them without an IConnection_Connect needs this step first.
         c.station().SharedEDocs().Create();
         return Value::None();
       }},

      // ---- IConnection ----
      {"IConnection_Initialise", "IConnection", {In("system_settings", K::Object), In("plugin_log", K::Object)},
       K::Bool, false,
       [](CallContext& c) {
         // The step decides whether an object is passed, and the station supplies the object
         // itself. An argument that is not present leaves its pointer null, so a script can try
         // the plug-in without settings, without a log or without both.
         std::shared_ptr<SystemSettings> settings;
         std::shared_ptr<PluginLog> log;
         if (c.present("system_settings")) settings = c.station().settings;
         if (c.present("plugin_log")) log = c.station().log;
         return Value::Bool(c.connection().IConnection_Initialise(settings, log));
       }},
      {"IConnection_ConnectionParameters", "IConnection", {}, K::Parameters, false,
       [](CallContext& c) { return Value::Parameters(c.connection().IConnection_ConnectionParameters()); }},
      {"IConnection_Connect", "IConnection",
       {InOut("connection_parameters", K::Parameters, Defaults::ConnectionParameters)}, K::Bool, false,
       [](CallContext& c) {
         // When the step gives no parameters, they come from IConnection_ConnectionParameters of
         // the same target, so the plug-in gets back the set it described itself. Being in and
         // out, they may be changed by the call.
         return Value::Bool(c.connection().IConnection_Connect(c.parameters("connection_parameters")));
       }},
      {"IConnection_Disconnect", "IConnection", {In("full_disconnect", K::Bool)}, K::None, false,
       [](CallContext& c) {
         c.connection().IConnection_Disconnect(c.flag("full_disconnect"));
         return Value::None();
       }},
      {"IConnection_RecentDocumentProperty", "IConnection",
       {In("property_id", K::Int), InOut("value_out", K::Text)}, K::Int, false,
       [](CallContext& c) {
         return Value::Int(c.connection().IConnection_RecentDocumentProperty(
             static_cast<int32_t>(c.number("property_id")), c.text("value_out")));
       }},
      {"IConnection_EditCustomParameter", "IConnection",
       {In("parameter_id", K::Text), InOut("connection_parameters", K::Parameters, Defaults::ConnectionParameters),
        InOut("value_out", K::Text)},
       K::Int, false,
       [](CallContext& c) {
         return Value::Int(c.connection().IConnection_EditCustomParameter(
             c.text("parameter_id"), c.parameters("connection_parameters"), c.text("value_out")));
       }},
      {"IConnection_OutputHandler", "IConnection", {}, K::Handler, false,
       [](CallContext& c) { return Value::Handler(c.connection().IConnection_OutputHandler()); }},
      {"IConnection_ImportHandler", "IConnection", {}, K::Handler, false,
       [](CallContext& c) { return Value::Handler(c.connection().IConnection_ImportHandler()); }},
      {"IConnection_QuorfHandler", "IConnection", {}, K::Handler, false,
       [](CallContext& c) { return Value::Handler(c.connection().IConnection_QuorfHandler()); }},
      {"IConnection_UploadHandler", "IConnection", {}, K::Handler, false,
       [](CallContext& c) { return Value::Handler(c.connection().IConnection_UploadHandler()); }},

      // ---- IOutput ----
      {"IOutput_OutputParameters", "IOutput", {}, K::Parameters, false,
       [](CallContext& c) { return Value::Parameters(c.output().IOutput_OutputParameters()); }},
      {"IOutput_EditCustomParameter", "IOutput",
       {In("parameter_id", K::Text), InOut("output_parameters", K::Parameters, Defaults::OutputParameters),
        InOut("value_out", K::Text)},
       K::Int, true,
       [](CallContext& c) {
         // output() asks the connection for its handler anew. The default output_parameters came
         // from an earlier read of the same property, so the plug-in sees the property read more
         // than once for a single step.
         return Value::Int(c.output().IOutput_EditCustomParameter(c.text("parameter_id"),
                                                                  c.parameters("output_parameters"), c.text("value_out")));
       }},
      {"IOutput_OutputDocument", "IOutput",
       {In("document_path", K::Text), InOut("output_parameters", K::Parameters, Defaults::OutputParameters),
        In("previous_document_reference", K::Text)},
       K::Int, true,
       [](CallContext& c) {
         // Since C++17 the object expression is evaluated before the arguments, so a missing
         // connection or handler is reported before a missing argument.
         return Value::Int(c.output().IOutput_OutputDocument(c.text("document_path"), c.parameters("output_parameters"),
                                                             c.text("previous_document_reference")));
       }},

      // ---- IUpload ----
      {"IUpload_AllowArbitraryFieldNameEntry", "IUpload",
       {InOut("upload_parameters", K::Parameters, Defaults::UploadParameters)}, K::Bool, false,
       [](CallContext& c) {
         return Value::Bool(c.upload().IUpload_AllowArbitraryFieldNameEntry(c.parameters("upload_parameters")));
       }},
      {"IUpload_GetBuiltinUploadFields", "IUpload", {Out("upload_fields", K::UploadFields)}, K::Int, false,
       [](CallContext& c) { return Value::Int(c.upload().IUpload_GetBuiltinUploadFields(c.fields("upload_fields"))); }},
      {"IUpload_GetUploadFieldTypes", "IUpload", {Out("upload_types", K::Texts)}, K::Int, false,
       [](CallContext& c) { return Value::Int(c.upload().IUpload_GetUploadFieldTypes(c.texts("upload_types"))); }},
      {"IUpload_UploadParameters", "IUpload", {}, K::Parameters, false,
       [](CallContext& c) { return Value::Parameters(c.upload().IUpload_UploadParameters()); }},
      {"IUpload_EditCustomParameter", "IUpload",
       {In("parameter_id", K::Text), InOut("upload_parameters", K::Parameters, Defaults::UploadParameters),
        InOut("value_out", K::Text)},
       K::Int, false,
       [](CallContext& c) {
         return Value::Int(c.upload().IUpload_EditCustomParameter(c.text("parameter_id"),
                                                                  c.parameters("upload_parameters"), c.text("value_out")));
       }},
      {"IUpload_GetCustomUploadFields", "IUpload",
       {InOut("upload_fields", K::UploadFields, Defaults::BuiltinUploadFields),
        InOut("upload_parameters", K::Parameters, Defaults::UploadParameters), InOut("custom_fields", K::UploadFields)},
       K::Int, true,
       [](CallContext& c) {
         // upload_fields starts with the built-in fields of the plug-in, while custom_fields has
         // no default source and starts as a newly made value unless the step fills it.
         return Value::Int(c.upload().IUpload_GetCustomUploadFields(c.fields("upload_fields"),
                                                                    c.parameters("upload_parameters"),
                                                                    c.fields("custom_fields")));
       }},
      {"IUpload_BrowseStaticFieldValue", "IUpload",
       {In("field_name", K::Text), InOut("field_value", K::Text),
        InOut("upload_parameters", K::Parameters, Defaults::UploadParameters),
        InOut("upload_fields", K::UploadFields, Defaults::BuiltinUploadFields)},
       K::Int, true,
       [](CallContext& c) {
         // Here the parameters come before the fields, the reverse of
         // IUpload_GetCustomUploadFields and IUpload_UploadDocument.
         return Value::Int(c.upload().IUpload_BrowseStaticFieldValue(
             c.text("field_name"), c.text("field_value"), c.parameters("upload_parameters"), c.fields("upload_fields")));
       }},
      {"IUpload_UploadDocument", "IUpload",
       {In("document_path", K::Text), In("index_file_path", K::Text),
        InOut("upload_fields", K::UploadFields, Defaults::BuiltinUploadFields),
        InOut("upload_parameters", K::Parameters, Defaults::UploadParameters)},
       K::Bool, false,
       [](CallContext& c) {
         // The status object is no argument of the step. It is passed as a raw pointer and the
         // station keeps ownership, so it outlives the call.
         return Value::Bool(c.upload().IUpload_UploadDocument(c.text("document_path"), c.text("index_file_path"),
                                                              c.fields("upload_fields"), c.parameters("upload_parameters"),
                                                              c.station().upload_status.get()));
       }},

      // ---- IImport ----
      {"IImport_ImportParameters", "IImport", {}, K::Parameters, false,
       [](CallContext& c) { return Value::Parameters(c.import().IImport_ImportParameters()); }},
      {"IImport_EditCustomParameter", "IImport",
       {In("parameter_id", K::Text), InOut("import_parameters", K::Parameters, Defaults::ImportParameters),
        InOut("value_out", K::Text)},
       K::Int, false,
       [](CallContext& c) {
         return Value::Int(c.import().IImport_EditCustomParameter(c.text("parameter_id"),
                                                                  c.parameters("import_parameters"), c.text("value_out")));
       }},
      {"IImport_ImportDocument", "IImport",
       {In("import_folder", K::Text), InOut("import_parameters", K::Parameters, Defaults::ImportParameters),
        InOut("returned_document_path", K::Text)},
       K::Int, true,
       [](CallContext& c) {
         // returned_document_path is in and out: the plug-in receives the step's text, or an empty
         // one, and its own answer comes back in the same argument beside the Int result.
         return Value::Int(c.import().IImport_ImportDocument(c.text("import_folder"), c.parameters("import_parameters"),
                                                             c.text("returned_document_path")));
       }},

      // ---- IQuorf ----
      {"IQuorf_FieldBrowseParameters", "IQuorf", {}, K::Parameters, false,
       [](CallContext& c) { return Value::Parameters(c.quorf().IQuorf_FieldBrowseParameters()); }},
      {"IQuorf_FieldUsesOwnDialog", "IQuorf", {InOut("quorf_parameters", K::Parameters, Defaults::QuorfParameters)},
       K::Int, false,
       [](CallContext& c) { return Value::Int(c.quorf().IQuorf_FieldUsesOwnDialog(c.parameters("quorf_parameters"))); }},
      {"IQuorf_FieldReturnsHiddenData", "IQuorf",
       {InOut("quorf_parameters", K::Parameters, Defaults::QuorfParameters)}, K::Int, false,
       [](CallContext& c) {
         return Value::Int(c.quorf().IQuorf_FieldReturnsHiddenData(c.parameters("quorf_parameters")));
       }},
      {"IQuorf_BrowseField", "IQuorf",
       {InOut("quorf_parameters", K::Parameters, Defaults::QuorfParameters), InOut("values_out", K::Texts),
        InOut("hidden_values_out", K::Texts)},
       K::Int, true,
       [](CallContext& c) {
         // Both lists go in with whatever entries the step gave, so a script can check what the
         // plug-in does with lists that are not empty.
         return Value::Int(c.quorf().IQuorf_BrowseField(c.parameters("quorf_parameters"), c.texts("values_out"),
                                                        c.texts("hidden_values_out")));
       }},
      {"IQuorf_EditCustomParameter", "IQuorf",
       {In("parameter_id", K::Text), InOut("quorf_parameters", K::Parameters, Defaults::QuorfParameters),
        InOut("value_out", K::Text)},
       K::Int, true,
       [](CallContext& c) {
         return Value::Int(c.quorf().IQuorf_EditCustomParameter(c.text("parameter_id"), c.parameters("quorf_parameters"),
                                                                c.text("value_out")));
       }},

      // ---- EDocs_Class on SharedEDocs ----
      {"Connect", "SharedEDocs",
       {In("library_name", K::Text), In("user_id", K::Text), Secret("user_password"), InOut("error_message", K::Text)},
       K::Bool, false,
       [](CallContext& c) {
         // The outcome comes back in two places, the Bool result and the text in error_message.
         return Value::Bool(c.edocs().Connect(c.text("library_name"), c.text("user_id"), c.text("user_password"),
                                              c.text("error_message")));
       }},
      {"Disconnect", "SharedEDocs", {}, K::None, false,
       [](CallContext& c) {
         c.edocs().Disconnect();
         return Value::None();
       }},
      {"IsConnected", "SharedEDocs", {}, K::Bool, false,
       [](CallContext& c) { return Value::Bool(c.edocs().IsConnected()); }},
      {"ChangeCurrentLibrary", "SharedEDocs", {In("new_library", K::Text)}, K::None, false,
       [](CallContext& c) {
         c.edocs().ChangeCurrentLibrary(c.text("new_library"));
         return Value::None();
       }},
      {"LastLibrary", "SharedEDocs", {}, K::Text, false,
       [](CallContext& c) { return Value::Text(c.edocs().LastLibrary()); }},
      {"LastUserID", "SharedEDocs", {}, K::Text, false,
       [](CallContext& c) { return Value::Text(c.edocs().LastUserID()); }},
      {"LastUserPassword", "SharedEDocs", {}, K::Text, false,
       [](CallContext& c) { return Value::Text(c.edocs().LastUserPassword()); }, true},
      {"OpenFile", "SharedEDocs",
       {In("import_folder", K::Text), InOut("file_name", K::Text), InOut("record_id", K::Text),
        InOut("document_name", K::Text)},
       K::Int, false,
       [](CallContext& c) {
         return Value::Int(c.edocs().OpenFile(c.text("import_folder"), c.text("file_name"), c.text("record_id"),
                                              c.text("document_name")));
       }},

      // ---- EDocs_Class: catalogue, profile form columns and look-ups ----
      {"GetLibraryNames", "SharedEDocs", {}, K::Texts, false,
       [](CallContext& c) { return Value::Texts(c.edocs().GetLibraryNames()); }},
      {"GetProfileFormNames", "SharedEDocs", {InText("filter", L"")}, K::Texts, false,
       [](CallContext& c) { return Value::Texts(c.edocs().GetProfileFormNames(c.text("filter"))); }},
      // A security_token written "token-of:USER" is a token the reference DM issues to USER (who
      // must be logged in) at the moment of the call; any other text is handed over as it is.
      {"RequiresRecordInFile", "SharedEDocs", {Secret("security_token"), In("library_name", K::Text)}, K::Bool, false,
       [](CallContext& c) {
         // This is a copy on purpose: the stored argument keeps the "token-of:USER" form, and the
         // issued token exists for this call alone.
         std::wstring token = c.text("security_token");
         const std::wstring issued = L"token-of:";
         // Searching backwards from position 0 can match at the very start only, so this is a
         // prefix test. The prefix has 9 characters, so "token-of:USER" yields the user "USER",
         // while a text with "token-of:" further in is passed unchanged.
         if (token.rfind(issued, 0) == 0) {
           try {
             token = c.station().dm->IssueSecurityToken(token.substr(issued.size()));
           } catch (const HandledError& e) {
             // The error is rethrown as the host's own, so that a refusal by the reference DM is
             // not taken for an answer of the plug-in. The plug-in call stays outside the try
             // block, and its HandledError passes through untouched.
             throw HostCallError("the reference DM issues no security token: " + U8(e.description()));
           }
         }
         return Value::Bool(c.edocs().RequiresRecordInFile(token, c.text("library_name")));
       }},
      {"GetProfileFormColumns", "SharedEDocs",
       {In("profile_form", K::Text), In("application_id", K::Text), InOut("column_name", K::Texts),
        InOut("column_type", K::Ints), InOut("column_max_length", K::Ints), InOut("column_readonly", K::Bools)},
       K::Bool, false,
       [](CallContext& c) {
         // Values keep their numbers as int64_t, but the plug-in fills vectors of an enum and of
         // int16_t. These two columns therefore go through typed copies, while the names and the
         // read-only flags are passed directly.
         std::vector<Field_Types_Enum> types;
         for (int64_t n : c.arg("column_type").numbers) types.push_back(static_cast<Field_Types_Enum>(n));
         std::vector<int16_t> lengths;
         // Lengths are narrowed to 16 bits: 255 arrives unchanged, but 40000 would arrive as
         // -25536.
         for (int64_t n : c.arg("column_max_length").numbers) lengths.push_back(static_cast<int16_t>(n));
         const bool result = c.edocs().GetProfileFormColumns(c.text("profile_form"), c.text("application_id"),
                                                             c.texts("column_name"), types, lengths,
                                                             c.arg("column_readonly").booleans);
         // The answers are copied back for the step to see. assign replaces the whole list, so one
         // that started empty ends with as many numbers as the plug-in returned. If the call
         // throws, these lines are skipped and both lists keep the step's numbers.
         c.arg("column_type").numbers.assign(types.begin(), types.end());
         c.arg("column_max_length").numbers.assign(lengths.begin(), lengths.end());
         return Value::Bool(result);
       }},
      {"ShowFolderLookup", "SharedEDocs",
       {In("show_documents", K::Bool), InOut("location_name", K::Text), InOut("location_id", K::Text)}, K::Int, false,
       [](CallContext& c) {
         return Value::Int(
             c.edocs().ShowFolderLookup(c.flag("show_documents"), c.text("location_name"), c.text("location_id")));
       }},
      {"ShowSelectLocationForm", "SharedEDocs",
       {InOut("location_name", K::Text), InOut("location_id", K::Text), InOut("library_name", K::Text),
        InOut("profile_form", K::Text)},
       K::Int, false,
       [](CallContext& c) {
         return Value::Int(c.edocs().ShowSelectLocationForm(c.text("location_name"), c.text("location_id"),
                                                            c.text("library_name"), c.text("profile_form")));
       }},
      {"ShowProfileFormLookup", "SharedEDocs", {InOut("selected_text", K::Text)}, K::Int, false,
       [](CallContext& c) { return Value::Int(c.edocs().ShowProfileFormLookup(c.text("selected_text"))); }},
      {"ShowProfileFormColumnsLookup", "SharedEDocs",
       {In("profile_form", K::Text), In("application_id", K::Text), InOut("selected_text", K::Text)}, K::Int, false,
       [](CallContext& c) {
         return Value::Int(c.edocs().ShowProfileFormColumnsLookup(c.text("profile_form"), c.text("application_id"),
                                                                  c.text("selected_text")));
       }},
      {"ShowProfileFormColumnValueLookup", "SharedEDocs",
       {In("profile_form_name", K::Text), In("column_name", K::Text), InOut("selected_item", K::Text)}, K::Int, false,
       [](CallContext& c) {
         return Value::Int(c.edocs().ShowProfileFormColumnValueLookup(c.text("profile_form_name"),
                                                                      c.text("column_name"), c.text("selected_item")));
       }},

      // ---- EDocs_Class: filing through the profile form ----
      {"SaveDocumentUsingProfileForm", "SharedEDocs",
       {In("edocs_build", K::Int), In("document_path", K::Text), In("hide_form", K::Int), In("parent_id", K::Text),
        In("docname", K::Text), In("profile_form", K::Text), In("application_id", K::Text), In("author_id", K::Text),
        In("type_id", K::Text), In("typist_id", K::Text), In("storage", K::Text), InOut("udf_names", K::Texts),
        InOut("udf_values", K::Texts), InOut("profiled_record_id", K::Text)},
       K::Int, false,
       [](CallContext& c) {
         // Most of these parameters are texts, so the compiler does not notice two that change
         // places; their order must follow the operation's signature. edocs_build is cast without
         // a range check, and hide_form is a 16-bit number, not a Bool.
         return Value::Int(c.edocs().SaveDocumentUsingProfileForm(
             static_cast<EDocs_Build_Enum>(c.number("edocs_build")), c.text("document_path"),
             static_cast<int16_t>(c.number("hide_form")), c.text("parent_id"), c.text("docname"),
             c.text("profile_form"), c.text("application_id"), c.text("author_id"), c.text("type_id"),
             c.text("typist_id"), c.text("storage"), c.texts("udf_names"), c.texts("udf_values"),
             c.text("profiled_record_id")));
       }},
      {"SaveVersionUsingProfileForm", "SharedEDocs",
       {In("edocs_build", K::Int), In("document_path", K::Text), In("hide_form", K::Int), In("record_id", K::Text),
        In("docname", K::Text), In("profile_form", K::Text), In("application_id", K::Text), In("author_id", K::Text),
        In("typist_id", K::Text)},
       K::Int, false,
       [](CallContext& c) {
         // Every argument here is In, so the Int result is all that comes back. The fourth
         // argument is record_id, where SaveDocumentUsingProfileForm takes parent_id.
         return Value::Int(c.edocs().SaveVersionUsingProfileForm(
             static_cast<EDocs_Build_Enum>(c.number("edocs_build")), c.text("document_path"),
             static_cast<int16_t>(c.number("hide_form")), c.text("record_id"), c.text("docname"),
             c.text("profile_form"), c.text("application_id"), c.text("author_id"), c.text("typist_id")));
       }},

      // ---- EDocs_Class: upload, versions and trustees ----
      // edocs_build: 0 V_5X, 1 V_6X.
      {"UploadDocument", "SharedEDocs",
       {In("edocs_build", K::Int), In("document_path", K::Text), In("docname", K::Text), In("profile_form", K::Text),
        In("parent_folder", K::Text), In("application_id", K::Text), In("author_id", K::Text),
        InOut("document_trustees", K::Texts), In("type_id", K::Text), In("typist_id", K::Text),
        In("storage", K::Text), InOut("udf_names", K::Texts), InOut("udf_values", K::Texts),
        InOut("udf_types", K::Texts), InOut("profiled_record_id", K::Text)},
       K::Bool, false,
       [](CallContext& c) {
         // The order differs from SaveDocumentUsingProfileForm: docname and profile_form come
         // before the parent, and the trustees stand between author_id and type_id. The result is
         // a Bool, not an Int.
         return Value::Bool(c.edocs().UploadDocument(
             static_cast<EDocs_Build_Enum>(c.number("edocs_build")), c.text("document_path"), c.text("docname"),
             c.text("profile_form"), c.text("parent_folder"), c.text("application_id"), c.text("author_id"),
             c.texts("document_trustees"), c.text("type_id"), c.text("typist_id"), c.text("storage"),
             c.texts("udf_names"), c.texts("udf_values"), c.texts("udf_types"), c.text("profiled_record_id")));
       }},
      {"AddVersion", "SharedEDocs",
       {In("edocs_build", K::Int), In("document_path", K::Text), In("parent_document", K::Text),
        In("application_id", K::Text), In("author_id", K::Text), In("type_id", K::Text), In("typeist_id", K::Text),
        In("version_comments", K::Text), InOut("profiled_record_id", K::Text)},
       K::Bool, false,
       [](CallContext& c) {
         // The key is typeist_id in this row and typist_id in the others. It is looked up
         // literally, so the declaration and the call have to change together, and scripts that
         // use the name with them.
         return Value::Bool(c.edocs().AddVersion(
             static_cast<EDocs_Build_Enum>(c.number("edocs_build")), c.text("document_path"),
             c.text("parent_document"), c.text("application_id"), c.text("author_id"), c.text("type_id"),
             c.text("typeist_id"), c.text("version_comments"), c.text("profiled_record_id")));
       }},
      {"ShowTrusteesLookup", "SharedEDocs",
       {In("profile_form_name", K::Text), InOut("document_security", K::Text)}, K::Int, false,
       [](CallContext& c) {
         return Value::Int(c.edocs().ShowTrusteesLookup(c.text("profile_form_name"), c.text("document_security")));
       }},
  };
}
// clang-format on

}  // namespace

// Returns a reference to the stored value, so what a row or the plug-in writes through it remains
// as the argument's new content. An unknown name throws and does not add an empty entry, which
// brings out a mismatch between a row's declared arguments and its function.
Value& CallContext::arg(const std::string& name) {
  auto found = args_.find(name);
  if (found == args_.end()) throw HostCallError("the host's table has no argument " + name);
  return found->second;
}

// Resolves the target when the call is made, so a connection ended by an earlier step is noticed
// here.
IConnection& CallContext::connection() {
  auto target = station_.Target();
  if (!target) {
    // A named target and an empty one get different messages, so a wrong name can be told from
    // having no connection at all.
    if (!station_.target.empty())
      throw HostCallError("no Connection_Class named " + station_.target + " is alive (it was ended or never made)");
    throw HostCallError("there is no Connection_Class (it was ended or never made)");
  }
  // The context takes its own share of ownership because a bare reference is returned. Without it,
  // a release of the connection during the call could destroy the object while it is in use.
  held_connection_ = target;
  return *target;
}

namespace {
// Keeps a handler alive for the reference it returns: the property may hand out the sole owner,
// which would otherwise die on return. A shared_ptr<void> remembers how to destroy the real type,
// so one slot serves the four handler types. Storing a new handler drops the previous one, so a
// reference from an earlier call on the same context must not be used afterwards.
template <typename Handler>
Handler& Hold(std::shared_ptr<void>& held, std::shared_ptr<Handler> handler, const char* what) {
  if (!handler) throw HostCallError(std::string("the plug-in handed out no ") + what + " handler");
  held = handler;
  return *handler;
}
}  // namespace

// These four share the slot held_, so a context holds one handler at a time. connection() runs
// first, so a missing connection is reported before a missing handler.
IOutput& CallContext::output() { return Hold(held_, connection().IConnection_OutputHandler(), "output"); }
IUpload& CallContext::upload() { return Hold(held_, connection().IConnection_UploadHandler(), "upload"); }
IImport& CallContext::import() { return Hold(held_, connection().IConnection_ImportHandler(), "import"); }
IQuorf& CallContext::quorf() { return Hold(held_, connection().IConnection_QuorfHandler(), "Quorf"); }

// The operations belong to the station and not to a connection, so the step's target plays no part
// and nothing has to be held: the station owns the object returned.
SharedEDocsOperations& CallContext::edocs() {
  auto& edocs = station_.SharedEDocs();
  if (!edocs.Present())
    throw HostCallError("SharedEDocs is absent (no IConnection_Connect and no EDocs_Class step yet)");
  return edocs;
}

// The table is built on the first call and then lives, unchanged, until the program ends. Pointers
// to its rows, as FindMember returns them, therefore stay valid.
const std::vector<MemberRow>& MemberTable() {
  static const std::vector<MemberRow> table = BuildTable();
  return table;
}

// Compares whole names, case included, and answers null when none fits. Rows of SharedEDocs can be
// reached in three ways: "Connect", "SharedEDocs.Connect" and "EDocs_Class.Connect" give the same
// row. "EDocs_Class" alone is the host's own step.
const MemberRow* FindMember(std::string_view name) {
  for (const auto& row : MemberTable()) {
    if (row.name == name) return &row;
    if (row.owner == "SharedEDocs" && (name == "SharedEDocs." + row.name || name == "EDocs_Class." + row.name))
      return &row;
  }
  return nullptr;
}

// Gives one spelling whichever the script used: a step written "EDocs_Class.OpenFile" is named
// "SharedEDocs.OpenFile", and IOutput_OutputDocument stays as it is. FindMember accepts the result
// again.
std::string CallName(const MemberRow& row) { return row.owner == "SharedEDocs" ? "SharedEDocs." + row.name : row.name; }

// Obtaining a default may call into the plug-in, so it can have effects there before the step's
// own call, and an error the plug-in raises passes on to the caller.
Value DefaultValue(const ArgSpec& arg_spec, Station& station) {
  Value value;
  value.kind = arg_spec.kind;
  // An object argument carries a text and no object; IConnection_Initialise puts the station's
  // settings or log in its place.
  if (arg_spec.kind == K::Object) value.text = L"host";
  if (arg_spec.kind == K::Text) value.text = arg_spec.default_text;
  const auto connection = station.Target();
  // No live connection is not an error here. The arguments of the first Connection_Class step have
  // to be prepared while none exists, and steps that do need one fail later in connection().
  if (!connection) return value;
  switch (arg_spec.defaults) {
    case Defaults::None:
      break;
    case Defaults::ConnectionParameters:
      value.parameters = connection->IConnection_ConnectionParameters();
      break;
    case Defaults::OutputParameters:
      // A handler the plug-in does not hand out leaves the parameters as they were constructed.
      // The step then fails in output() with a message that names the handler; the upload, import
      // and Quorf cases below work alike.
      if (auto handler = connection->IConnection_OutputHandler())
        value.parameters = handler->IOutput_OutputParameters();
      break;
    case Defaults::UploadParameters:
      if (auto handler = connection->IConnection_UploadHandler())
        value.parameters = handler->IUpload_UploadParameters();
      break;
    case Defaults::ImportParameters:
      if (auto handler = connection->IConnection_ImportHandler())
        value.parameters = handler->IImport_ImportParameters();
      break;
    case Defaults::QuorfParameters:
      if (auto handler = connection->IConnection_QuorfHandler())
        value.parameters = handler->IQuorf_FieldBrowseParameters();
      break;
    case Defaults::BuiltinUploadFields:
      // The plug-in fills the fields in place and its Int answer is dropped, so a failure it
      // reports that way does not show here.
      if (auto handler = connection->IConnection_UploadHandler()) handler->IUpload_GetBuiltinUploadFields(value.fields);
      break;
  }
  return value;
}

// Makes one entry per declared argument, so arg() finds each name the row declares. The specs are
// resolved separately and in the row's order: IUpload_BrowseStaticFieldValue gets four entries,
// and the upload handler is fetched twice, for upload_parameters and then for upload_fields.
std::map<std::string, Value> DefaultArguments(const MemberRow& row, Station& station) {
  std::map<std::string, Value> args;
  for (const auto& arg_spec : row.args) args[arg_spec.name] = DefaultValue(arg_spec, station);
  return args;
}

}  // namespace plexudo::host
