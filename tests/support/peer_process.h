#pragma once

#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace qen::test {

// The reference peer failed: it ended, could not be started, or answered with an error.
class PeerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A child process that answers one line on stdout for each line written to its stdin.
// Started without a shell; its stderr is ours, so whatever it logs shows in the test output.
// The destructor ends it.
class PeerProcess {
 public:
  // Runs `program` with `args`; throws PeerError when it cannot be started.
  PeerProcess(const std::string& program, const std::vector<std::string>& args);
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // node running tests/peer/replica_driver.mjs.
  static PeerProcess replicaDriver();

  // Sends `line` (without its newline) and returns the reply line (without its newline).
  // Throws PeerError when the child has ended or ends before a whole line arrives.
  std::string request(const std::string& line);

  // One JSON request and its reply; a reply carrying "error" throws PeerError with its text.
  nlohmann::json call(const nlohmann::json& request);

 private:
  [[noreturn]] void failEnded(const std::string& what);
  void writeAll(const std::string& data);
  std::string readLine();

  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  std::string pending_;
};

}  // namespace qen::test
