/*
 * Carries data between host and plug-in as plain records and abstract classes, with no behaviour
 * of its own beyond default values. IConnection is the way in: it receives the settings and the
 * log, and its handler methods hand out IOutput, IImport, IQuorf and IUpload as shared pointers.
 * Each of the five interfaces offers its parameter list from a method without arguments and takes
 * such a list by non-const reference in other calls, so an implementation can change the caller's
 * records. ParameterHelper makes those records and appends them to the lists.
 */
#pragma once
// The Corvane host contract as the plug-in sees it: the host's records and objects, and the five
// host interfaces that the adapters implement. Arrays are std::vector with lower bound 0 and are
// passed by reference where the host passes them by reference.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plexudo {

// 16-bit Boolean of the host's type library.
using Bool16 = int16_t;
// All 16 bits are set, so bitwise NOT turns one constant into the other: ~0 is -1. A C++ true
// converted to Bool16 gives 1, which does not equal kTrue16, so choose between the two constants
// and test a flag against kFalse16.
inline constexpr Bool16 kTrue16 = -1;
inline constexpr Bool16 kFalse16 = 0;

// Parameter kinds.
namespace parameter_kind {
// These have the type of PluginParameter::kind. A record that was never given a kind holds 0,
// which matches none of the four.
inline constexpr int32_t kText = 1;
inline constexpr int32_t kPassword = 2;
inline constexpr int32_t kChoice = 3;
inline constexpr int32_t kCustom = 8;
}  // namespace parameter_kind

// One configurable parameter, fields in the host's order.
struct PluginParameter {
  std::wstring identifier;
  std::wstring display_name;
  // The record has no separate field for a default, so once this text is overwritten the default
  // can no longer be read from it.
  std::wstring value;
  int32_t kind = 0;
  std::wstring description;
  std::vector<std::wstring> choices;
  std::wstring further_text;
  bool flag = false;  // True: the parameter must have a value.
};

// One index field of an upload, fields in the host's order. The host gives meaning to the four
// switches, the two numbers and the two trailing Booleans; the plug-in only sets them.
struct UploadField {
  std::wstring name;
  std::wstring value;
  std::wstring further_text;
  std::vector<std::wstring> type_list;
  std::wstring type_name;
  int32_t switches = 0;  // the maker's four switches as bits: first 1, second 2, third 4, fourth 8
  int32_t number_1 = 0;
  int32_t number_2 = 0;
  // MakeUploadField has no argument for this field or the two flags below, so a value other than
  // the default must be set on the finished record.
  int32_t reserved = 0;
  Bool16 next_to_last_flag = kFalse16;
  Bool16 last_flag = kFalse16;
};

namespace upload_switch {
// Each switch has a bit of its own, so they combine without loss: second and fourth give 2 | 8 =
// 10, and 10 & kThird is 0. Test a switch with &, because comparing the whole number fails as soon
// as another switch is on.
inline constexpr int32_t kFirst = 1;
inline constexpr int32_t kSecond = 2;
inline constexpr int32_t kThird = 4;
inline constexpr int32_t kFourth = 8;
}  // namespace upload_switch

// The host's plug-in log.
class PluginLog {
 public:
  virtual ~PluginLog() = default;
  virtual void WriteLog(const std::wstring& text, int32_t level) = 0;
  virtual void WriteText(const std::wstring& text) = 0;
};

// The host's system settings: placeholder expansion and job settings, read by path.
class SystemSettings {
 public:
  virtual ~SystemSettings() = default;
  virtual std::wstring ReadSystemValue(const std::wstring& path, const std::wstring& text) = 0;
};

// The host's parameter helper, created by the plug-in.
class ParameterHelper {
 public:
  virtual ~ParameterHelper() = default;
  // The record is returned by value and belongs to no list until AppendParameter adds it. The text
  // arguments share one type, so swapping default_value and description still compiles.
  virtual PluginParameter MakeParameter(const std::wstring& identifier, const std::wstring& display_name,
                                        int32_t kind, const std::wstring& default_value,
                                        const std::wstring& description, bool flag) = 0;
  virtual PluginParameter MakeListParameter(const std::wstring& identifier, const std::wstring& display_name,
                                            int32_t kind, const std::wstring& default_value,
                                            const std::wstring& description,
                                            const std::vector<std::wstring>& choices, bool flag) = 0;
  virtual void AppendParameter(std::vector<PluginParameter>& parameters, const PluginParameter& record) = 0;
  virtual int32_t ParameterCount(const std::vector<PluginParameter>& parameters) = 0;
  // The switches are spread over the argument list: the first follows value, the second and third
  // follow type_name, the fourth comes last. bool and int32_t convert into each other silently, so
  // an argument in the wrong place can still compile.
  virtual UploadField MakeUploadField(const std::wstring& name, const std::wstring& value, bool first_switch,
                                      const std::vector<std::wstring>& type_list, const std::wstring& type_name,
                                      bool second_switch, bool third_switch, int32_t number_1, int32_t number_2,
                                      bool fourth_switch) = 0;
  virtual void AppendUploadField(std::vector<UploadField>& fields, const UploadField& record) = 0;
  virtual int32_t UploadFieldCount(const std::vector<UploadField>& fields) = 0;
};

// The host's upload status object; the plug-in never uses it.
class UploadStatus {
 public:
  virtual ~UploadStatus() = default;
};

// Method names repeat the interface name for a reason: the EditCustomParameter methods of the five
// interfaces take the same argument types, so under one plain name a class implementing two
// interfaces would override both with a single function.
class IOutput {
 public:
  virtual ~IOutput() = default;
  virtual std::vector<PluginParameter> IOutput_OutputParameters() = 0;
  virtual int32_t IOutput_EditCustomParameter(const std::wstring& parameter_id,
                                              std::vector<PluginParameter>& output_parameters,
                                              std::wstring& value_out) = 0;
  virtual int32_t IOutput_OutputDocument(const std::wstring& document_path,
                                         std::vector<PluginParameter>& output_parameters,
                                         const std::wstring& previous_document_reference) = 0;
};

class IUpload {
 public:
  virtual ~IUpload() = default;
  virtual bool IUpload_AllowArbitraryFieldNameEntry(std::vector<PluginParameter>& upload_parameters) = 0;
  virtual int32_t IUpload_GetBuiltinUploadFields(std::vector<UploadField>& upload_fields) = 0;
  virtual int32_t IUpload_GetUploadFieldTypes(std::vector<std::wstring>& upload_types) = 0;
  virtual std::vector<PluginParameter> IUpload_UploadParameters() = 0;
  virtual int32_t IUpload_EditCustomParameter(const std::wstring& parameter_id,
                                              std::vector<PluginParameter>& upload_parameters,
                                              std::wstring& value_out) = 0;
  // The first and last lists have the same type, so swapping them compiles. All three are
  // non-const, and the signature does not stop an implementation from changing the first two.
  virtual int32_t IUpload_GetCustomUploadFields(std::vector<UploadField>& upload_fields,
                                                std::vector<PluginParameter>& upload_parameters,
                                                std::vector<UploadField>& custom_fields) = 0;
  // field_value can be replaced in place, while field_name is read-only. The parameters come
  // before the fields here, the reverse of the order in IUpload_UploadDocument.
  virtual int32_t IUpload_BrowseStaticFieldValue(const std::wstring& field_name, std::wstring& field_value,
                                                 std::vector<PluginParameter>& upload_parameters,
                                                 std::vector<UploadField>& upload_fields) = 0;
  // Returns bool, where IOutput_OutputDocument and IImport_ImportDocument return int32_t, so the
  // three results cannot be tested alike.
  virtual bool IUpload_UploadDocument(const std::wstring& document_path, const std::wstring& index_file_path,
                                      std::vector<UploadField>& upload_fields,
                                      std::vector<PluginParameter>& upload_parameters,
                                      UploadStatus* upload_status) = 0;
};

class IImport {
 public:
  virtual ~IImport() = default;
  virtual std::vector<PluginParameter> IImport_ImportParameters() = 0;
  virtual int32_t IImport_EditCustomParameter(const std::wstring& parameter_id,
                                              std::vector<PluginParameter>& import_parameters,
                                              std::wstring& value_out) = 0;
  virtual int32_t IImport_ImportDocument(const std::wstring& import_folder,
                                         std::vector<PluginParameter>& import_parameters,
                                         std::wstring& returned_document_path) = 0;
};

class IQuorf {
 public:
  virtual ~IQuorf() = default;
  virtual std::vector<PluginParameter> IQuorf_FieldBrowseParameters() = 0;
  virtual int32_t IQuorf_FieldUsesOwnDialog(std::vector<PluginParameter>& quorf_parameters) = 0;
  virtual int32_t IQuorf_FieldReturnsHiddenData(std::vector<PluginParameter>& quorf_parameters) = 0;
  // Both result lists are the caller's own vectors: entries they hold at the call stay there
  // unless the implementation clears them.
  virtual int32_t IQuorf_BrowseField(std::vector<PluginParameter>& quorf_parameters,
                                     std::vector<std::wstring>& values_out,
                                     std::vector<std::wstring>& hidden_values_out) = 0;
  virtual int32_t IQuorf_EditCustomParameter(const std::wstring& parameter_id,
                                             std::vector<PluginParameter>& quorf_parameters,
                                             std::wstring& value_out) = 0;
};

class IConnection {
 public:
  virtual ~IConnection() = default;
  // The shared pointers arrive by const reference, so an implementation that uses the objects
  // after this call must copy the pointers to share ownership.
  virtual bool IConnection_Initialise(const std::shared_ptr<SystemSettings>& system_settings,
                                      const std::shared_ptr<PluginLog>& plugin_log) = 0;
  virtual std::vector<PluginParameter> IConnection_ConnectionParameters() = 0;
  virtual bool IConnection_Connect(std::vector<PluginParameter>& connection_parameters) = 0;
  virtual void IConnection_Disconnect(bool full_disconnect) = 0;
  virtual int32_t IConnection_RecentDocumentProperty(int32_t property_id, std::wstring& value_out) = 0;
  virtual int32_t IConnection_EditCustomParameter(const std::wstring& parameter_id,
                                                  std::vector<PluginParameter>& connection_parameters,
                                                  std::wstring& value_out) = 0;
  // Holding the returned pointer keeps the handler alive even after the caller has let go of the
  // connection; the same holds for the three methods below.
  virtual std::shared_ptr<IOutput> IConnection_OutputHandler() = 0;
  virtual std::shared_ptr<IImport> IConnection_ImportHandler() = 0;
  virtual std::shared_ptr<IQuorf> IConnection_QuorfHandler() = 0;
  virtual std::shared_ptr<IUpload> IConnection_UploadHandler() = 0;
};

}  // namespace plexudo
