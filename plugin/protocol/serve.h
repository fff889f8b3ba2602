// Runs the plug-in server the way the host's launcher starts it: cookie check, protocol 5,
// mutual TLS on a private unix socket, the handshake line, health "plugin" and Shutdown.
#pragma once

#include "tfplugin5.grpc.pb.h"

#include <memory>

namespace plugin {

// A service with work to do before its first call (building the provider's schemas), which
// Serve lets it do after the handshake line, while the host connects.
// Thread safety: serve runs once per process, on the main thread; the service it builds takes
// calls on UnaryServer's threads and hands each to the one ProviderServer.
class PreparesAfterHandshake {
 public:
  virtual ~PreparesAfterHandshake() = default;
  virtual void prepare() = 0;
};

// A service whose work in flight can be ended as the host's Stop ends it: Serve does so when the
// host is gone (killed), before it exits.
class StopsWork {
 public:
  virtual ~StopsWork() = default;
  virtual void stopWork() = 0;
};

// Called by a call about to wait (for the network, a pause, another call): the server hands the
// next calls to another thread. A call that never waits keeps the thread it came on.
void callWaits();

// Serves `provider` (a tfplugin5.Provider implementation) and returns the process exit code.
// Blocks until the host calls Shutdown, SIGTERM arrives, or a fatal error; SIGINT is ignored.
// When the host process is gone (this process gets another parent), it stops the provider's work
// and exits within a few seconds, removing its socket directory.
int serve(std::unique_ptr<tfplugin5::Provider::Service> provider);

}  // namespace plugin
