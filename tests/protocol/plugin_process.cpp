/*
 * Starts a plug-in binary as a child process and gives tests its stdout, stderr and exit code. The
 * constructor builds the child's environment and wires its descriptors. readLine and restOfStdout
 * share one buffer, so bytes read past the first line are kept for the later call. waitForExit
 * reaps the child and stores the exit code, which tells the destructor whether there is still a
 * process to kill.
 */
#include "tests/protocol/plugin_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace protocol_test {
namespace {

bool isLauncherVariable(std::string_view entry) {
  return entry.rfind("TF_PLUGIN_MAGIC_COOKIE=", 0) == 0 || entry.rfind("PLUGIN_", 0) == 0;
}

// Inherited launcher variables are dropped even when `env` lacks them, so a test that leaves out
// the cookie really starts without one. Names that `env` sets are dropped too, so the child does
// not get two values for them.
std::vector<std::string> childEnvironment(const std::map<std::string, std::string>& env) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    std::string name(entry.substr(0, entry.find('=')));
    if (!isLauncherVariable(entry) && env.count(name) == 0) entries.emplace_back(entry);
  }
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  return entries;
}

}  // namespace

std::string pluginUnderTest() {
  const char* path = std::getenv("QUORVEL_PROTOCOL_PLUGIN");
  return path && *path ? path : QUORVEL_PROTOCOL_TEST_PLUGIN;
}

PluginProcess::PluginProcess(const std::string& binary, const std::map<std::string, std::string>& env,
                             const std::string& stderrPath, const std::vector<std::string>& args)
    : stderrPath_(stderrPath) {
  int out[2];
  // Both ends close on exec, so the child keeps only the copy that adddup2 puts on its stdout.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  // envp and argv point into these strings, so entries and words must stay unchanged until
  // posix_spawn returns.
  std::vector<std::string> entries = childEnvironment(env);
  std::vector<char*> envp;
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> words = {binary};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  int rc = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this write end, reading stdout could never reach EOF.
  close(out[1]);
  stdoutFd_ = out[0];
  if (rc != 0) throw std::runtime_error("cannot start " + binary + ": " + std::strerror(rc));
}

PluginProcess::~PluginProcess() {
  // A reaped pid may already belong to another process, so it must not be signalled.
  if (!exitCode_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close(stdoutFd_);
}

std::optional<std::string> PluginProcess::readLine(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // A line already buffered is returned even with a zero timeout. On EOF an unfinished line stays
  // in buffered_ for restOfStdout.
  while (buffered_.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd fd{stdoutFd_, POLLIN, 0};
    if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char chunk[4096];
    ssize_t n = read(stdoutFd_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buffered_.append(chunk, static_cast<size_t>(n));
  }
  size_t end = buffered_.find('\n');
  std::string line = buffered_.substr(0, end);
  buffered_.erase(0, end + 1);
  return line;
}

std::string PluginProcess::restOfStdout() {
  // Never blocks: a child that is still running may keep its stdout open indefinitely.
  char chunk[4096];
  pollfd fd{stdoutFd_, POLLIN, 0};
  while (poll(&fd, 1, 0) > 0) {
    ssize_t n = read(stdoutFd_, chunk, sizeof chunk);
    if (n <= 0) break;
    buffered_.append(chunk, static_cast<size_t>(n));
  }
  return std::exchange(buffered_, "");
}

std::optional<int> PluginProcess::waitForExit(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // A child can be reaped only once, so later calls answer from exitCode_. A zero timeout still
  // checks once.
  while (!exitCode_) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Death by SIGKILL gives 128 + 9 = 137.
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else if (std::chrono::steady_clock::now() >= deadline) {
      return std::nullopt;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  return exitCode_;
}

void PluginProcess::signal(int signal) const { kill(pid_, signal); }

std::string PluginProcess::stderrText() const {
  std::ifstream in(stderrPath_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace protocol_test
