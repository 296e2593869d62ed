#pragma once
// Keys typed steadily, and how many of them the repository holds by now at
// the least: its local save comes at the latest kFlushLongestWaitMs after the
// first edit it or a screen holds, and takes the screens' held edits along.
#include <algorithm>
#include <vector>

#include "base/clock.h"
#include "repo/repo_internal.h"

class SteadyTyping {
 public:
  void keyTyped() { times_.push_back(Clock::monotonicMs()); }
  // The keys typed at least the save's longest wait ago.
  int keysOwed() const {
    const qint64 by = Clock::monotonicMs() - Repo::kFlushLongestWaitMs;
    return int(std::count_if(times_.begin(), times_.end(), [by](qint64 at) { return at <= by; }));
  }

 private:
  std::vector<qint64> times_;
};
