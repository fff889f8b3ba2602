// Runs the plug-in server the way the host's launcher starts it: cookie check, protocol 5,
// mutual TLS on a private unix socket, the handshake line, health "plugin" and Shutdown.
#pragma once

#include <grpcpp/impl/service_type.h>

#include <memory>

namespace plugin {

// Serves `provider` (a tfplugin5.Provider implementation) and returns the process exit code.
// Blocks until the host calls Shutdown, SIGTERM arrives, or a fatal error; SIGINT is ignored.
int Serve(std::unique_ptr<grpc::Service> provider);

}  // namespace plugin
