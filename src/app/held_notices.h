// HeldNotices: the presenter of a headless command, which holds back the
// notices that the command's own failure line will say again.
//
// When the server goes away in the middle of a command, every table the
// command had open says so ("Transacción Cancelada ... se perdió la conexión
// con el servidor ..."), and then the command's own line says it once more,
// with what was left as it was. A notice that carries the storage's cause is
// held until the command ends, and shown then unless a line written after
// it already carries that cause. Other notices are shown at once.
#pragma once

#include <cstddef>
#include <mutex>
#include <streambuf>
#include <string>
#include <vector>

#include "framework/error_reporter.h"

namespace velmora::app {

class HeldNotices : public MessagePresenter {
 public:
  // Shows on standard error the notices `errors` raises, watching what else
  // is written there until finish().
  explicit HeldNotices(ErrorReporter& errors);
  ~HeldNotices() override;
  HeldNotices(const HeldNotices&) = delete;
  HeldNotices& operator=(const HeldNotices&) = delete;

  int showMessage(const MessageRequest& request) override;
  int showHistory(const std::string& title, const std::vector<HistoryEntry>& entries, int buttons,
                  int defaultButton) override;
  // Shows the notices held whose cause no later line says, and stops.
  void finish();

 private:
  // Passes what is written to standard error on, keeping it.
  class Keeper : public std::streambuf {
   public:
    explicit Keeper(std::streambuf* to) : to_(to) {}
    const std::string& kept() const { return kept_; }
    std::streambuf* target() const { return to_; }

   protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override { return to_->pubsync(); }

   private:
    std::streambuf* to_;
    std::string kept_;
  };
  struct Held {
    std::string line;
    std::string cause;
    size_t writtenBefore;  // what standard error had kept when it came
  };

  ErrorReporter& errors_;
  Keeper keeper_;
  std::mutex lock_;  // messages may be raised on a worker's thread
  std::vector<Held> held_;
  bool finished_ = false;
};

}  // namespace velmora::app
