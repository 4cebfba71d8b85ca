#include "demo.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <stdexcept>
#include <optional>
#include <string>

#include "foundation/handled_error.h"
#include "interrupt.h"
#include "reference/dm/dm_store.h"
#include "reference/operator/terminal_line.h"
#include "reference/fixture/fixture.h"
#include "runner.h"
#include "values.h"

namespace plexudo::host {
namespace {

// The output step of the job: the capture job has processed the fetched document; the operator
// confirms the fetched document as the location in the select location dialog, so the processed
// file becomes its new version, commented in the DM's new-version form. The host then reads the
// number of the document filed.
std::string OutputStep() {
  return R"(
  - call: IConnection_OutputHandler
  - call: IOutput_OutputDocument
    title: the processed document goes back into the DM as a new version of the one fetched
    args:
      document_path: "${work}/processed/service-contract.pdf"
      output_parameters: {prompt_for_location: "Yes", hide_profile: "No"}
    forms:
      - form: SelectLocation_Form
        actions: [{click: OK_Button}]
      - form: NewVersion
        actions: [{type: Comment_Textbox, text: processed by the capture job}, {click: OK_Button}]
  - call: IConnection_RecentDocumentProperty
    title: the host reads the number of the document filed
    args: {property_id: 0}
)";
}

// The upload step of the job: a scanned invoice is filed without any DM form, with its index
// fields (a Boolean and a Date among them), into the Invoices folder, for two trustees. The host
// first asks which fields the profile form offers.
std::string UploadStep() {
  return R"(
  - call: IConnection_UploadHandler
  - call: IUpload_GetCustomUploadFields
    title: the host asks which index fields the profile form offers
    args: {upload_fields: {PROFILE_FORM: DEF_PROF}}
  - call: IUpload_UploadDocument
    title: a scanned invoice is filed with its index fields into the Invoices folder
    args:
      document_path: "${work}/scans/invoice-1002.pdf"
      upload_fields:
        - {name: PROFILE_FORM, value: DEF_PROF}
        - {name: APP_ID, value: ACROBAT}
        - {name: DOCNAME, value: Invoice 1002}
        - {name: TYPE_ID, value: INVOICE}
        - {name: Parent Folder Number, value: "1"}
        - {name: Document Trustees, value: "JSMITH||P||255|||DOCS_SUPERVISORS||G||31"}
        - {name: CLIENT_ID, value: C200, type_name: String}
        - {name: PAID, value: "True", type_name: Boolean}
        - {name: DUE_DATE, value: "15.01.2027", type_name: Date}
    expect: {result: true}
  - call: IConnection_RecentDocumentProperty
    title: the host reads the number of the document uploaded
    args: {property_id: 0}
)";
}

// The bundled job, in the scenario format (docs/scenarios.md). The demo library's user JSMITH
// logs in to DEMO_LIB; the operator picks a document and a version in the DM's forms. A new step
// of the job (output, upload, Quorf browse) is one more entry of this list.
std::string DemoJob(bool login_dialog) {
  std::string connect;
  if (login_dialog) {
    connect = R"(
  - call: IConnection_Connect
    title: no credentials configured, so the plug-in asks for them
    args:
      connection_parameters: {username: "", password: "", library: DEMO_LIB}
    forms:
      - form: Login_Form
        actions: [{type: txtUserName, text: JSMITH}, {type: txtPassword, text: demo-jsmith}, {click: cmdOK}]
    expect: {result: true}
)";
  } else {
    connect = R"(
  - call: IConnection_Connect
    title: the configured user (the host expands <<(Operator Name)>>)
    args:
      connection_parameters: {password: demo-jsmith, library: DEMO_LIB}
    expect: {result: true}
)";
  }
  return R"(
name: the bundled capture job
settings:
  placeholders: {"<<S2>>": JSMITH}  # the host's operator-name token
clock: system
files:
  processed/service-contract.pdf: "Service contract, signed and processed by the capture job\n"
  scans/invoice-1002.pdf: "Invoice 1002, scanned by the capture job\n"
steps:
  - call: IConnection_Initialise
    title: the host hands over its settings and its log
  - call: IConnection_ConnectionParameters
    title: the host reads the connection parameters
)" + connect +
         R"(
  - call: IConnection_ImportHandler
  - call: IImport_ImportDocument
    title: the operator fetches a document into the capture folder
    args: {import_folder: "${capture}"}
    forms:
      - form: QuickRetrieve
        actions: [{type: Search_Textbox, text: Service contract}, {select: Results_List, index: 0}, {click: OK_Button}]
      - form: VersionChooser
        actions: [{select: Versions_List, index: 0}, {click: OK_Button}]
)" + OutputStep() + UploadStep() +
         R"(
  - call: IConnection_RecentDocumentProperty
    args: {property_id: 2}
  - call: IConnection_Disconnect
    args: {full_disconnect: true}
)";
}

// The versions each document of the library has: what the library held before this run, so
// that what follows shows only what the run filed.
using VersionCounts = std::map<int32_t, size_t>;

VersionCounts CountVersions(reference::DmStore& store) {
  VersionCounts counts;
  for (const auto& library : store.LibraryNames())
    for (const int32_t number : store.DocumentNumbers(library)) counts[number] = store.Versions(number).size();
  return counts;
}

// What this run did, taken from the library (before and after) and from the import step.
struct DemoFilings {
  std::optional<std::pair<int32_t, reference::VersionInfo>> imported;  // the document and version fetched
  std::vector<std::pair<int32_t, reference::VersionInfo>> versions;    // versions added to documents there were
  std::vector<int32_t> documents;                                      // documents new in the library
};

// The version whose file the import step fetched into the capture folder (the file keeps the
// version file's name).
std::optional<std::pair<int32_t, reference::VersionInfo>> VersionFetched(reference::DmStore& store,
                                                                         const std::filesystem::path& fetched) {
  if (fetched.empty()) return std::nullopt;
  for (const auto& library : store.LibraryNames())
    for (const int32_t number : store.DocumentNumbers(library))
      for (const auto& version : store.Versions(number))
        if (version.file.filename() == fetched.filename()) return std::make_pair(number, version);
  return std::nullopt;
}

DemoFilings FilingsOf(reference::DmStore& store, const VersionCounts& before, const std::filesystem::path& fetched) {
  DemoFilings filings;
  filings.imported = VersionFetched(store, fetched);
  for (const auto& [number, count] : CountVersions(store)) {
    const auto earlier = before.find(number);
    if (earlier == before.end()) {
      filings.documents.push_back(number);
      continue;
    }
    const auto versions = store.Versions(number);
    for (size_t i = earlier->second; i < versions.size(); ++i) filings.versions.emplace_back(number, versions[i]);
  }
  return filings;
}

std::string DocumentName(reference::DmStore& store, int32_t number) {
  const auto document = store.Document(number);
  return document ? Quote(document->document_name()) : "";
}

// The versions this run added, with their author and comment.
void PrintFiledVersions(reference::DmStore& store, const DemoFilings& filings, std::ostream& out) {
  int32_t shown = 0;
  for (const auto& [number, version] : filings.versions) {
    if (number != shown) {
      out << "\nthe versions this run added to document " << number << " " << DocumentName(store, number) << "\n"
          << "    version  author    comment\n";
      shown = number;
    }
    char line[64];
    std::snprintf(line, sizeof line, "    %7s  %-8s  ", U8(version.label).c_str(), U8(version.author_id).c_str());
    out << line << Quote(version.comment) << (version.locked ? "  (locked)" : "") << "\n";
  }
}

// The columns, folders and trustees of each document this run added.
void PrintNewDocuments(reference::DmStore& store, const DemoFilings& filings, std::ostream& out) {
  for (const int32_t number : filings.documents) {
    const auto document = store.Document(number);
    if (!document) continue;
    out << "\nthe document this run added: " << number << " " << Quote(document->document_name()) << " in "
        << U8(document->library) << "\n";
    for (const auto& [column, value] : document->columns)
      if (!value.empty()) out << "    " << U8(column) << " = " << Quote(value) << "\n";
    out << "  in folders:";
    for (const int32_t parent : store.Parents(number)) out << " " << parent;
    out << "\n  trustees:\n";
    for (const auto& trustee : store.Trustees(number))
      out << "    " << Quote(trustee.name) << (trustee.is_group ? " (group)" : " (person)") << " rights "
          << trustee.rights << "\n";
  }
}

// The last line of the demo: what was imported, filed as a version and uploaded, by number.
std::string Verdict(reference::DmStore& store, const DemoFilings& filings) {
  std::string imported = "nothing imported";
  if (filings.imported)
    imported = "imported document " + std::to_string(filings.imported->first) + " " +
               DocumentName(store, filings.imported->first) + " version " + U8(filings.imported->second.label);
  std::string filed = "nothing filed as a version";
  if (!filings.versions.empty()) {
    filed = "filed";
    for (size_t i = 0; i < filings.versions.size(); ++i)
      filed += (i ? ", " : " ") + std::string("version ") + U8(filings.versions[i].second.label) + " of document " +
               std::to_string(filings.versions[i].first);
  }
  std::string uploaded = "nothing uploaded";
  if (!filings.documents.empty()) {
    uploaded = "uploaded";
    for (size_t i = 0; i < filings.documents.size(); ++i)
      uploaded += (i ? ", " : " ") + std::string("document ") + std::to_string(filings.documents[i]) + " " +
                  DocumentName(store, filings.documents[i]);
  }
  return imported + "; " + filed + "; " + uploaded;
}

std::filesystem::path DataFolder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "plexudo";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "share" / "plexudo";
  return std::filesystem::temp_directory_path() / "plexudo";
}

// Builds the demo library into a neighbour of `library` and renames it into place when it is
// whole, so that a build that is killed never leaves a half library that looks like one.
void BuildLibraryFile(const std::filesystem::path& library) {
  const std::string name = library.filename().string();
  const std::string partial_mark = name + ".partial-";
  // What builds that were killed left behind (their process is gone).
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(library.parent_path(), error)) {
    const std::string other = entry.path().filename().string();
    if (other.rfind(partial_mark, 0) != 0) continue;
    const int pid = std::atoi(other.c_str() + partial_mark.size());
    if (pid > 0 && (::kill(pid, 0) == 0 || errno != ESRCH)) continue;
    std::filesystem::remove_all(entry.path(), error);
  }
  const auto partial = library.parent_path() / (partial_mark + std::to_string(::getpid()));
  const auto partial_files = std::filesystem::path(partial.string() + ".files");
  RemoveOnInterrupt(partial);
  RemoveOnInterrupt(partial_files);
  std::filesystem::remove_all(partial);
  std::filesystem::remove_all(partial_files);
  {
    auto store = reference::DmStore::OpenFile(partial);
    reference::BuildDemoLibrary(*store);
  }
  // The version files first: a library file always has its files beside it.
  std::filesystem::remove_all(library.string() + ".files");
  std::filesystem::rename(partial_files, library.string() + ".files");
  std::filesystem::rename(partial, library);
  KeepOnInterrupt(partial);
  KeepOnInterrupt(partial_files);
}

// A library made before the profile form had the columns the upload step fills.
bool OlderDemoLibrary(const std::filesystem::path& library) {
  try {
    const auto store = reference::DmStore::OpenFile(library);
    const auto form = store->Form(L"DEMO_LIB", L"DEF_PROF");
    if (!form) return true;
    for (const wchar_t* wanted : {L"DUE_DATE", L"PAID"}) {
      bool found = false;
      for (const auto& column : form->columns) found = found || column.name == wanted;
      if (!found) return true;
    }
    return false;
  } catch (const HandledError&) {
    return false;  // not ours to judge: the run reports what is wrong with it
  }
}

// A person at the terminal whose log-in was refused or cancelled may try again.
bool OfferAnotherTry(const Step& step, const CaseResult&) {
  if (step.member->name != "IConnection_Connect") return false;
  std::cout << "\n";
  std::string answer;
  if (!reference::ReadTypedLine(std::cin, std::cout, "the log-in did not succeed; try again? [Y/n] ", answer))
    return false;
  return answer.empty() || answer[0] == 'y' || answer[0] == 'Y';
}

}  // namespace

std::filesystem::path DefaultDemoLibrary() { return DataFolder() / "demo-library.db"; }

bool PrepareDemoLibrary(const std::filesystem::path& library, std::ostream& out) {
  std::filesystem::create_directories(library.parent_path());
  bool made = !std::filesystem::exists(library);
  if (!made && OlderDemoLibrary(library)) {
    out << "demo library " << library.string() << " was made by an older build: it is made anew\n";
    std::filesystem::remove(library);
    std::filesystem::remove_all(library.string() + ".files");
    made = true;
  }
  if (made) BuildLibraryFile(library);
  return made;
}

int RunDemo(PlexudoModule& module, const DemoOptions& options, std::ostream& out) {
  const auto library = std::filesystem::absolute(options.library.empty() ? DefaultDemoLibrary() : options.library);
  const auto capture = library.parent_path() / "capture";
  bool made = false;
  // A folder the file system refuses (a name too long, no right to write) is named with the
  // option or the variable it came from.
  try {
    std::filesystem::create_directories(library.parent_path());
    if (options.fresh) {
      std::filesystem::remove(library);
      std::filesystem::remove_all(library.string() + ".files");
      std::filesystem::remove_all(capture);
    }
    std::filesystem::create_directories(capture);
    made = PrepareDemoLibrary(library, out);
  } catch (const std::filesystem::filesystem_error& error) {
    const std::string from = options.library.empty() ? "the demo library ($XDG_DATA_HOME, else $HOME)" : "--library";
    throw std::runtime_error(from + ": " + error.path1().string() + ": " + error.code().message());
  }
  auto store = reference::DmStore::OpenFile(library);
  const VersionCounts before = CountVersions(*store);
  if (made)
    out << "demo library " << library.string() << " (made now, as the demo ships it)\n";
  else
    out << "demo library " << library.string() << " (kept from an earlier run: this run adds to what it holds; "
        << "only what this run files is shown below; --fresh starts from the demo's own library)\n";
  out << "capture folder " << capture.string() << "\n";
  if (options.interactive) out << "the forms are yours to answer at the terminal\n";
  out << "\n";

  WorkFolder work;
  const Variables variables{{"capture", capture.wstring()}, {"work", work.path().wstring()}};
  const Scenario job = ReadScenarioText(DemoJob(options.login_dialog), "the bundled demo job", variables);
  RunOptions run_options;
  run_options.interactive = options.interactive;
  run_options.show_journal = options.show_journal;
  // The rest of the job needs the log-in: it stops at a step that fails.
  run_options.stop_on_failure = true;
  if (options.interactive) run_options.retry = OfferAnotherTry;
  std::filesystem::path fetched;
  run_options.after_step = [&](const StepReport& report) {
    if (report.step.member->name != "IImport_ImportDocument") return;
    const auto path = report.args.find("returned_document_path");
    if (path != report.args.end() && path->second.kind == Value::Kind::Text) fetched = path->second.text;
  };
  const RunOutcome outcome = RunScenario(job, module, store, work.path(), out, run_options);

  const DemoFilings filings = FilingsOf(*store, before, fetched);
  out << "\nwhat this run filed in the library\n";
  if (filings.versions.empty() && filings.documents.empty()) out << "    nothing\n";
  PrintFiledVersions(*store, filings, out);
  PrintNewDocuments(*store, filings, out);
  out << "\nlog levels: [1] error, [2] failed operation, [4] DM condition, [8] progress, [16] detail, "
         "[-1] every level (all bits set); [ - ] a line written without level\n";
  if (outcome.failed_steps) {
    out << "the demo job did not run cleanly: " << outcome.failed_steps << " of " << outcome.steps
        << " steps failed; " << Verdict(*store, filings) << "\n";
    return kExpectationFailed;
  }
  out << "the demo job ran cleanly: " << Verdict(*store, filings) << "\n";
  return kAllHeld;
}

}  // namespace plexudo::host
