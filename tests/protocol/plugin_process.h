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
std::string pluginUnderTest();

class PluginProcess {
 public:
  // Starts `binary` (with `args`) with the caller's environment minus every launcher variable,
  // plus `env`.
  PluginProcess(const std::string& binary, const std::map<std::string, std::string>& env, const std::string& stderrPath,
                const std::vector<std::string>& args = {});
  ~PluginProcess();  // kills the child if it is still running
  PluginProcess(const PluginProcess&) = delete;
  PluginProcess& operator=(const PluginProcess&) = delete;

  // The first stdout line without its newline; nullopt on EOF or after `timeout`.
  std::optional<std::string> readLine(std::chrono::milliseconds timeout);
  // What is left on stdout so far; after the child exited, everything up to EOF.
  std::string restOfStdout();
  // The exit code (128 + signal when killed by one); nullopt if still running after `timeout`.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout);
  void signal(int signal) const;
  pid_t pid() const { return pid_; }
  std::string stderrText() const;

 private:
  pid_t pid_ = -1;
  int stdoutFd_ = -1;
  std::string buffered_;
  std::string stderrPath_;
  std::optional<int> exitCode_;
};

}  // namespace protocol_test
