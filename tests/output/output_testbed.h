#pragma once
// The output handler on the filing library: the host's parameter helper, a handler made as
// Connection_Class makes it, and its published parameters for the host to fill in.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "adapters/output_class.h"
#include "filing/filing_testbed.h"

namespace plexudo::testing {

class OutputTest : public FilingTest {
 public:
  void SetUp() override {
    FilingTest::SetUp();
    SharedParameterHelper = std::make_shared<reference::ReferenceParameterHelper>();
    output = std::make_unique<Output_Class>();
    parameters = output->IOutput_OutputParameters();
  }

  // Sets a published parameter's value, as the host stores it after configuration.
  void Set(const std::wstring& identifier, const std::wstring& value) {
    for (auto& record : parameters) {
      if (record.identifier == identifier) {
        record.value = value;
        return;
      }
    }
    ADD_FAILURE() << "no parameter " << ToUtf8(identifier);
  }
  int32_t Output(const std::wstring& path) { return output->IOutput_OutputDocument(path, parameters, L""); }
  int32_t Edit(const std::wstring& parameter_id, std::wstring& value_out) {
    return output->IOutput_EditCustomParameter(parameter_id, parameters, value_out);
  }

  // What the import step remembers of the last document it fetched.
  void RememberImport(const std::wstring& number, const std::wstring& name) {
    SharedLastImportedRecordID = number;
    SharedLastImportedDocumentName = name;
  }
  void ExpectImportRemembered(const std::wstring& number, const std::wstring& name) {
    EXPECT_EQ(SharedLastImportedRecordID, number);
    EXPECT_EQ(SharedLastImportedDocumentName, name);
  }

  std::unique_ptr<Output_Class> output;
  std::vector<PluginParameter> parameters;
};

}  // namespace plexudo::testing
