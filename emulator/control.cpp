// The test controls under /__emulator/: the request log, injected faults, the whole state and
// the connection count. They answer only on loopback and need no token.
#include "emulator/server.h"

#include "emulator/json_text.h"

#include <httplib.h>

namespace emulator {
namespace {

Json parseBody(const httplib::Request& req, const std::string& body) {
  // The type is searched for within the header, so "application/json; charset=utf-8" passes, while
  // a missing header reads as empty and gives 415.
  if (req.get_header_value("Content-Type").find("application/json") == std::string::npos)
    throw ApiError(415, "unsupported_media_type", "control bodies must be sent as application/json");
  return parseJson(body, kMaxStateDepth, "the request body");
}

}  // namespace

// Path and method are tested together, so a known path with another method, such as PUT on
// /__emulator/faults, ends in the same 404 as an unknown path. An ApiError thrown anywhere in the
// chain becomes the reply.
void Emulator::handleControl(const httplib::Request& req, httplib::Response& res, const std::string& path,
                             const std::string& body) {
  const std::string& m = req.method;
  try {
    if (path == "/__emulator/requests" && m == "GET") return sendJson(res, 200, Json{{"requests", log_.all()}});
    if (path == "/__emulator/requests" && m == "DELETE") {
      log_.clear();
      res.status = 204;
      return;
    }
    if (path == "/__emulator/faults" && m == "POST") return sendJson(res, 201, faults_.add(parseBody(req, body)));
    if (path == "/__emulator/faults" && m == "GET") return sendJson(res, 200, Json{{"faults", faults_.list()}});
    if (path == "/__emulator/faults" && m == "DELETE") {
      faults_.clear();
      res.status = 204;
      return;
    }
    if (path == "/__emulator/state" && m == "GET") {
      // The lock is held until sendJson has returned, so no other holder can change the data while
      // the reply is made.
      auto lock = store_.lock();
      return sendJson(res, 200, store_.data());
    }
    if (path == "/__emulator/state" && m == "PUT") {
      // Parsed before the lock is taken, so a malformed body is refused with the store untouched.
      Json state = parseBody(req, body);
      auto lock = store_.lock();
      store_.load(state);
      return sendJson(res, 200, store_.data());
    }
    if (path == "/__emulator/connections" && m == "GET") return sendJson(res, 200, Json{{"accepted", connections()}});
    sendError(res, 404, "not_found", "unknown test control");
  } catch (const ApiError& e) {
    sendError(res, e.status, e.code, e.what());
  }
}

}  // namespace emulator
