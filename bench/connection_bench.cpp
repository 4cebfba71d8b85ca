// A first log-in against the DM client's own calls for it; an import against cp of the same
// file; the output and upload steps on a library file against the same file copy and the DM
// client's own calls; the disk syncs per filed document; the heap over many connects and imports.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "adapters/connection_class.h"
#include "adapters/import_class.h"
#include "adapters/output_class.h"
#include "bench/bench_table.h"
#include "dm/edocs_class.h"
#include "foundation/handled_error.h"
#include "foundation/shared_objects.h"
#include "reference/testbed/testbed.h"

namespace plexudo::bench {
namespace {

using reference::OperatorAction;

class SilentLog : public PluginLog {
 public:
  void WriteLog(const std::wstring&, int32_t) override {}
  void WriteText(const std::wstring&) override {}
};

const wchar_t kLibrary[] = L"LIB1";
const wchar_t kUser[] = L"alice";
const wchar_t kPassword[] = L"Alice-Pw-7391";
constexpr int32_t kDocument = 4711;
// The bed for filing: the standard profile form and a scanned page to file.
constexpr size_t kFilingBed = static_cast<size_t>(-1);

// The reference platform with a connected plug-in; one at a time, kept between benchmarks that
// share it. The host's log is silent, so the plug-in's own costs are measured.
// The filing bed keeps its library in a file, as a DM server does, so that commits reach the disk.
std::filesystem::path LibraryFile() {
  static const std::filesystem::path file = [] {
    const auto folder = std::filesystem::temp_directory_path() / ("plexudo-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    return folder / "library.db";
  }();
  return file;
}

struct Bed {
  explicit Bed(size_t file_size)
      : file_size(file_size), tb(file_size == kFilingBed ? LibraryFile() : std::filesystem::path()) {
    tb.store->AddLibrary(kLibrary);
    tb.store->AddUser(kUser, kPassword, kLibrary);
    if (file_size == kFilingBed) {
      tb.fixture().StandardProfileForm(kLibrary, L"DEF_PROF").Application(kLibrary, L"ACROBAT", L"pdf", L"DEF_PROF");
      scan = tb.WriteFile("scans/scan.pdf", std::string(100'000, 's')).wstring();
    } else if (file_size) {
      auto fixture = tb.fixture();
      fixture.StandardProfileForm(kLibrary, L"DEF_PROF").Application(kLibrary, L"ACROBAT", L"pdf", L"DEF_PROF");
      reference::DocumentSpec document;
      document.library = kLibrary;
      document.form = L"DEF_PROF";
      document.name = L"Scan";
      document.app_id = L"ACROBAT";
      document.number = kDocument;
      document.versions = {{"x", L"ALICE", L"ALICE", L""}};
      fixture.Document(document);
      file = tb.store->Versions(kDocument).front().file;
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      const std::string block(1 << 20, 'p');
      for (size_t written = 0; written < file_size; written += block.size())
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), file_size - written)));
      import_folder = tb.work_dir() / "import";
      std::filesystem::create_directories(import_folder);
    }
    log = std::make_shared<SilentLog>();
    connection.IConnection_Initialise(tb.settings, log);
    parameters = connection.IConnection_ConnectionParameters();
    for (PluginParameter& p : parameters) {
      if (p.identifier == L"library") p.value = kLibrary;
      if (p.identifier == L"username") p.value = kUser;
      if (p.identifier == L"password") p.value = kPassword;
    }
    std::vector<PluginParameter> copy = parameters;
    if (!connection.IConnection_Connect(copy)) throw HandledError(1, L"the benchmark's connect failed");
    edocs = SharedEDocs;
    Reinstall();
    if (file_size == kFilingBed) {
      output = std::make_unique<Output_Class>();
      output_parameters = output->IOutput_OutputParameters();
      upload = connection.IConnection_UploadHandler();
      upload->IUpload_GetBuiltinUploadFields(upload_fields);
      for (UploadField& field : upload_fields)
        if (field.name == L"DOCNAME") field.value = L"scan";
    }
    dm_application = tb.dm->CreateApplication();
    dm_application->LogIn(kLibrary, kUser, kPassword);
  }

  // A first log-in: the plug-in's wrapper holds no DM objects before it.
  void FirstConnect() {
    std::vector<PluginParameter> copy = parameters;
    if (!connection.IConnection_Connect(copy)) throw HandledError(1, L"the benchmark's connect failed");
  }

  // The DM client's own calls for a first log-in, on objects made afresh.
  void ConnectThroughDm() {
    auto application = tb.dm->CreateApplication();
    auto session = tb.dm->CreateSession();
    application->LogIn(kLibrary, kUser, kPassword);
    if (application->ErrNumber() != 0) throw HandledError(1, L"the benchmark's log-in failed");
    session->StartSession();
    dm_application = application;
    dm_session = session;
  }

  // Before each of the two: the log-in before it is ended, the plug-in's and the DM's alike.
  void EndLogIns() {
    edocs->Disconnect();
    dm_application.reset();
    dm_session.reset();
    tb.screen->ClearRecords();
    tb.dm->journal().Clear();
  }

  // The version file read through, so the page cache holds it for both sides alike, and the
  // copies of the run before removed.
  void WarmImport() const {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> block(1 << 20);
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    }
    for (const auto& entry : std::filesystem::directory_iterator(import_folder)) std::filesystem::remove(entry.path());
  }

  void CopyWithCp() const {
    const std::string source = file.string(), target = (import_folder / "copy.pdf").string();
    char* arguments[] = {const_cast<char*>("cp"), const_cast<char*>(source.c_str()), const_cast<char*>(target.c_str()),
                         nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "cp", nullptr, nullptr, arguments, environ) != 0)
      throw HandledError(1, L"cp could not be started");
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw HandledError(1, L"cp failed");
  }

  // The output step files the scan; the operator accepts the DM's profile form as it comes.
  void Output() {
    tb.screen->ClearRecords();
    tb.dm->journal().Clear();
    // The answer is queued before the call, because the form comes up while IOutput_OutputDocument
    // is still running.
    tb.op->Expect(L"ProfileForm", {OperatorAction::Click(L"OK_Button")});
    if (output->IOutput_OutputDocument(scan, output_parameters, L"") != 1)
      throw HandledError(1, L"the benchmark's output failed");
  }

  // The upload step files the scan from the host's fields, without a form.
  void Upload() {
    tb.screen->ClearRecords();
    tb.dm->journal().Clear();
    // Each run starts from the prepared fields, whatever the previous upload did to its copy. The
    // copying counts towards the measured time.
    std::vector<UploadField> fields = upload_fields;
    std::vector<PluginParameter> parameters;
    if (!upload->IUpload_UploadDocument(scan, L"scan.idx", fields, parameters, nullptr))
      throw HandledError(1, L"the benchmark's upload failed");
  }

  // The same document filed by the DM client's own calls.
  void FileThroughDm() {
    tb.dm->journal().Clear();
    auto library = dm_application->CurrentLibrary();
    auto profile = library->NewProfileByApplicationId(0, L"ACROBAT");
    profile->Columns()->ApplyFormDefaults();
    profile->Columns()->ItemByName(L"DOCNAME")->SetValue(L"scan");
    // The profile is saved before its current version is asked for, since the version's path is
    // where the scan is copied to. The copy then happens between Lock and Unlock, and the version
    // is told of it while still locked.
    if (!profile->Save(0)) throw HandledError(1, L"the benchmark's save failed");
    auto version = profile->CurrentVersion();
    version->Lock(0);
    std::filesystem::copy_file(std::filesystem::path(scan), std::filesystem::path(version->FilePath()),
                               std::filesystem::copy_options::overwrite_existing);
    version->NotifyUploadComplete({});
    version->Unlock(0);
    profile->ReleaseDocument();
  }

  // What other benchmarks replaced meanwhile.
  void Reinstall() {
    // The shared objects are global, and the placeholder benchmarks install their own log and
    // settings there. Without this step a kept bed would go on with the wrong host.
    SharedPluginLog = log;
    SharedSystemSettings = tb.settings;
    SharedEDocs = edocs;
  }

  // The operator's answers for one import, and the reference platform's records emptied so
  // they do not grow with the runs.
  void ScriptImport() {
    tb.screen->ClearRecords();
    tb.dm->journal().Clear();
    // The text has to equal what QuickRetrieveForm::EntryText builds, here "4711 - Scan", so a
    // change of that format or of the document's name must be made in both places.
    tb.op->Expect(L"QuickRetrieve", {OperatorAction::SelectText(L"Results_List", std::to_wstring(kDocument) + L" - Scan"),
                                     OperatorAction::Click(L"OK_Button")});
    // Index 0 is the only version the bed's document has.
    tb.op->Expect(L"VersionChooser", {OperatorAction::Select(L"Versions_List", 0), OperatorAction::Click(L"OK_Button")});
  }

  // Needs a bed made with a real file size, since only that one has the document and the import
  // folder. Scripting the operator is part of the timed body, because the answers have to be
  // queued anew for each import.
  void Import() {
    ScriptImport();
    std::vector<PluginParameter> import_parameters;
    std::wstring returned;
    if (importer.IImport_ImportDocument(import_folder.wstring(), import_parameters, returned) != 1)
      throw HandledError(1, L"the benchmark's import failed");
  }

  size_t file_size;
  reference::Testbed tb;
  std::shared_ptr<SilentLog> log;
  Connection_Class connection;
  Import_Class importer;
  std::vector<PluginParameter> parameters;
  std::shared_ptr<EDocs_Class> edocs;
  std::filesystem::path file, import_folder;
  std::wstring scan;
  std::unique_ptr<Output_Class> output;
  std::vector<PluginParameter> output_parameters;
  std::shared_ptr<IUpload> upload;
  std::vector<UploadField> upload_fields;
  std::shared_ptr<dm::Application> dm_application;
  std::shared_ptr<dm::Session> dm_session;
};

std::unique_ptr<Bed>& CurrentBed() {
  static std::unique_ptr<Bed> bed;
  return bed;
}

// The bed is rebuilt only when the size differs from the last one asked for. The reference is good
// until a call with another size, so the bodies below use theirs only within the run that prepared
// it.
Bed& BedFor(size_t file_size) {
  std::unique_ptr<Bed>& bed = CurrentBed();
  if (!bed || bed->file_size != file_size) {
    // The old bed must be gone before the new one is built. Assigning the result of make_unique
    // directly would construct the second while the first still existed.
    bed.reset();
    bed = std::make_unique<Bed>(file_size);
  }
  bed->Reinstall();
  return *bed;
}

}  // namespace

// Before the process's own objects go: the reference platform puts them back as it ends.
void ReleaseConnectionBenchmarks() {
  CurrentBed().reset();
  std::error_code ignored;
  std::filesystem::remove_all(LibraryFile().parent_path(), ignored);
}

void RegisterConnectionBenchmarks() {
  Rows().push_back({"first log-in: IConnection_Connect / the DM client's calls", 1.02, [] {
                      Bed* bed = &BedFor(0);
                      return Pair{{[bed] { bed->FirstConnect(); }, [bed] {
                                     bed->Reinstall();
                                     bed->EndLogIns();
                                   }},
                                  {[bed] { bed->ConnectThroughDm(); }, [bed] { bed->EndLogIns(); }}};
                    }});

  // A user name of "<<(A)>><<" repeated, the host answering "X" for "<<(A)>>": 16,000 of them
  // against 4,000. The log-in is refused either way; what grows is the plug-in's part.
  Rows().push_back({"connect, user name of 16,000 \"<<(A)>><<\" / of 4,000", 6, [] {
                      Bed* bed = &BedFor(0);
                      bed->tb.settings->Set(reference::kPlaceholderPath, L"<<(A)>>", L"X");
                      auto connect_as = [bed](size_t repeats) {
                        std::wstring user;
                        for (size_t i = 0; i < repeats; ++i) user += L"<<(A)>><<";
                        std::vector<PluginParameter> parameters = bed->parameters;
                        for (PluginParameter& p : parameters)
                          if (p.identifier == L"username") p.value = user;
                        return Side{[bed, parameters] {
                                      std::vector<PluginParameter> copy = parameters;
                                      benchmark::DoNotOptimize(bed->connection.IConnection_Connect(copy));
                                    },
                                    [bed] {
                                      bed->Reinstall();
                                      bed->EndLogIns();
                                    }};
                      };
                      return Pair{connect_as(16'000), connect_as(4'000)};
                    }});

  struct Size {
    const char* name;
    size_t bytes;
  };
  for (const Size& size : {Size{"1 MB", 1'000'000}, Size{"100 MB", 100'000'000}, Size{"1 GB", 1'000'000'000}}) {
    const size_t bytes = size.bytes;
    Rows().push_back({std::string("import, ") + size.name + ": IImport_ImportDocument / cp", 1.02, [bytes] {
                        Bed* bed = &BedFor(bytes);
                        return Pair{{[bed] { bed->Import(); }, [bed] {
                                       bed->Reinstall();
                                       bed->WarmImport();
                                     }},
                                    {[bed] { bed->CopyWithCp(); }, [bed] { bed->WarmImport(); }}};
                      }});
  }

  Rows().push_back({"output, 100 KB on a library file: IOutput_OutputDocument / DM calls", 0, [] {
                      Bed* bed = &BedFor(kFilingBed);
                      return Pair{{[bed] { bed->Output(); }, [bed] { bed->Reinstall(); }},
                                  {[bed] { bed->FileThroughDm(); }, {}}};
                    }});
  Rows().push_back({"upload, 100 KB on a library file: IUpload_UploadDocument / DM calls", 0, [] {
                      Bed* bed = &BedFor(kFilingBed);
                      return Pair{{[bed] { bed->Upload(); }, [bed] { bed->Reinstall(); }},
                                  {[bed] { bed->FileThroughDm(); }, {}}};
                    }});

  // Disk syncs per filed document, over 20 documents each.
  auto syncs_per_document = [](void (Bed::*file)()) {
    Bed& bed = BedFor(kFilingBed);
    (bed.*file)();
    const size_t before = DiskSyncs();
    for (int i = 0; i < 20; ++i) (bed.*file)();
    return static_cast<double>(DiskSyncs() - before) / 20;
  };
  CountRows().push_back({"syncs per document, the output step (IOutput_OutputDocument)", 7,
                         [syncs_per_document] { return syncs_per_document(&Bed::Output); }});
  CountRows().push_back({"syncs per document, the upload step (IUpload_UploadDocument)", 7,
                         [syncs_per_document] { return syncs_per_document(&Bed::Upload); }});
  CountRows().push_back({"syncs per document, the DM client's own calls", 0,
                         [syncs_per_document] { return syncs_per_document(&Bed::FileThroughDm); }});

  MemoryRows().push_back({"heap growth over 10,000 reused connects", [] {
                            Bed& bed = BedFor(0);
                            auto connect = [&] {
                              std::vector<PluginParameter> parameters = bed.parameters;
                              bed.connection.IConnection_Connect(parameters);
                              bed.tb.screen->ClearRecords();  // the reference screen's, not the plug-in's
                            };
                            for (int i = 0; i < 100; ++i) connect();
                            const size_t before = LiveHeap();
                            for (int i = 0; i < 10'000; ++i) connect();
                            return Bytes(static_cast<double>(LiveHeap()) - static_cast<double>(before));
                          }});
  MemoryRows().push_back({"heap growth over 1,000 imports of 1 MB", [] {
                            Bed& bed = BedFor(1'000'000);
                            for (int i = 0; i < 10; ++i) bed.Import();
                            const size_t before = LiveHeap();
                            for (int i = 0; i < 1'000; ++i) bed.Import();
                            const double growth = static_cast<double>(LiveHeap()) - static_cast<double>(before);
                            return Bytes(growth);
                          }});
}

}  // namespace plexudo::bench
