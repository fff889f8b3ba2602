// Types every part of the emulator shares: the JSON type, the error a handler raises and the
// reply it returns. Handlers throw ApiError; the dispatcher turns it into a JSON error reply.
#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace emulator {

// Objects keep their members in a std::map, so references into the store stay valid while
// other members are added.
using Json = nlohmann::json;

struct ApiError : std::runtime_error {
  ApiError(int status, std::string code, const std::string& message)
      : std::runtime_error(message), status(status), code(std::move(code)) {}
  int status;
  std::string code;
};

inline ApiError badRequest(const std::string& message) { return ApiError(400, "invalid_request", message); }
inline ApiError notFound(const std::string& message) { return ApiError(404, "not_found", message); }
inline ApiError conflict(const std::string& message) { return ApiError(409, "conflict", message); }

struct Reply {
  int status = 200;
  Json body;  // sent as JSON unless noContent
  bool noContent = false;
};

inline Reply ok(Json body) { return Reply{200, std::move(body), false}; }
inline Reply created(Json body) { return Reply{201, std::move(body), false}; }
inline Reply deleted() { return Reply{204, Json(), true}; }

// {"code": ..., "message": ...}, the body of every error reply.
inline Json errorBody(const std::string& code, const std::string& message) {
  return Json{{"code", code}, {"message", message}};
}

}  // namespace emulator
