// A reused connect against EDocs_Class::Connect alone, and an import against
// std::filesystem::copy_file of the same file; the heap over many of each.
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
struct Bed {
  // The size picks one of three beds. Zero gives a connection without a document, kFilingBed adds
  // a scan and the objects for filing it, and any other value stores one document whose file has
  // that many bytes.
  explicit Bed(size_t file_size) : file_size(file_size) {
    tb.store->AddLibrary(kLibrary);
    tb.store->AddUser(kUser, kPassword, kLibrary);
    if (file_size == kFilingBed) {
      tb.fixture().StandardProfileForm(kLibrary, L"DEF_PROF").Application(kLibrary, L"ACROBAT", L"pdf", L"DEF_PROF");
      // The 100,000 bytes are the "100 KB" named in the labels of the output and upload rows.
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
      // The document is stored with a one-letter content first, and the file behind its version is
      // then overwritten in place with the wanted size.
      file = tb.store->Versions(kDocument).front().file;
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      const std::string block(1 << 20, 'p');
      // The last block is shortened to end exactly at file_size. For 100,000,000 bytes that is 95
      // blocks of 1,048,576 and a rest of 385,280, while 1,000,000 bytes fit in a single short
      // write.
      for (size_t written = 0; written < file_size; written += block.size())
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), file_size - written)));
      import_folder = tb.work_dir() / "import";
      std::filesystem::create_directories(import_folder);
    }
    log = std::make_shared<SilentLog>();
    connection.IConnection_Initialise(tb.settings, log);
    parameters = connection.IConnection_ConnectionParameters();
    // Parameters other than these three keep the values the plug-in proposed.
    for (PluginParameter& p : parameters) {
      if (p.identifier == L"library") p.value = kLibrary;
      if (p.identifier == L"username") p.value = kUser;
      if (p.identifier == L"password") p.value = kPassword;
    }
    // Connecting works on a copy, so the prepared parameters stay as they are for the benchmarks
    // that reuse them.
    std::vector<PluginParameter> copy = parameters;
    if (!connection.IConnection_Connect(copy)) throw HandledError(1, L"the benchmark's connect failed");
    // Taken only after the connect has succeeded, so that the bed holds on to its own session and
    // Reinstall can put it back later.
    edocs = SharedEDocs;
    Reinstall();
    // Output, Upload and FileThroughDm use pointers that are filled only here, so they may be
    // called only on the bed for kFilingBed.
    if (file_size == kFilingBed) {
      output = std::make_unique<Output_Class>();
      output_parameters = output->IOutput_OutputParameters();
      upload = connection.IConnection_UploadHandler();
      upload->IUpload_GetBuiltinUploadFields(upload_fields);
      for (UploadField& field : upload_fields)
        if (field.name == L"DOCNAME") field.value = L"scan";
      // The baseline gets an application object and a login of its own, made here so that logging
      // in is not part of its time.
      dm_application = tb.dm->CreateApplication();
      dm_application->LogIn(kLibrary, kUser, kPassword);
    }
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
  // Members are destroyed in reverse order, so the testbed, declared ahead of the connection, the
  // session and the filing objects, outlives all of them. Keep it above them.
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
void ReleaseConnectionBenchmarks() { CurrentBed().reset(); }

// The names given to Register are the keys by which the table finds its times, so each row's
// subject and baseline must repeat them letter for letter.
void RegisterConnectionBenchmarks() {
  Register("connect/IConnection_Connect reused", [] {
    Bed* bed = &BedFor(0);
    return [bed] {
      // The copy protects the bed's parameters from the call and is timed along with it.
      std::vector<PluginParameter> parameters = bed->parameters;
      benchmark::DoNotOptimize(bed->connection.IConnection_Connect(parameters));
    };
  });
  // The baseline calls the bed's own session object with the same library and user, so the ratio
  // shows what the plug-in's layer adds on top.
  Register("connect/EDocs_Class::Connect", [] {
    Bed* bed = &BedFor(0);
    return [bed] {
      std::wstring error;
      benchmark::DoNotOptimize(bed->edocs->Connect(kLibrary, kUser, kPassword, error));
    };
  });
  Rows().push_back({"reused connect", "connect/IConnection_Connect reused", "connect/EDocs_Class::Connect", ""});

  struct Size {
    const char* name;
    size_t bytes;
  };
  // Import and copy of one size are registered side by side. As benchmarks run in the order of
  // their registration, the two share a bed and its large file is written once.
  for (const Size& size : {Size{"1 MB", 1'000'000}, Size{"100 MB", 100'000'000}, Size{"1 GB", 1'000'000'000}}) {
    const size_t bytes = size.bytes;
    Register(std::string("import/") + size.name, [bytes] {
      Bed* bed = &BedFor(bytes);
      return [bed] { bed->Import(); };
    });
    Register(std::string("copy_file/") + size.name, [bytes] {
      Bed* bed = &BedFor(bytes);
      // The old copy goes first, as the import's rename over its target drops the old file.
      return [bed] {
        // Removing a missing file is no error, so the first run passes too. Without the removal
        // copy_file would throw from the second run on, as it does not overwrite by default.
        std::filesystem::remove(bed->import_folder / "copy.pdf");
        std::filesystem::copy_file(bed->file, bed->import_folder / "copy.pdf");
      };
    });
    Rows().push_back({std::string("import, ") + size.name, std::string("import/") + size.name,
                      std::string("copy_file/") + size.name, ""});
  }

  Register("output/IOutput_OutputDocument", [] {
    Bed* bed = &BedFor(kFilingBed);
    return [bed] { bed->Output(); };
  });
  Register("output/the DM client's calls", [] {
    Bed* bed = &BedFor(kFilingBed);
    return [bed] { bed->FileThroughDm(); };
  });
  Register("upload/IUpload_UploadDocument", [] {
    Bed* bed = &BedFor(kFilingBed);
    return [bed] { bed->Upload(); };
  });
  // This row and the next share one baseline: the same scan filed by the client's calls.
  Rows().push_back({"output, a new document of 100 KB", "output/IOutput_OutputDocument", "output/the DM client's calls",
                    ""});
  Rows().push_back({"upload, a new document of 100 KB", "upload/IUpload_UploadDocument", "output/the DM client's calls",
                    ""});

  MemoryRows().push_back({"heap growth over 10,000 reused connects", [] {
                            Bed& bed = BedFor(0);
                            auto connect = [&] {
                              std::vector<PluginParameter> parameters = bed.parameters;
                              bed.connection.IConnection_Connect(parameters);
                              bed.tb.screen->ClearRecords();  // the reference screen's, not the plug-in's
                            };
                            // The first hundred connects let one-time allocations happen before
                            // the first reading, so that only growth that continues is counted.
                            for (int i = 0; i < 100; ++i) connect();
                            const size_t before = LiveHeap();
                            for (int i = 0; i < 10'000; ++i) connect();
                            // Both readings become double before the subtraction, because an
                            // unsigned difference would wrap round to a huge number if the heap
                            // had shrunk.
                            return Bytes(static_cast<double>(LiveHeap()) - static_cast<double>(before));
                          }});
  MemoryRows().push_back({"heap growth over 1,000 imports of 1 MB", [] {
                            // The bed is built ahead of the first reading, so neither it nor the
                            // ten warm-up imports count as growth.
                            Bed& bed = BedFor(1'000'000);
                            for (int i = 0; i < 10; ++i) bed.Import();
                            const size_t before = LiveHeap();
                            for (int i = 0; i < 1'000; ++i) bed.Import();
                            const double growth = static_cast<double>(LiveHeap()) - static_cast<double>(before);
                            return Bytes(growth);
                          }});
}

}  // namespace plexudo::bench
