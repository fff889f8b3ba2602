// The plug-in under test started as the host starts it: a child with a clean launcher
// environment, stdout piped for the handshake line and stderr captured in a file.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace protocol_test {

// Path of the binary under test: $QUORVEL_PROTOCOL_PLUGIN, else the built test plug-in.
std::string PluginUnderTest();

class PluginProcess {
 public:
  // Starts `binary` (with `args`) with the caller's environment minus every launcher variable,
  // plus `env`.
  PluginProcess(const std::string& binary, const std::map<std::string, std::string>& env,
                const std::string& stderr_path, const std::vector<std::string>& args = {});
  ~PluginProcess();  // kills the child if it is still running
  PluginProcess(const PluginProcess&) = delete;
  PluginProcess& operator=(const PluginProcess&) = delete;

  // The first stdout line without its newline; nullopt on EOF or after `timeout`.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
  // What is left on stdout so far; after the child exited, everything up to EOF.
  std::string RestOfStdout();
  // The exit code (128 + signal when killed by one); nullopt if still running after `timeout`.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
  void Signal(int signal) const;
  pid_t pid() const { return pid_; }
  std::string Stderr() const;

 private:
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  std::string buffered_;
  std::string stderr_path_;
  std::optional<int> exit_code_;
};

}  // namespace protocol_test
