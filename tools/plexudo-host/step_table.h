#pragma once
// The one table of host calls. A scenario step, the demo job and the validator all name a member
// and find its row here: the interface it belongs to, its arguments in the host's order, the kind
// of its result, and how to make the call. A new member of a host interface, or a new public
// operation of EDocs_Class, is one more row.
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "station.h"
#include "values.h"

namespace plexudo::host {

// A failure of the host itself (an absent handler, no SharedEDocs), not of the plug-in.
class HostCallError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where the value of a parameter or upload-field array comes from when a step does not give
// it whole: the list the plug-in publishes, as the host stores it after configuration.
enum class Defaults {
  None,
  ConnectionParameters,
  OutputParameters,
  UploadParameters,
  ImportParameters,
  QuorfParameters,
  BuiltinUploadFields
};

struct ArgSpec {
  enum class Direction { In, Out, InOut };
  std::string name;
  Value::Kind kind;
  Direction direction = Direction::In;
  Defaults defaults = Defaults::None;
  bool secret = false;  // a password: always printed masked
  std::wstring default_text = {};  // a text argument a step does not give
  bool is_out() const { return direction != Direction::In; }
};

class CallContext {
 public:
  CallContext(Station& station, std::map<std::string, Value>& args) : station_(station), args_(args) {}
  Station& station() { return station_; }
  Value& arg(const std::string& name);
  std::wstring& text(const std::string& name) { return arg(name).text; }
  bool flag(const std::string& name) { return arg(name).boolean; }
  int64_t number(const std::string& name) { return arg(name).number; }
  std::vector<std::wstring>& texts(const std::string& name) { return arg(name).texts; }
  std::vector<PluginParameter>& parameters(const std::string& name) { return arg(name).parameters; }
  std::vector<UploadField>& fields(const std::string& name) { return arg(name).fields; }
  // Passed where the host hands its own object, or none.
  bool present(const std::string& name) { return arg(name).text == L"host"; }

  IConnection& connection();
  IOutput& output();
  IUpload& upload();
  IImport& import();
  IQuorf& quorf();
  SharedEDocsOperations& edocs();

 private:
  Station& station_;
  std::map<std::string, Value>& args_;
  // The handler of the current call, held until the call returns.
  std::shared_ptr<void> held_;
  // The connection of the current call likewise, so that ending another one cannot end it.
  std::shared_ptr<IConnection> held_connection_;
};

struct MemberRow {
  std::string name;   // the member's published name, e.g. "IConnection_Connect"
  std::string owner;  // "IConnection", ..., "SharedEDocs", or "host" for the host's own actions
  std::vector<ArgSpec> args;
  Value::Kind result = Value::Kind::None;
  // Handler operations that need the DM log-in and answer 2 without it.
  bool needs_dm = false;
  std::function<Value(CallContext&)> invoke;
  bool secret_result = false;  // a password: always printed masked
};

const std::vector<MemberRow>& MemberTable();
// By name; a SharedEDocs operation also as "SharedEDocs.Connect" or "EDocs_Class.Connect".
const MemberRow* FindMember(std::string_view name);
// The argument values a step starts from: the defaults of every argument.
std::map<std::string, Value> DefaultArguments(const MemberRow& row, Station& station);
// The published list behind a Defaults; empty when its owner is absent.
Value DefaultValue(const ArgSpec& arg_spec, Station& station);
// How the transcript names the call: "IConnection_Connect", "SharedEDocs.Connect".
std::string CallName(const MemberRow& row);

}  // namespace plexudo::host
