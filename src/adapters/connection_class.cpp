/*
 * Ties the host to the component library: constructing the object fills shared variables and makes
 * the four handlers, and the import and output handlers later reach the log-in through those
 * variables. The host then passes its log and settings, fetches the parameter list and connects
 * with the filled-in values. The DM wrapper is made at the first connect if it is absent and is
 * kept for later ones. Calls that do real work catch their errors and answer a plain failure
 * value, while construction and destruction guard each step separately.
 */
#include "adapters/connection_class.h"

#include <functional>

#include "adapters/import_class.h"
#include "adapters/output_class.h"
#include "adapters/parameter_rows.h"
#include "adapters/quorf_browse_class.h"
#include "adapters/upload_class.h"
#include "dm/edocs_class.h"
#include "foundation/handled_error.h"
#include "foundation/secret_text.h"
#include "foundation/shared_code.h"
#include "foundation/shared_objects.h"
#include "platform/platform.h"

namespace plexudo {
namespace {

constexpr wchar_t kSource[] = L"Connection_Class";

// IConnection_Connect picks values by these identifiers, so a renamed row would leave its value
// unread.
constexpr ParameterRow kConnectionParameters[] = {
    {L"username", L"User", parameter_kind::kText, L"<<(Operator Name)>>",
     L"Enter the userid to access the eDocs DM Library", true},
    {L"password", L"Password", parameter_kind::kPassword, L"", L"Enter the password to access the eDocs DM Library",
     true},
    {L"library", L"Library", parameter_kind::kText, L"", L"Enter the name of the eDocs DM Library", true},
};

}  // namespace

// Each step has its own IgnoreErrors, so a failure leaves that pointer as it was and the rest
// still run. With no parameter helper set, for example, Require raises for each row and the
// connection list stays empty, while the object itself still comes into being.
Connection_Class::Connection_Class() {
  IgnoreErrors([] {
    SharedLastSavedDocumentNumber.clear();
    SharedEDocsBuild = V_5X;
  });
  // The makers are copied out of the platform: a maker may call into the host, and the host may
  // install another platform meanwhile.
  IgnoreErrors([] {
    const std::function<std::shared_ptr<FileSystem>()> create = CurrentPlatform().create_file_system;
    if (!create) RaiseObjectMissing(L"file system");
    SharedFileSystem = create();
  });
  // Before the handlers: each builds its parameter list with the helper.
  IgnoreErrors([] {
    const std::function<std::shared_ptr<ParameterHelper>()> create = CurrentPlatform().create_parameter_helper;
    if (!create) RaiseObjectMissing(L"parameter helper");
    SharedParameterHelper = create();
  });
  // A handler whose constructor raises stays null, and its getter then hands the host a null
  // pointer. Output_Class, for one, raises when there is no parameter helper.
  IgnoreErrors([this] { import_handler_ = std::make_shared<Import_Class>(); });
  IgnoreErrors([this] { output_handler_ = std::make_shared<Output_Class>(); });
  IgnoreErrors([this] { quorf_handler_ = std::make_shared<QuorfBrowse_Class>(); });
  IgnoreErrors([this] { upload_handler_ = std::make_shared<Upload_Class>(); });
  for (const ParameterRow& row : kConnectionParameters) {
    IgnoreErrors([this, &row] {
      AppendParameterRow(*Require(SharedParameterHelper, L"SharedParameterHelper"), connection_parameters_, row);
    });
  }
}

Connection_Class::~Connection_Class() {
  // The shared objects belong to the component library: whichever connection object ends first
  // releases them all. No disconnect: the end of SharedEDocs ends the log-in.
  IgnoreErrors([] { SharedFileSystem.reset(); });
  IgnoreErrors([] { SharedEDocs.reset(); });
  IgnoreErrors([this] { output_handler_.reset(); });
  IgnoreErrors([this] { import_handler_.reset(); });
  IgnoreErrors([this] { quorf_handler_.reset(); });
  IgnoreErrors([this] { upload_handler_.reset(); });
  // These three go last, so they are still set while the wrapper and the handlers end.
  IgnoreErrors([] { SharedSystemSettings.reset(); });
  IgnoreErrors([] { SharedPluginLog.reset(); });
  IgnoreErrors([] { SharedParameterHelper.reset(); });
}

bool Connection_Class::IConnection_Initialise(const std::shared_ptr<SystemSettings>& system_settings,
                                              const std::shared_ptr<PluginLog>& plugin_log) {
  try {
    SharedPluginLog = plugin_log;
    SharedSystemSettings = system_settings;
    return true;
  } catch (...) {
    const ErrorTrap trap;
    IgnoreErrors([] { LogError(kSource, L"IConnection_Initialise", L""); });
    return false;
  }
}

std::vector<PluginParameter> Connection_Class::IConnection_ConnectionParameters() {
  try {
    return connection_parameters_;
  } catch (...) {
    return {};
  }
}

bool Connection_Class::IConnection_Connect(std::vector<PluginParameter>& connection_parameters) {
  try {
    const std::shared_ptr<ParameterHelper> helper = Require(SharedParameterHelper, L"SharedParameterHelper");
    const int32_t count = helper->ParameterCount(connection_parameters);
    std::wstring library_name;
    std::wstring user_id;
    SecretText password;
    // A repeated identifier overwrites the earlier value, and unknown ones are passed over.
    // Placeholders are resolved in the user name alone.
    for (int32_t i = 0; i < count; ++i) {
      const PluginParameter& record = ElementAt(connection_parameters, i);
      if (record.identifier == L"library") {
        library_name = record.value;
      } else if (record.identifier == L"username") {
        user_id = ReplaceSystemPlaceholders(record.value);
      } else if (record.identifier == L"password") {
        password.Set(record.value);
      }
    }

    // The wrapper is kept after a failed log-in and reused at the next attempt, so a set
    // SharedEDocs is no proof of a session; callers test IsSessionConnected() for that.
    if (!SharedEDocs) {
      LogMessage(L"Initialising eDocs handler", level::kProgress);
      SharedEDocs = std::make_shared<EDocs_Class>();
    }
    // Held for the call: the login dialog may run the host's message loop.
    const std::shared_ptr<EDocs_Class> edocs = SharedEDocs;
    std::wstring error_text;
    if (edocs->Connect(library_name, user_id, password.value(), error_text)) {
      LogMessage(L"Connected to library " + library_name, level::kProgress);
      return true;
    }
    const std::wstring failure = L"Connect to eDocs library failed. Error = " + error_text;
    LogMessage(failure, level::kFailed);
    LogText(failure);
    return false;
  } catch (...) {
    const ErrorTrap trap;
    IgnoreErrors([] { LogError(kSource, L"IConnection_Connect", CurrentError().description); });
    return false;
  }
}

// With a session, true logs out, while false just writes a line and keeps the log-in for reuse;
// without one, the flag makes no difference. The host gets no result, so errors end in the empty
// handler.
void Connection_Class::IConnection_Disconnect(bool full_disconnect) {
  try {
    if (full_disconnect && IsSessionConnected()) {
      // Held across the host's log, which may release Connection_Class and SharedEDocs with it.
      const std::shared_ptr<EDocs_Class> edocs = Require(SharedEDocs, L"SharedEDocs");
      // SharedEDocs stays; only its DM objects and log-in record go, also when the line cannot
      // be written: a log-in left open would be reused by the next connect with blank
      // credentials, without the login dialog.
      try {
        LogMessage(L"Disconnecting", level::kProgress);
      } catch (...) {
        edocs->Disconnect();
        throw;
      }
      edocs->Disconnect();
    } else if (IsSessionConnected()) {
      LogMessage(L"Keeping existing connection", level::kProgress);
    } else {
      LogMessage(L"Not currently connected", level::kProgress);
    }
  } catch (...) {
  }
}

// Ids 0, 1, 3 and 4 answer 1 with the last saved number, even when it is empty, as it is from the
// start of a filing until that succeeds. Id 2 answers the fixed text DocumentID, while 5, for
// example, clears value_out and answers 0.
int32_t Connection_Class::IConnection_RecentDocumentProperty(int32_t property_id, std::wstring& value_out) {
  try {
    switch (property_id) {
      case 0:
      case 1:
      case 3:
      case 4:
        value_out = SharedLastSavedDocumentNumber;
        return 1;
      case 2:
        value_out = L"DocumentID";
        return 1;
      default:
        value_out.clear();
        return 0;
    }
  } catch (...) {
    return 0;
  }
}

// None of the connection rows is of kind kCustom, so there is nothing to look up and value_out is
// left alone.
int32_t Connection_Class::IConnection_EditCustomParameter(const std::wstring& /*parameter_id*/,
                                                          std::vector<PluginParameter>& /*connection_parameters*/,
                                                          std::wstring& /*value_out*/) {
  return 0;
}

std::shared_ptr<IOutput> Connection_Class::IConnection_OutputHandler() { return output_handler_; }
std::shared_ptr<IImport> Connection_Class::IConnection_ImportHandler() { return import_handler_; }
std::shared_ptr<IQuorf> Connection_Class::IConnection_QuorfHandler() { return quorf_handler_; }
std::shared_ptr<IUpload> Connection_Class::IConnection_UploadHandler() { return upload_handler_; }

}  // namespace plexudo
