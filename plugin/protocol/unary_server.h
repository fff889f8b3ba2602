// Serves unary gRPC methods from one completion queue: a call runs, from its request to its reply,
// on the thread that took it off the queue, which hands the queue to another when the call waits.
#pragma once

#include <grpcpp/completion_queue.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/server_context.h>
#include <grpcpp/support/async_unary_call.h>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "sync/mutex.h"

namespace plugin {

// Thread safety: add, start and stop from the thread that serves (stop after the server shut
// down); callWaits from any call thread. Its threads' bookkeeping is under mu_.
class UnaryServer {
 public:
  // Adds the completion queue to `builder`; add() the methods before the server is built.
  explicit UnaryServer(grpc::ServerBuilder& builder);
  ~UnaryServer();
  UnaryServer(const UnaryServer&) = delete;
  UnaryServer& operator=(const UnaryServer&) = delete;

  // Serves one method of `service` (an async service registered with the builder): `request` is
  // its generated RequestX, and `handle`, a method of the synchronous `sync`, answers each call.
  template <class Service, class AsyncBase, class Sync, class Request, class Response>
  void add(Service* service,
           void (AsyncBase::*request)(grpc::ServerContext*, Request*, grpc::ServerAsyncResponseWriter<Response>*,
                                      grpc::CompletionQueue*, grpc::ServerCompletionQueue*, void*),
           Sync* sync, grpc::Status (Sync::*handle)(grpc::ServerContext*, const Request*, Response*)) {
    AsyncBase* base = service;
    methods_.push_back(std::make_unique<Method<AsyncBase, Sync, Request, Response>>(this, base, request, sync, handle));
  }

  void start();  // once the server is built: waits for the first call of every method
  void stop();   // once the server has shut down: ends the queue, joins the threads

  // Called by a call about to wait (on the network, a pause): another thread takes the next
  // calls. A call that never waits keeps the thread, and calls behind it wait microseconds.
  static void callWaits();

 private:
  // What the queues hand back: a call that arrived, or one whose reply went out.
  class Tag {
   public:
    virtual void proceed(bool ok) = 0;

   protected:
    ~Tag() = default;
  };

  class MethodBase {
   public:
    virtual ~MethodBase() = default;
    virtual void await() = 0;  // asks for the method's next call
  };

  template <class AsyncBase, class Sync, class Request, class Response>
  class Method final : public MethodBase {
    using RequestFn = void (AsyncBase::*)(grpc::ServerContext*, Request*, grpc::ServerAsyncResponseWriter<Response>*,
                                          grpc::CompletionQueue*, grpc::ServerCompletionQueue*, void*);
    using HandleFn = grpc::Status (Sync::*)(grpc::ServerContext*, const Request*, Response*);

   public:
    Method(UnaryServer* server, AsyncBase* service, RequestFn request, Sync* sync, HandleFn handle)
        : server_(server), service_(service), request_(request), sync_(sync), handle_(handle) {}
    void await() override { new Call(this); }

   private:
    class Call final : public Tag {
     public:
      explicit Call(Method* m) : method_(m), writer_(&context_) {
        std::invoke(m->request_, m->service_, &context_, &request_, &writer_, m->server_->replies_.get(),
                    m->server_->cq_.get(), this);
      }
      void proceed(bool ok) override {
        // Not ok: the server is shutting down and this call never came, or its reply is done.
        if (answered_ || !ok) {
          delete this;
          return;
        }
        method_->await();
        grpc::Status status;
        try {
          status = std::invoke(method_->handle_, method_->sync_, &context_, &request_, &response_);
        } catch (const std::exception& e) {
          status = grpc::Status(grpc::StatusCode::UNKNOWN, e.what());
        }
        answered_ = true;
        writer_.Finish(response_, status, this);
      }

     private:
      Method* method_;
      grpc::ServerContext context_;
      Request request_;
      Response response_;
      grpc::ServerAsyncResponseWriter<Response> writer_;
      bool answered_ = false;
    };

    UnaryServer* server_;
    AsyncBase* service_;
    RequestFn request_;
    Sync* sync_;
    HandleFn handle_;
  };

  // A thread waiting to be needed; `woken` when it is handed the queue (under the server's mu_).
  struct Sleeper {
    std::condition_variable_any cv;
    bool woken = false;
  };

  void work(bool woken);  // `woken`: started to take the queue
  void reap();            // ends the calls whose replies went out

  std::unique_ptr<grpc::ServerCompletionQueue> cq_;  // calls that arrive
  // Replies that went out. Nobody waits on it, so a reply finished while another thread polls
  // does not wake that thread (a wake-up per call that waited); threads empty it after a call.
  std::unique_ptr<grpc::CompletionQueue> replies_;
  std::vector<std::unique_ptr<MethodBase>> methods_;
  qvsync::Mutex mu_;
  int polling_ ABSL_GUARDED_BY(mu_) = 0;                 // threads waiting on the queue
  int waking_ ABSL_GUARDED_BY(mu_) = 0;                  // threads woken or started to take the queue, not there yet
  std::vector<Sleeper*> sleepers_ ABSL_GUARDED_BY(mu_);  // the others, the last to sleep last
  std::vector<std::thread> threads_ ABSL_GUARDED_BY(mu_);
  bool stopping_ ABSL_GUARDED_BY(mu_) = false;
};

}  // namespace plugin
