#include "emulator/server.h"

#include "emulator/families.h"
#include "emulator/json_text.h"
#include "emulator/worker_pool.h"

#include <httplib.h>

namespace emulator {
namespace {

// Set while a handler sends a reply that must reach the client exactly as given.
thread_local bool verbatimReply = false;

std::string statusCode(int status) {
  switch (status) {
    case 400:
      return "invalid_request";
    case 401:
      return "unauthorized";
    case 403:
      return "forbidden";
    case 404:
      return "not_found";
    case 405:
      return "method_not_allowed";
    case 409:
      return "conflict";
    case 413:
      return "payload_too_large";
    case 414:
      return "uri_too_long";
    case 415:
      return "unsupported_media_type";
    case 429:
      return "rate_limited";
    default:
      return status >= 500 ? "internal_error" : "invalid_request";
  }
}

}  // namespace

void sendJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump() + "\n", "application/json; charset=utf-8");
}

void sendError(httplib::Response& res, int status, const std::string& code, const std::string& message) {
  // Messages quote what the client sent (a decoded path segment may be any bytes).
  sendJson(res, status, errorBody(code, validUtf8(message)));
}

namespace {

void sendReply(httplib::Response& res, const Reply& reply) {
  if (reply.noContent) {
    res.status = reply.status;
    return;
  }
  sendJson(res, reply.status, reply.body);
}

// Compares without stopping at the first difference, so timing does not reveal a prefix.
bool sameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

bool isLoopback(const std::string& addr) {
  return addr.rfind("127.", 0) == 0 || addr == "::1" || addr.rfind("::ffff:127.", 0) == 0;
}

// Finds the socket of this request's connection and shuts it down, so the client sees the
// connection close without a reply.
void dropConnection(const httplib::Request& req) {
  for (int fd = 3; fd < 65536; ++fd) {
    sockaddr_storage local{}, peer{};
    socklen_t ll = sizeof local, pl = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0) continue;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0) continue;
    auto port = [](const sockaddr_storage& s) {
      if (s.ss_family == AF_INET) return static_cast<int>(ntohs(reinterpret_cast<const sockaddr_in&>(s).sin_port));
      if (s.ss_family == AF_INET6) return static_cast<int>(ntohs(reinterpret_cast<const sockaddr_in6&>(s).sin6_port));
      return -1;
    };
    if (port(local) == req.local_port && port(peer) == req.remote_port) {
      ::shutdown(fd, SHUT_RDWR);
      return;
    }
  }
}

}  // namespace

Emulator::Emulator(Options options) : options_(std::move(options)), limit_(options_.rateLimit) {
  addProjectRoutes(router_);
  addEnvironmentRoutes(router_);
  addFlagRoutes(router_);
  addSegmentRoutes(router_);
  addWebhookRoutes(router_);
  addRoleRoutes(router_);
  addMemberRoutes(router_);
  addDestinationRoutes(router_);
  router_.add("GET", "/", [](Call&) {
    return ok(Json{{"_links", {{"self", {{"href", "/api/v2/"}, {"type", "application/json"}}}}}});
  });
}

Emulator::~Emulator() { stop(); }

int Emulator::start() {
  server_ = std::make_unique<httplib::Server>();
  auto& svr = *server_;
  const size_t threads = options_.threads;
  svr.new_task_queue = [this, threads] { return new WorkerPool(threads, connections_); };
  svr.set_payload_max_length(options_.maxBodyBytes);
  // A reply goes out as a header write and a body write; without this, the body waits for the
  // client's delayed ACK (about 40 ms) on every request over a reused connection. Accepted
  // sockets inherit the option from the listening one.
  svr.set_tcp_nodelay(true);
  // A pooled client keeps one connection for many requests, as the hosted service allows.
  svr.set_keep_alive_max_count(100000);
  auto plain = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res, req.body); };
  // Methods with a body read it here, so the limit holds for chunked bodies too (the library
  // checks it only against Content-Length). The rest of an oversized body is read and dropped,
  // up to a bound, so the connection stays in step for the next request instead of reading
  // body bytes as one.
  const size_t limit = options_.maxBodyBytes;
  const size_t drainLimit = 16 * limit;
  auto reading = [this, limit, drainLimit](const httplib::Request& req, httplib::Response& res,
                                           const httplib::ContentReader& reader) {
    std::string body;
    size_t received = 0;
    const bool complete = reader([&](const char* data, size_t length) {
      received += length;
      if (received > limit) return received <= drainLimit;
      body.append(data, length);
      return true;
    });
    if (received > limit || res.status == 413)
      return sendError(res, 413, "payload_too_large", "the request body is too large");
    if (!complete) return sendError(res, 400, "invalid_request", "the request body could not be read");
    handle(req, res, body);
  };
  svr.Get(".*", plain);
  svr.Options(".*", plain);
  svr.Post(".*", reading);
  svr.Put(".*", reading);
  svr.Patch(".*", reading);
  svr.Delete(".*", reading);
  svr.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    if (!verbatimReply && res.body.empty())
      sendError(res, res.status, statusCode(res.status),
                res.status == 413 ? "the request body is too large" : "the request could not be served");
    verbatimReply = false;
    return httplib::Server::HandlerResponse::Handled;
  }));
  svr.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    sendError(res, 500, "internal_error", "internal error");
  });
  // The library listens with a backlog of 5, built into it: eight hosts' plug-ins opening ten
  // connections each at once overflowed that queue, and a client resends a dropped SYN only after
  // a second. listen() again on the bound socket raises the queue to the system's cap.
  socket_t listening = INVALID_SOCKET;
  svr.set_socket_options([&listening](socket_t sock) {
    httplib::default_socket_options(sock);
    listening = sock;
  });
  int port = options_.port == 0 ? svr.bind_to_any_port(options_.host)
                                : (svr.bind_to_port(options_.host, options_.port) ? options_.port : -1);
  svr.set_socket_options(httplib::default_socket_options);
  if (port < 0 || ::listen(listening, SOMAXCONN) != 0) return -1;
  listenEnded_ = false;
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    listenEnded_ = true;
  });
  // A stop before the listening loop has begun finds nothing to stop, and the loop would then
  // run for ever (a signal right after the start line did that): return once it runs.
  while (!server_->is_running() && !listenEnded_) std::this_thread::yield();
  return port;
}

void Emulator::stop() {
  if (server_) server_->stop();
  wait();
}

void Emulator::wait() {
  if (thread_.joinable()) thread_.join();
}

bool Emulator::authorized(const httplib::Request& req) const {
  if (!req.has_header("Authorization")) return false;
  const std::string value = req.get_header_value("Authorization");
  if (!options_.token.empty() && sameText(value, options_.token)) return true;
  if (!options_.oauthToken.empty() && sameText(value, "Bearer " + options_.oauthToken)) return true;
  return false;
}

void Emulator::handle(const httplib::Request& req, httplib::Response& res, const std::string& body) {
  verbatimReply = false;
  const std::string& target = req.target;
  const auto q = target.find('?');
  const std::string path = target.substr(0, q);
  const std::string query = q == std::string::npos ? "" : target.substr(q + 1);
  if (path == "/__emulator" || path.rfind("/__emulator/", 0) == 0) {
    if (!isLoopback(req.remote_addr)) return sendError(res, 403, "forbidden", "test controls answer only on loopback");
    return handleControl(req, res, path, body);
  }
  Json entry = describeRequest(req, path, query, body);
  if (auto fault = faults_.take(req.method, path)) {
    entry["fault"] = fault->id;
    if (fault->delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
    if (fault->close) {
      entry["status"] = 0;
      log_.add(std::move(entry));
      dropConnection(req);
      res.status = 500;
      verbatimReply = true;
      return;
    }
    if (fault->status != 0) {
      res.status = fault->status;
      for (const auto& [name, value] : fault->headers.items()) res.set_header(name, value.get<std::string>());
      if (!fault->body.empty() || !fault->contentType.empty())
        res.set_content(fault->body, fault->contentType.empty() ? "text/plain" : fault->contentType);
      verbatimReply = true;
      entry["status"] = res.status;
      log_.add(std::move(entry));
      return;
    }
  }
  handleApi(req, res, path, query, body);
  entry["status"] = res.status;
  log_.add(std::move(entry));
}

void Emulator::handleApi(const httplib::Request& req, httplib::Response& res, const std::string& path,
                         const std::string& query, const std::string& body) {
  if (!authorized(req)) return sendError(res, 401, "unauthorized", "missing or invalid access token");
  if (options_.rateLimit > 0) {
    // One budget per token: every workspace of the account draws on it.
    const LimitVerdict v = limit_.take(req.get_header_value("Authorization"));
    res.set_header("X-Ratelimit-Remaining", std::to_string(v.remaining));
    res.set_header("X-Ratelimit-Reset", std::to_string(v.resetMs));
    if (!v.allowed) {
      res.set_header("Retry-After", std::to_string(v.retryAfter));
      return sendError(
          res, 429, "rate_limited",
          "the account's limit of " + std::to_string(options_.rateLimit) + " requests per second is used up");
    }
  }
  if (!req.has_header("QV-API-Version"))
    return sendError(res, 400, "invalid_request", "the QV-API-Version header is required");
  const std::string prefix = "/api/v2";
  if (path.rfind(prefix, 0) != 0 || (path.size() > prefix.size() && path[prefix.size()] != '/'))
    return sendError(res, 404, "not_found", "unknown resource path");

  Call call;
  call.method = req.method;
  call.path = path.size() == prefix.size() ? "/" : path.substr(prefix.size());
  call.query = parseQuery(query);
  call.contentType = req.get_header_value("Content-Type");
  call.rawBody = &body;
  call.store = &store_;
  call.pageSize = options_.pageSize;

  // Handlers change the store only once nothing can fail any more (a patch is applied to a
  // copy of the one object), so a failed request leaves the state as it was without a copy of
  // the whole state per write; only the identifiers drawn on the way are given back.
  auto lock = store_.lock();
  const Json sequence = store_.data()["sequence"];
  try {
    sendReply(res, router_.dispatch(call));
  } catch (const ApiError& e) {
    store_.data()["sequence"] = sequence;
    sendError(res, e.status, e.code, e.what());
  } catch (const std::exception&) {
    store_.data()["sequence"] = sequence;
    sendError(res, 500, "internal_error", "internal error");
  }
}

}  // namespace emulator
