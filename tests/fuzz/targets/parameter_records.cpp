// The parameter records as the adapters read them: whatever array the host hands over (any
// identifiers, values, kinds, in any order, repeated or missing), IConnection_Connect and
// IOutput_OutputDocument read it on the reference platform without an error escaping, and the
// mouse pointer is the default afterwards.
//
// Input: a first part of connection records and a second of output records, split at a line
// "--"; one record a line, "identifier<TAB>value<TAB>kind".
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "adapters/connection_class.h"
#include "foundation/shared_code.h"
#include "fuzz_input.h"
#include "reference/testbed/testbed.h"

namespace {

plexudo::PluginParameter Record(const std::string& line) {
  plexudo::PluginParameter record;
  std::vector<std::string> parts(1);
  for (const char c : line) {
    if (c == '\t')
      parts.emplace_back();
    else
      parts.back().push_back(c);
  }
  record.identifier = plexudo::fuzz::Widen(parts[0]);
  if (parts.size() > 1) record.value = plexudo::fuzz::Widen(parts[1]);
  if (parts.size() > 2 && !parts[2].empty()) record.kind = static_cast<unsigned char>(parts[2][0]) % 6;
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace plexudo;
  std::vector<PluginParameter> connection, output;
  bool second = false;
  for (const auto& line : fuzz::Fields(data, size)) {
    if (line == "--") {
      second = true;
      continue;
    }
    (second ? output : connection).push_back(Record(line));
  }
  reference::Testbed testbed;
  testbed.fixture()
      .Library(L"MAIN")
      .StandardProfileForm(L"MAIN", L"DEF_PROF")
      .Application(L"MAIN", L"ACROBAT", L"pdf", L"DEF_PROF")
      .User(L"ALICE", L"alice-secret", L"MAIN");
  testbed.settings->SetPlaceholder(L"<<S2>>", L"ALICE");
  const auto scan = testbed.WriteFile("scans/a.pdf", "%PDF");
  {
    auto plugin = std::make_shared<Connection_Class>();
    plugin->IConnection_Initialise(testbed.settings, testbed.log);
    (void)plugin->IConnection_Connect(connection);
    if (auto handler = plugin->IConnection_OutputHandler())
      (void)handler->IOutput_OutputDocument(scan.wstring(), output, L"");
    plugin->IConnection_Disconnect(true);
  }
  if (testbed.screen->pointer() != MousePointer::Default) fuzz::Finding("the pointer was left as the hourglass");
  return 0;
}
