// The Quick Retrieve object: its form lists the documents and folders of the library of the
// client's current log-in, as its flags allow.
#include "foundation/shared_code.h"
#include "reference/dm/dm_forms.h"
#include "reference/dm/dm_objects.h"

namespace plexudo::reference::detail {
namespace {

// Flag bits: 4 offers folders; documents are offered when bit 4 is clear or bit 8 is set.
// So 1 offers documents only, 1381 folders only, 1389 folders and documents.
constexpr int16_t kFolders = 4;
constexpr int16_t kDocumentsToo = 8;

// Keeps the outcome of the last Show for the calls that follow: the chosen document numbers, and
// the user and library they were listed for.
class QuickRetrieveImpl : public dm::QuickRetrieve, ObjectBase {
 public:
  explicit QuickRetrieveImpl(std::shared_ptr<ClientState> state)
      : ObjectBase(std::move(state), std::make_shared<ErrorState>()) {}

  // Returns 1 when the form is accepted, 0 when it is not, -1 without a log-in, or the number of a
  // planned answer. The selection is emptied first, so only an accepted form leaves anything for
  // SelectionCount and SelectionItem.
  int16_t Show(int16_t flags) override {
    return Call(L"QuickRetrieve.Show", {std::to_wstring(flags)}, Reset::Clear, [&]() -> int16_t {
      selection_.clear();
      // A planned answer ends the call before the log-in is looked at or a screen is needed.
      if (auto answer = state_->faults.TakeQuickRetrieveAnswer()) {
        error_->Set(answer->first, answer->second);
        return answer->first;
      }
      const ClientState::LogIn* login = state_->CurrentLogIn();
      if (!login) {
        error_->Set(dm_error::kNotLoggedIn, L"No user is logged in to the DM.");
        return -1;
      }
      // Both values are copied because login points into the client's list of log-ins, which
      // changes with each log-in and log-out. SelectionItem goes on using the user and library of
      // this Show, whoever logs in later.
      user_id_ = login->user_id;
      library_ = login->library;
      const bool folders = (flags & kFolders) != 0;
      const bool documents = !folders || (flags & kDocumentsToo) != 0;
      DmStore& store = *state_->store;
      std::vector<QuickRetrieveForm::Item> items;
      for (int32_t number : store.DocumentNumbers(library_)) {
        const auto document = store.Document(number);
        if (!document) continue;
        // With flags 4 a folder is listed and a plain document is dropped; with flags 1 it is the
        // other way round.
        if (document->is_folder() ? folders : documents) items.push_back({number, document->document_name()});
      }
      QuickRetrieveForm form(screen(), std::move(items), library_);
      screen().ShowModal(form);
      if (!form.accepted()) return 0;
      selection_ = form.selection();
      return 1;
    });
  }
  int32_t SelectionCount() override {
    return Call(L"QuickRetrieve.SelectionCount", {}, Reset::Keep, [&] {
      if (AnswerNone(L"QuickRetrieve.SelectionCount")) return int32_t{0};
      return static_cast<int32_t>(selection_.size());
    });
  }
  std::shared_ptr<dm::Profile> SelectionItem(int32_t index) override {
    return Call(L"QuickRetrieve.SelectionItem", {std::to_wstring(index)}, Reset::Keep,
                [&]() -> std::shared_ptr<dm::Profile> {
                  // Items count from 1: with documents 7 and 9 selected, index 2 gives 9, while 0
                  // and 3 raise an error.
                  if (index < 1 || index > static_cast<int32_t>(selection_.size()))
                    Raise(dm_error::kCollection, L"Item " + std::to_wstring(index) + L" was not found in the collection.");
                  const int32_t number = selection_[static_cast<size_t>(index - 1)];
                  // The document is read from the store again, so one that has gone since the form
                  // closed raises an error here.
                  const auto document = state_->store->Document(library_, number);
                  if (!document)
                    Raise(dm_error::kCollection, L"Document " + std::to_wstring(number) + L" is no longer in the library.");
                  return MakeDocumentProfile(state_, *document, user_id_);
                });
  }
  std::wstring ErrDescription() override {
    return Call(L"QuickRetrieve.ErrDescription", {}, Reset::Keep, [&] { return error_->description; });
  }

 private:
  std::vector<int32_t> selection_;
  std::wstring library_;
  std::wstring user_id_;
};

}  // namespace

std::shared_ptr<dm::QuickRetrieve> MakeQuickRetrieve(std::shared_ptr<ClientState> state) {
  return std::make_shared<QuickRetrieveImpl>(std::move(state));
}

}  // namespace plexudo::reference::detail
