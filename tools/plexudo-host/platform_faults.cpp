/*
 * Wraps the reference file system and parameter helper so that a chosen call can be made to raise,
 * and wraps a given screen so that its calls are counted. Each wrapper holds a shared
 * PlatformFaults; apart from Separator, a call first reports to it through OnCall or Count and
 * then goes on to the wrapped object. OnCall throws a HandledError when a planned call comes up,
 * so the wrapped object is not reached. Creation faults live in the same plan list, under the
 * object name "create". FaultsOf finds the plan again from a bare interface pointer.
 */
#include "platform_faults.h"

#include <algorithm>

#include "foundation/handled_error.h"
#include "reference/host/reference_host.h"
#include "reference/platform/posix_file_system.h"

namespace plexudo::host {
namespace {

// Both names are plan keys and the prefixes in calls(), so they must equal the strings StopRaising
// is given; another spelling matches no plan and has no effect.
constexpr wchar_t kFileSystem[] = L"FileSystem";
constexpr wchar_t kParameterHelper[] = L"ParameterHelper";

// The plan is shared, so faults planned after this object was created still reach it. Each
// faultable method asks the plan first: when OnCall throws, real_ has not been touched.
class FaultyFileSystem : public FileSystem {
 public:
  explicit FaultyFileSystem(std::shared_ptr<PlatformFaults> faults) : faults_(std::move(faults)) {}
  std::wstring GetFileName(const std::wstring& path) override {
    faults_->OnCall(kFileSystem, L"GetFileName");
    return real_.GetFileName(path);
  }
  std::wstring GetExtensionName(const std::wstring& path) override {
    faults_->OnCall(kFileSystem, L"GetExtensionName");
    return real_.GetExtensionName(path);
  }
  bool FileExists(const std::wstring& path) override {
    faults_->OnCall(kFileSystem, L"FileExists");
    return real_.FileExists(path);
  }
  void CopyFile(const std::wstring& source, const std::wstring& target, bool overwrite) override {
    // A raise here leaves the target file as it was, since the copy has not begun.
    faults_->OnCall(kFileSystem, L"CopyFile");
    real_.CopyFile(source, target, overwrite);
  }
  // Not reported to the plan, so this call is neither counted nor able to raise; its name is
  // absent from kFileSystemOperations too.
  std::wstring Separator() override { return real_.Separator(); }
  const std::shared_ptr<PlatformFaults>& faults() const { return faults_; }

 private:
  std::shared_ptr<PlatformFaults> faults_;
  reference::PosixFileSystem real_;
};

// Follows the same pattern as FaultyFileSystem. The string handed to OnCall must equal the
// operation name given to RaiseAt, so a renamed method needs both changed together.
class FaultyParameterHelper : public ParameterHelper {
 public:
  explicit FaultyParameterHelper(std::shared_ptr<PlatformFaults> faults) : faults_(std::move(faults)) {}
  PluginParameter MakeParameter(const std::wstring& identifier, const std::wstring& display_name, int32_t kind,
                                const std::wstring& default_value, const std::wstring& description,
                                bool flag) override {
    faults_->OnCall(kParameterHelper, L"MakeParameter");
    return real_.MakeParameter(identifier, display_name, kind, default_value, description, flag);
  }
  PluginParameter MakeListParameter(const std::wstring& identifier, const std::wstring& display_name, int32_t kind,
                                    const std::wstring& default_value, const std::wstring& description,
                                    const std::vector<std::wstring>& choices, bool flag) override {
    faults_->OnCall(kParameterHelper, L"MakeListParameter");
    return real_.MakeListParameter(identifier, display_name, kind, default_value, description, choices, flag);
  }
  void AppendParameter(std::vector<PluginParameter>& parameters, const PluginParameter& record) override {
    // A raise at this point leaves `parameters` without the new record.
    faults_->OnCall(kParameterHelper, L"AppendParameter");
    real_.AppendParameter(parameters, record);
  }
  int32_t ParameterCount(const std::vector<PluginParameter>& parameters) override {
    faults_->OnCall(kParameterHelper, L"ParameterCount");
    return real_.ParameterCount(parameters);
  }
  UploadField MakeUploadField(const std::wstring& name, const std::wstring& value, bool first_switch,
                              const std::vector<std::wstring>& type_list, const std::wstring& type_name,
                              bool second_switch, bool third_switch, int32_t number_1, int32_t number_2,
                              bool fourth_switch) override {
    faults_->OnCall(kParameterHelper, L"MakeUploadField");
    return real_.MakeUploadField(name, value, first_switch, type_list, type_name, second_switch, third_switch,
                                 number_1, number_2, fourth_switch);
  }
  void AppendUploadField(std::vector<UploadField>& fields, const UploadField& record) override {
    faults_->OnCall(kParameterHelper, L"AppendUploadField");
    real_.AppendUploadField(fields, record);
  }
  int32_t UploadFieldCount(const std::vector<UploadField>& fields) override {
    faults_->OnCall(kParameterHelper, L"UploadFieldCount");
    return real_.UploadFieldCount(fields);
  }
  const std::shared_ptr<PlatformFaults>& faults() const { return faults_; }

 private:
  std::shared_ptr<PlatformFaults> faults_;
  reference::ReferenceParameterHelper real_;
};

// Uses Count and not OnCall, so no plan raises from here. The count is taken before the call is
// passed on, so a modal form that is still open, or a call that raises further in, is already in
// calls().
class CountingScreen : public Screen {
 public:
  CountingScreen(std::shared_ptr<Screen> screen, std::shared_ptr<PlatformFaults> faults)
      : screen_(std::move(screen)), faults_(std::move(faults)) {}
  void ShowModal(FormModel& form) override {
    faults_->Count(L"Screen", L"ShowModal");
    screen_->ShowModal(form);
  }
  void SetMousePointer(MousePointer pointer) override {
    faults_->Count(L"Screen", L"SetMousePointer");
    screen_->SetMousePointer(pointer);
  }
  MousePointer GetMousePointer() override {
    faults_->Count(L"Screen", L"GetMousePointer");
    return screen_->GetMousePointer();
  }
  void Beep() override {
    faults_->Count(L"Screen", L"Beep");
    screen_->Beep();
  }
  void DoEvents() override {
    faults_->Count(L"Screen", L"DoEvents");
    screen_->DoEvents();
  }
  const std::shared_ptr<Screen>& screen() const { return screen_; }
  const std::shared_ptr<PlatformFaults>& faults() const { return faults_; }

 private:
  std::shared_ptr<Screen> screen_;
  std::shared_ptr<PlatformFaults> faults_;
};

bool IsFileSystemOperation(const std::wstring& operation) {
  return std::find(std::begin(kFileSystemOperations), std::end(kFileSystemOperations), operation) !=
         std::end(kFileSystemOperations);
}

}  // namespace

void PlatformFaults::RaiseAt(const std::wstring& operation, int nth, int32_t number, std::wstring description) {
  // Any name that is not a file system operation is filed under the parameter helper, without a
  // check that the helper has such a member.
  const std::wstring object = IsFileSystemOperation(operation) ? kFileSystem : kParameterHelper;
  // An nth of zero or less becomes 1, the next call. The count starts now and not from calls():
  // after five CopyFile calls, nth 2 raises at the seventh.
  planned_.push_back({object, operation, std::max(nth, 1), number, std::move(description)});
}

// Matches on the object only. Creation faults are filed under "create", so
// StopRaising(L"FileSystem") leaves them in place, and the call counts are not reset.
void PlatformFaults::StopRaising(const std::wstring& object) {
  std::erase_if(planned_, [&](const Planned& p) { return p.object == object; });
}

// Here "create" takes the place of the object, and the object's name that of the operation.
// Planning the same object twice makes two creations in a row raise.
void PlatformFaults::RaiseOnCreate(const std::wstring& object, int32_t number, std::wstring description) {
  planned_.push_back({L"create", object, 1, number, std::move(description)});
}

void PlatformFaults::OnCall(const std::wstring& object, const std::wstring& operation) {
  Count(object, operation);
  // Every plan of this operation counts the call; the first one due raises and is done. Another
  // one due at the same call raises at the next.
  auto due = planned_.end();
  // The order of the conditions matters: `remaining` is lowered before `due` is tested, so the
  // other plans keep counting once one is found. With two plans at nth 2, the first call lowers
  // both to 1, the second lowers both to 0 and raises the earlier, and the third takes the other
  // to -1 and raises it.
  for (auto it = planned_.begin(); it != planned_.end(); ++it)
    if (it->object == object && it->operation == operation && --it->remaining <= 0 && due == planned_.end()) due = it;
  if (due == planned_.end()) return;
  // Copied out before the erase, because `due` refers to the element being removed. Erasing before
  // the throw is what makes a plan raise only once.
  const HandledError error(due->number, due->description);
  planned_.erase(due);
  throw error;
}

void PlatformFaults::OnCreate(const std::wstring& object) { OnCall(L"create", object); }

std::shared_ptr<PlatformFaults> FaultsOf(const FileSystem* made) {
  // dynamic_cast of a null pointer gives null, so a null `made` is answered with nullptr, like an
  // object of another type.
  const auto* faulty = dynamic_cast<const FaultyFileSystem*>(made);
  return faulty ? faulty->faults() : nullptr;
}

std::shared_ptr<PlatformFaults> FaultsOf(const ParameterHelper* made) {
  const auto* faulty = dynamic_cast<const FaultyParameterHelper*>(made);
  return faulty ? faulty->faults() : nullptr;
}

std::shared_ptr<FileSystem> MakeFaultyFileSystem(std::shared_ptr<PlatformFaults> faults) {
  // Must come before the move, which empties `faults`, so the plan may not be null. A planned
  // creation fault leaves the factory here, before any wrapper exists.
  faults->OnCreate(L"file_system");
  return std::make_shared<FaultyFileSystem>(std::move(faults));
}

std::shared_ptr<Screen> CountedScreenOf(const Screen* counting) {
  // Takes off one layer only: an inner screen that is itself a counting one is returned as it
  // stands.
  const auto* counted = dynamic_cast<const CountingScreen*>(counting);
  return counted ? counted->screen() : nullptr;
}

std::shared_ptr<PlatformFaults> FaultsOf(const Screen* counting) {
  const auto* counted = dynamic_cast<const CountingScreen*>(counting);
  return counted ? counted->faults() : nullptr;
}

std::shared_ptr<Screen> MakeCountingScreen(std::shared_ptr<Screen> screen, std::shared_ptr<PlatformFaults> faults) {
  return std::make_shared<CountingScreen>(std::move(screen), std::move(faults));
}

std::shared_ptr<ParameterHelper> MakeFaultyParameterHelper(std::shared_ptr<PlatformFaults> faults) {
  faults->OnCreate(L"parameter_helper");
  return std::make_shared<FaultyParameterHelper>(std::move(faults));
}

}  // namespace plexudo::host
