/*
 * Keeps a log in memory and answers settings from tables, with failures that can be planned for
 * both. Both log calls pass through Write, which first applies a planned failure, then records the
 * line, then runs an action waiting for that text. A settings read is recorded first, then checked
 * against the planned failures, the table and finally the placeholder expansion.
 */
#include "reference/host/reference_host.h"

#include "foundation/handled_error.h"

namespace plexudo::reference {

void PrintTo(const LogLine& line, std::ostream* out) {
  *out << '{' << '"' << ToUtf8(line.text) << '"' << ", ";
  if (line.level) {
    *out << *line.level;
  } else {
    *out << "no level";
  }
  *out << '}';
}

void RecordingLog::WriteLog(const std::wstring& text, int32_t level) { Write({text, level}); }

void RecordingLog::WriteText(const std::wstring& text) { Write({text, std::nullopt}); }

void RecordingLog::RaiseOnWrite(int32_t number, std::wstring description, int after_writes, int times) {
  raising_ = true;
  // With after_writes 2 and times 1, two writes are recorded, the third raises and disarms the
  // fault, and the fourth is recorded again. Negative values count as 0.
  writes_before_raise_ = after_writes < 0 ? 0 : after_writes;
  raises_left_ = times < 0 ? 0 : times;
  raise_number_ = number;
  raise_description_ = std::move(description);
}

void RecordingLog::Write(LogLine line) {
  if (raising_) {
    if (writes_before_raise_ == 0) {
      // Starting from 0 the counter is never decreased, so the fault goes on raising; from 1 it
      // reaches 0 and ends.
      if (raises_left_ > 0 && --raises_left_ == 0) raising_ = false;
      throw HandledError(raise_number_, raise_description_);
    }
    --writes_before_raise_;
  }
  const std::wstring text = line.text;
  lines_.push_back(std::move(line));
  for (auto it = on_line_.begin(); it != on_line_.end(); ++it) {
    if (it->first != text) continue;
    // Taken out and erased before it runs, because the action may write or call OnLine and so
    // change this list. The loop ends afterwards as its iterator is no longer valid; of two
    // actions for the same text, the earlier one runs first and the other waits for the next such
    // line.
    const std::function<void()> action = std::move(it->second);
    on_line_.erase(it);
    action();
    break;
  }
}

void RecordingLog::OnLine(std::wstring text, std::function<void()> action) {
  on_line_.emplace_back(std::move(text), std::move(action));
}

std::wstring TableSettings::ReadSystemValue(const std::wstring& path, const std::wstring& text) {
  questions_.emplace_back(path, text);
  // A failure planned for the whole path wins over one for the exact text, and both win over a
  // table answer.
  if (auto raise = raising_.find(path); raise != raising_.end())
    throw HandledError(raise->second.first, raise->second.second);
  if (auto raise = raising_text_.find({path, text}); raise != raising_text_.end())
    throw HandledError(raise->second.first, raise->second.second);
  if (auto hit = table_.find({path, text}); hit != table_.end()) return hit->second;
  if (path == kPlaceholderPath) return ExpandTokens(text);
  return L"";
}

std::wstring TableSettings::ExpandTokens(const std::wstring& text) const {
  std::wstring out;
  size_t pos = 0;
  while (pos < text.size()) {
    const std::pair<const std::wstring, std::wstring>* best = nullptr;
    for (const auto& entry : placeholders_) {
      const std::wstring& token = entry.first;
      // An empty token would match everywhere without moving pos, and the loop would not end.
      if (token.empty() || text.compare(pos, token.size(), token) != 0) continue;
      if (!best || token.size() > best->first.size()) best = &entry;
    }
    if (best) {
      // The answer is not scanned again. With A as "1" and AB as "2", "ABA" gives "21".
      out += best->second;
      pos += best->first.size();
    } else {
      out += text[pos++];
    }
  }
  return out;
}

void TableSettings::Set(const std::wstring& path, const std::wstring& text, const std::wstring& answer) {
  table_[{path, text}] = answer;
}

void TableSettings::SetPlaceholder(const std::wstring& token, const std::wstring& answer) {
  placeholders_[token] = answer;
}

void TableSettings::SetJob(const std::wstring& name, const std::wstring& value) {
  Set(L"System\\Job\\" + name, L"", value);
}

void TableSettings::RaiseFor(const std::wstring& path, int32_t number, const std::wstring& description) {
  raising_[path] = {number, description};
}

void TableSettings::RaiseForText(const std::wstring& path, const std::wstring& text, int32_t number,
                                 const std::wstring& description) {
  raising_text_[{path, text}] = {number, description};
}

}  // namespace plexudo::reference
