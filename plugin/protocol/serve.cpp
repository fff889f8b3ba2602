#include "plugin/protocol/serve.h"

#include "plugin/protocol/event_engine.h"
#include "plugin/protocol/handshake.h"
#include "plugin/protocol/tls.h"
#include "plugin/protocol/unary_server.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <absl/synchronization/mutex.h>
#include <grpcpp/impl/codegen/proto_utils.h>
#include <grpcpp/impl/rpc_service_method.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/support/method_handler.h>
#include "health.grpc.pb.h"
#include "launcher.grpc.pb.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

// gRPC's switch for its default executor's threads (grpc_core::Executor::SetThreadingDefault),
// which no public header declares.
extern void grpcSetExecutorThreaded(bool threaded) __asm__("_ZN9grpc_core8Executor19SetThreadingDefaultEb");

namespace plugin {
namespace {

constexpr int kCoreProtocolVersion = 1;
constexpr int kProtocolVersion = 5;
// Schemas and states of large configurations exceed gRPC's 4 MiB default by far.
constexpr int kMaxMessageBytes = 256 << 20;
// glibc gives each thread that meets contention an arena of its own, up to this many; the host's
// ten calls at a time on two arenas spent 5-8% of the plug-in's CPU waiting for their locks, and
// eight cost about 1 MiB of peak RSS.
constexpr int kMallocArenas = 8;
// Freeing a reply let glibc hand the heap's top back to the kernel and take it again on the next
// request (sbrk and page faults: 2-3% of an apply's CPU); keep up to this much.
constexpr int kMallocTrimBytes = 16 << 20;
// Time in-flight calls get to finish once the host asked us to stop.
constexpr auto kDrainTime = std::chrono::seconds(1);
// How often the parent is looked at, and how long the calls of a host that is gone get before
// the process ends regardless (a write on its way may take the stall timeout, and nobody is left
// to record its result).
constexpr int kHostWatchMillis = 250;
constexpr auto kHostGoneExit = std::chrono::seconds(2);

void logError(const std::string& message) {
  std::fprintf(stderr, "[ERROR] plug-in server: %s\n", message.c_str());
  std::fflush(stderr);
}

// Stop requests from the SIGTERM handler and from the Shutdown call meet in one pipe, so the
// handler stays async-signal-safe and the main thread simply blocks on a read.
int gStopWriteFd = -1;

extern "C" void onTerminate(int) {
  if (gStopWriteFd < 0) return;
  char byte = 1;
  ssize_t written = write(gStopWriteFd, &byte, 1);
  (void)written;
}

class StopPipe {
 public:
  StopPipe() {
    if (pipe2(fds_, O_CLOEXEC) != 0) return;
    fcntl(fds_[1], F_SETFL, O_NONBLOCK);
    gStopWriteFd = fds_[1];
  }
  ~StopPipe() {
    gStopWriteFd = -1;
    if (fds_[0] >= 0) close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  StopPipe(const StopPipe&) = delete;
  StopPipe& operator=(const StopPipe&) = delete;

  bool ok() const { return fds_[0] >= 0; }
  void notify() { onTerminate(0); }
  // Blocks until a stop request; answers false instead once `host` is no longer our parent (it
  // died and we were handed to another process: a SIGKILL gives the host no time to stop us).
  bool wait(pid_t host) {
    for (;;) {
      pollfd p{fds_[0], POLLIN, 0};
      int ready = poll(&p, 1, kHostWatchMillis);
      if (ready > 0) {
        char byte;
        if (read(fds_[0], &byte, 1) == 1) return true;
      }
      if (ready < 0 && errno != EINTR) return true;
      if (host > 1 && getppid() != host) return false;
    }
  }

 private:
  int fds_[2] = {-1, -1};
};

void installSignalHandlers() {
  // The user's Ctrl-C reaches us too; the host answers it with the Stop call instead.
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = onTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
}

// A fresh private directory holding the socket; both are removed when this goes away.
class SocketDir {
 public:
  explicit SocketDir(const std::string& base) {
    std::string pattern = base + "/plugin-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      error_ = "cannot create a socket directory in " + base + ": " + std::strerror(errno);
      return;
    }
    dir_ = pattern;
    socket_ = dir_ + "/socket";
    if (socket_.size() >= sizeof(sockaddr_un{}.sun_path))
      error_ = "socket path " + socket_ + " is too long; set PLUGIN_UNIX_SOCKET_DIR to a shorter directory";
  }
  ~SocketDir() {
    if (dir_.empty()) return;
    unlink(socket_.c_str());
    rmdir(dir_.c_str());
  }
  SocketDir(const SocketDir&) = delete;
  SocketDir& operator=(const SocketDir&) = delete;

  const std::string& error() const { return error_; }
  const std::string& socket() const { return socket_; }
  const std::string& path() const { return dir_; }

 private:
  std::string dir_, socket_, error_;
};

// The launcher's controller service, from its generated code (proto/launcher.proto).
class Controller final : public plugin::GRPCController::Service {
 public:
  explicit Controller(StopPipe& stop) : stop_(stop) {}

  // The server cannot be shut down from inside one of its own calls; the main thread does it.
  grpc::Status Shutdown(grpc::ServerContext*, const plugin::Empty*, plugin::Empty*) override {
    stop_.notify();
    return grpc::Status::OK;
  }

 private:
  StopPipe& stop_;
};

// The host's launcher asks for the "plugin" service. gRPC's own health service is built on the
// callback API, which on this poller costs a pool of extra threads (half the cores) per start.
class Health final : public grpc::health::v1::Health::Service {
 public:
  grpc::Status Check(grpc::ServerContext*, const grpc::health::v1::HealthCheckRequest* request,
                     grpc::health::v1::HealthCheckResponse* response) override {
    if (!request->service().empty() && request->service() != "plugin")
      return grpc::Status(grpc::StatusCode::NOT_FOUND, "unknown service");
    response->set_status(grpc::health::v1::HealthCheckResponse::SERVING);
    return grpc::Status::OK;
  }
};

// The generated async services, each method answered by the synchronous implementation.
struct AsyncServices {
  tfplugin5::Provider::AsyncService provider;
  plugin::GRPCController::AsyncService controller;
  grpc::health::v1::Health::AsyncService health;

  void registerWith(grpc::ServerBuilder& builder) {
    builder.RegisterService(&provider);
    builder.RegisterService(&controller);
    builder.RegisterService(&health);
  }
  void serve(UnaryServer& calls, tfplugin5::Provider::Service& p, Controller& c, Health& h) {
#define QUORVEL_SERVE(name) \
  calls.add(&provider, &tfplugin5::Provider::AsyncService::Request##name, &p, &tfplugin5::Provider::Service::name)
    QUORVEL_SERVE(GetSchema);
    QUORVEL_SERVE(GetResourceIdentitySchemas);
    QUORVEL_SERVE(UpgradeResourceIdentity);
    QUORVEL_SERVE(PrepareProviderConfig);
    QUORVEL_SERVE(ValidateResourceTypeConfig);
    QUORVEL_SERVE(ValidateDataSourceConfig);
    QUORVEL_SERVE(UpgradeResourceState);
    QUORVEL_SERVE(Configure);
    QUORVEL_SERVE(ReadResource);
    QUORVEL_SERVE(PlanResourceChange);
    QUORVEL_SERVE(ApplyResourceChange);
    QUORVEL_SERVE(ImportResourceState);
    QUORVEL_SERVE(ReadDataSource);
    QUORVEL_SERVE(Stop);
    QUORVEL_SERVE(GetFunctions);
    QUORVEL_SERVE(CallFunction);
    QUORVEL_SERVE(ValidateEphemeralResourceConfig);
    QUORVEL_SERVE(OpenEphemeralResource);
    QUORVEL_SERVE(RenewEphemeralResource);
    QUORVEL_SERVE(CloseEphemeralResource);
#undef QUORVEL_SERVE
    calls.add(&controller, &plugin::GRPCController::AsyncService::RequestShutdown, &c, &Controller::Shutdown);
    calls.add(&health, &grpc::health::v1::Health::AsyncService::RequestCheck, &h, &Health::Check);
  }
};

// With a host certificate: mutual TLS that trusts only that certificate, and the handshake's
// certificate field filled in. Without one: plain connections and an empty field.
struct Transport {
  std::shared_ptr<grpc::ServerCredentials> credentials;
  std::string handshakeCert;
};

Transport makeTransport(const std::string& clientCertPem) {
  if (clientCertPem.empty()) return {grpc::InsecureServerCredentials(), ""};
  ServerCertificate cert = makeServerCertificate();
  grpc::SslServerCredentialsOptions options(GRPC_SSL_REQUEST_AND_REQUIRE_CLIENT_CERTIFICATE_AND_VERIFY);
  options.pem_root_certs = clientCertPem;
  options.pem_key_cert_pairs.push_back({cert.keyPem, cert.certPem});
  return {grpc::SslServerCredentials(options), base64NoPadding(cert.certDer)};
}

void printHandshake(const std::string& socket, const std::string& cert) {
  std::printf("%d|%d|unix|%s|grpc|%s\n", kCoreProtocolVersion, kProtocolVersion, socket.c_str(), cert.c_str());
  std::fflush(stdout);
}

int serveOnSocket(tfplugin5::Provider::Service& provider, const Transport& transport, const SocketDir& dir,
                  StopPipe& stop, pid_t host) {
  Controller controller(stop);
  Health health;
  AsyncServices services;
  grpc::ServerBuilder builder;
  builder.AddListeningPort("unix:" + dir.socket(), transport.credentials);
  builder.SetMaxReceiveMessageSize(kMaxMessageBytes);
  builder.SetMaxSendMessageSize(kMaxMessageBytes);
  // Bandwidth probing pings the host and arms a timer after each answer, which starts a second
  // timer thread; a local socket has no bandwidth-delay product to find.
  builder.AddChannelArgument(GRPC_ARG_HTTP2_BDP_PROBE, 0);
  services.registerWith(builder);
  UnaryServer calls(builder);
  services.serve(calls, provider, controller, health);
  std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
  if (!server) {
    // With a certificate, gRPC's error above names the TLS set-up, but not whose input it was.
    logError("cannot listen on " + dir.socket() +
             (transport.handshakeCert.empty() ? "" : " with the certificate in PLUGIN_CLIENT_CERT"));
    return 1;
  }
  // The executor's threads would take over transport work whenever two calls meet on the host's
  // one connection, a thread hop each; run that work where it arises instead.
  grpcSetExecutorThreaded(false);
  calls.start();
  printHandshake(dir.socket(), transport.handshakeCert);
  if (auto* p = dynamic_cast<PreparesAfterHandshake*>(&provider)) p->prepare();

  if (!stop.wait(host)) {
    logError("the host (process " + std::to_string(host) + ") is gone: stopping");
    // As the host's Stop would: requests in flight and retry waits end. Then the process ends,
    // whatever is still running, with its socket directory removed.
    if (auto* p = dynamic_cast<StopsWork*>(&provider)) p->stopWork();
    std::thread([socket = dir.socket(), path = dir.path()] {
      std::this_thread::sleep_for(kHostGoneExit);
      unlink(socket.c_str());
      rmdir(path.c_str());
      _exit(0);
    }).detach();
  }
  server->Shutdown(std::chrono::system_clock::now() + kDrainTime);
  server->Wait();
  calls.stop();
  return 0;
}

}  // namespace

void callWaits() { UnaryServer::callWaits(); }

int serve(std::unique_ptr<tfplugin5::Provider::Service> provider) {
  mallopt(M_ARENA_MAX, kMallocArenas);  // before any thread starts
  mallopt(M_TRIM_THRESHOLD, kMallocTrimBytes);
  // gRPC's abseil is built with deadlock detection, which records a lock graph on every mutex
  // acquisition: a few percent of a busy plug-in's CPU, for a check no user can act on.
  absl::SetMutexDeadlockDetectionMode(absl::OnDeadlockCycle::kIgnore);
  // Before gRPC makes its default engine, at the server's creation.
  grpc_event_engine::experimental::SetEventEngineFactory([] { return std::make_unique<LazyEventEngine>(); });
  // gRPC's epoll engine watches every socket for writability too, edge-triggered, so the polling
  // thread woke each time the host had read a reply, with nothing to do; its poll() engine asks
  // for writability only while a write waits, and one connection keeps poll() cheap. Read when
  // gRPC starts, so before anything of it runs; a strategy the user chose stays.
  setenv("GRPC_POLL_STRATEGY", "poll", 0);
  const HandshakeEnv env = readHandshake([](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value ? value : "");
  });
  if (!env.startedByHost) {
    std::fprintf(stderr,
                 "This binary is a plug-in for OpenTofu and Terraform and is not meant to be run "
                 "directly.\nRun tofu or terraform instead; it starts this plug-in when a "
                 "configuration needs it.\n");
    return 1;
  }
  if (!env.error.empty()) {
    logError(env.error);
    return 1;
  }
  const pid_t host = getppid();
  StopPipe stop;
  if (!stop.ok()) {
    logError(std::string("cannot create the stop pipe: ") + std::strerror(errno));
    return 1;
  }
  installSignalHandlers();
  try {
    Transport transport = makeTransport(env.clientCertPem);
    SocketDir dir(env.socketBase);
    if (!dir.error().empty()) {
      logError(dir.error());
      return 1;
    }
    return serveOnSocket(*provider, transport, dir, stop, host);
  } catch (const std::exception& e) {
    logError(e.what());
    return 1;
  }
}

}  // namespace plugin
