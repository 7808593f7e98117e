#include "app/held_notices.h"

#include <algorithm>
#include <iostream>
#include <sstream>

namespace velmora::app {

namespace {
// What standard error keeps of a run, at most: far more than its lines.
constexpr size_t kKeptLimit = size_t(1) << 20;
}  // namespace

int HeldNotices::Keeper::overflow(int c) {
  if (c == traits_type::eof()) return traits_type::not_eof(c);
  if (kept_.size() < kKeptLimit) kept_ += traits_type::to_char_type(c);
  return to_->sputc(traits_type::to_char_type(c));
}

std::streamsize HeldNotices::Keeper::xsputn(const char* s, std::streamsize n) {
  if (kept_.size() < kKeptLimit) kept_.append(s, static_cast<size_t>(n));
  return to_->sputn(s, n);
}

HeldNotices::HeldNotices(ErrorReporter& errors) : errors_(errors), keeper_(std::cerr.rdbuf()) {
  std::cerr.rdbuf(&keeper_);
}

HeldNotices::~HeldNotices() { finish(); }

int HeldNotices::showMessage(const MessageRequest& request) {
  std::lock_guard<std::mutex> guard(lock_);
  // The storage's own words, which the raising thread noted for this message.
  const ErrorStatus noted = errors_.status();
  const std::string cause = noted.saveErrorCode == ErrorReporter::kStorageErrorCode ? noted.saveFileError : "";
  if (cause.empty() || finished_) return StderrPresenter().showMessage(request);
  // Said as on standard error, into a line of its own.
  std::stringbuf line;
  std::cerr.rdbuf(&line);
  StderrPresenter().showMessage(request);
  std::cerr.rdbuf(&keeper_);
  held_.push_back({line.str(), cause, keeper_.kept().size()});
  return request.defaultButton;
}

int HeldNotices::showHistory(const std::string& title, const std::vector<HistoryEntry>& entries, int buttons,
                             int defaultButton) {
  return StderrPresenter().showHistory(title, entries, buttons, defaultButton);
}

void HeldNotices::finish() {
  std::lock_guard<std::mutex> guard(lock_);
  if (finished_) return;
  finished_ = true;
  std::cerr.rdbuf(keeper_.target());
  for (size_t i = 0; i < held_.size(); ++i) {
    std::string later = keeper_.kept().substr(std::min(held_[i].writtenBefore, keeper_.kept().size()));
    for (size_t j = i + 1; j < held_.size(); ++j) later += held_[j].line;
    if (later.find(held_[i].cause) == std::string::npos) std::cerr << held_[i].line << std::flush;
  }
}

}  // namespace velmora::app
