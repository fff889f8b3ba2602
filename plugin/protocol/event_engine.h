// gRPC's event engine for the plug-in: tasks and timers only, on threads started when first
// needed. The transport runs on gRPC's own poller here, so the stock engine's threads stay idle.
#pragma once

#include <grpc/event_engine/event_engine.h>

#include <memory>

namespace plugin {

// The stock engine starts at least four threads (a pool sized by the cores, its poller, its timer
// thread) in every process, several processes a command, for a server whose sockets gRPC's core
// polls. This one starts a worker only when a task finds none free, and its timer thread at the
// first timer.
// Thread safety: every member from any thread, as gRPC calls them; the queue, the timers and the
// threads are one State under one mutex, shared with the threads so they may outlive the engine.
class LazyEventEngine final : public grpc_event_engine::experimental::EventEngine {
 public:
  LazyEventEngine();
  ~LazyEventEngine() override;  // timers not yet due are dropped; queued tasks still run

  bool IsWorkerThread() override;
  void Run(Closure* closure) override;
  void Run(absl::AnyInvocable<void()> closure) override;
  TaskHandle RunAfter(Duration when, Closure* closure) override;
  TaskHandle RunAfter(Duration when, absl::AnyInvocable<void()> closure) override;
  bool Cancel(TaskHandle handle) override;

  // Sockets and names are gRPC core's business in this build: these answer "unimplemented".
  absl::StatusOr<std::unique_ptr<Listener>> CreateListener(
      Listener::AcceptCallback onAccept, absl::AnyInvocable<void(absl::Status)> onShutdown,
      const grpc_event_engine::experimental::EndpointConfig& config,
      std::unique_ptr<grpc_event_engine::experimental::MemoryAllocatorFactory> memoryAllocatorFactory) override;
  ConnectionHandle Connect(OnConnectCallback onConnect, const ResolvedAddress& addr,
                           const grpc_event_engine::experimental::EndpointConfig& args,
                           grpc_event_engine::experimental::MemoryAllocator memoryAllocator, Duration timeout) override;
  bool CancelConnect(ConnectionHandle handle) override;
  std::unique_ptr<DNSResolver> GetDNSResolver(const DNSResolver::ResolverOptions& options) override;

  size_t threadsStarted() const;  // workers and the timer thread, for tests

 private:
  struct State;  // shared with the threads, which may outlive the engine by a task's end
  std::shared_ptr<State> state_;
};

}  // namespace plugin
