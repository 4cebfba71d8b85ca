// The placeholder routines on the reference host: the text an administrator configured, and
// host answers that may themselves hold tokens. Whatever the text and the answers, no error
// escapes and each routine answers.
//
// Input: the text, the document's author, its file name, then lines "token=answer" (each a
// placeholder the host answers), one per line.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/shared_code.h"
#include "foundation/shared_objects.h"
#include "fuzz_input.h"
#include "reference/testbed/testbed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace plexudo;
  static reference::Testbed* testbed = [] {
    auto* made = new reference::Testbed();
    made->ShareHostObjects();
    return made;
  }();
  const auto fields = fuzz::Fields(data, size);
  auto field = [&](size_t i) { return i < fields.size() ? fuzz::Widen(fields[i]) : std::wstring(); };
  auto settings = std::make_shared<reference::TableSettings>();
  for (size_t i = 3; i < fields.size(); ++i) {
    const std::wstring line = field(i);
    const size_t equals = line.find(L'=');
    if (equals == std::wstring::npos) continue;
    settings->SetPlaceholder(line.substr(0, equals), line.substr(equals + 1));
  }
  SharedSystemSettings = settings;
  testbed->log->Clear();
  const std::wstring text = field(0);
  (void)ReplaceSystemPlaceholders(text);
  (void)ReplaceFieldPlaceholders(text);
  (void)ReplaceEdocsPlaceholders(text, field(1), field(2));
  return 0;
}
