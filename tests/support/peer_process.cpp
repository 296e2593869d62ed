/*
 * Starts a child program with its stdin and stdout on two pipes and trades lines with it. call
 * wraps request in JSON; request writes a whole line, then reads until a newline turns up, leaving
 * surplus bytes in pending_ for the next read. When a pipe fails, failEnded closes our ends and
 * throws, so later requests fail at once.
 */
#include "support/peer_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace qen::test {

namespace {

std::string errnoText(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// Leaves -1 behind, so closing the same field twice cannot hit a descriptor number reused
// elsewhere.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

PeerProcess::PeerProcess(const std::string& program, const std::vector<std::string>& args) {
  // A write to a peer that has ended must come back as EPIPE, not end the test.
  ::signal(SIGPIPE, SIG_IGN);
  int in[2];
  int out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) throw PeerError(errnoText("pipe", errno));
  if (::pipe2(out, O_CLOEXEC) != 0) {
    // Saved first, since close may overwrite errno.
    int error = errno;
    ::close(in[0]);
    ::close(in[1]);
    throw PeerError(errnoText("pipe", error));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears O_CLOEXEC on the copies, so the child keeps these two ends while the originals
  // close on exec.
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);

  std::vector<std::string> argvStrings{program};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  // These pointers refer into argvStrings, which must not change until the spawn returns.
  std::vector<char*> argv;
  for (auto& s : argvStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  // The error comes back as the return value, not in errno.
  int error = ::posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  // Holding out[1] open here would make a read block forever instead of reporting the child's end.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  toChild_ = in[1];
  fromChild_ = out[0];
  if (error != 0) {
    pid_ = -1;
    closeFd(toChild_);
    closeFd(fromChild_);
    throw PeerError(errnoText("cannot start " + program, error));
  }
}

PeerProcess::~PeerProcess() {
  closeFd(toChild_);
  closeFd(fromChild_);
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

PeerProcess PeerProcess::replicaDriver() { return PeerProcess(QEN_NODE_PROGRAM, {QEN_REPLICA_DRIVER}); }

std::string PeerProcess::request(const std::string& line) {
  writeAll(line + "\n");
  return readLine();
}

nlohmann::json PeerProcess::call(const nlohmann::json& request) {
  std::string reply = this->request(request.dump());
  // With exceptions off, malformed text yields a discarded value, reported below with the raw
  // reply.
  nlohmann::json answer = nlohmann::json::parse(reply, nullptr, false);
  if (answer.is_discarded() || !answer.is_object()) throw PeerError("reply is not a JSON object: " + reply);
  if (answer.contains("error")) throw PeerError("peer: " + answer["error"].dump() + " for " + request.dump());
  return answer;
}

void PeerProcess::failEnded(const std::string& what) {
  std::string how = "still running";
  if (pid_ > 0) {
    int status = 0;
    // The child may be closing its end just now; a blocking wait gives its true status.
    ::kill(pid_, SIGTERM);
    if (::waitpid(pid_, &status, 0) == pid_) {
      if (WIFEXITED(status))
        how = "exit status " + std::to_string(WEXITSTATUS(status));
      else if (WIFSIGNALED(status))
        how = "signal " + std::to_string(WTERMSIG(status));
      pid_ = -1;
    }
  }
  closeFd(toChild_);
  closeFd(fromChild_);
  throw PeerError("reference peer " + what + " (" + how + ")");
}

void PeerProcess::writeAll(const std::string& data) {
  if (toChild_ < 0) throw PeerError("reference peer has ended");
  size_t done = 0;
  // A pipe may take part of the data, so the loop continues from done.
  while (done < data.size()) {
    ssize_t n = ::write(toChild_, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) failEnded("stopped reading its input");
    done += static_cast<size_t>(n);
  }
}

std::string PeerProcess::readLine() {
  if (fromChild_ < 0) throw PeerError("reference peer has ended");
  for (;;) {
    size_t newline = pending_.find('\n');
    // One read may bring part of a line or several: from "ab\ncd", "ab" is returned and "cd"
    // stays.
    if (newline != std::string::npos) {
      std::string line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      return line;
    }
    char buffer[65536];
    ssize_t n = ::read(fromChild_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) failEnded("ended before answering");
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace qen::test
