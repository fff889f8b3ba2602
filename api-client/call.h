// The endpoint call template shared by every operation: an Endpoint names method, path template
// and error models; callEndpoint builds, sends, reads and decodes. Also request bodies, options
// records (QV_OPTIONS) and parameterToString.
#pragma once

#include <any>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api-client/context.h"
#include "api-client/error.h"
#include "api-client/http_client.h"
#include "api-client/json_text.h"
#include "api-client/record.h"

namespace qvapi {

class APIClient;

// What every service handle holds: the client that owns it.
// Thread safety: the services hold only their APIClient, so they are as safe as it is; an
// operation's request, result and Exchange belong to the thread that makes the call.
struct service {
  APIClient* client = nullptr;
};

// What an operation with a result returns: auto [value, resp, err] = ...;
template <class T>
struct Result {
  T value{};
  std::shared_ptr<Response> resp;  // absent when no reply arrived
  error err;
};
// What an operation without a result returns: auto [resp, err] = ...;
struct NoResult {
  std::shared_ptr<Response> resp;
  error err;
};

using Values = std::map<std::string, std::vector<std::string>>;       // keys in ascending byte order
using PathParams = std::vector<std::pair<const char*, std::string>>;  // placeholder name, value

// A request body: a value encoded by content type (JSON or XML), or raw text, bytes or a stream.
class RequestBody {
 public:
  enum class Kind { Record, List, Map, Text, Bytes, Stream, Other };
  static RequestBody Text(std::string s) { return raw(Kind::Text, std::move(s)); }
  static RequestBody Bytes(std::string b) { return raw(Kind::Bytes, std::move(b)); }
  static RequestBody Stream(std::shared_ptr<std::istream> in);
  template <class T>
  static RequestBody Of(T v);

  Kind kind() const { return kind_; }
  // The encoded bytes for this content type, or an error.
  std::pair<std::string, error> encode(std::string_view contentType) const;

 private:
  static RequestBody raw(Kind k, std::string data) {
    RequestBody b;
    b.kind_ = k;
    b.data_ = std::move(data);
    return b;
  }
  template <class T>
  static Kind kindOf(const T& v);

  Kind kind_ = Kind::Other;
  std::string data_;
  std::shared_ptr<std::istream> stream_;
  std::function<error(std::string&)> json_, xml_;
};

template <class T>
RequestBody::Kind RequestBody::kindOf(const T& v) {
  if constexpr (IsRecord<T>)
    return Kind::Record;
  else if constexpr (std::is_same_v<T, Any>)
    return v.is_object() ? Kind::Map : v.is_array() ? Kind::List : Kind::Other;
  else if constexpr (requires { typename T::mapped_type; })
    return Kind::Map;
  else if constexpr (requires {
                       v.size();
                       typename T::value_type;
                     })
    return Kind::List;
  else if constexpr (requires { v->size(); })
    return Kind::List;
  else
    return Kind::Other;
}

template <class T>
RequestBody RequestBody::Of(T v) {
  RequestBody b;
  b.kind_ = kindOf(v);
  auto p = std::make_shared<const T>(std::move(v));
  b.json_ = [p](std::string& out) { return encodeJson(*p, out); };
  b.xml_ = [p](std::string& out) { return encodeXml(*p, out); };
  return b;
}

std::pair<std::string, error> setBody(const RequestBody& body, std::string_view contentType);
std::string detectContentType(const RequestBody& body);

// ---- parameters ----

std::string parameterToString(const std::string& v, std::string_view collectionFormat = "");
std::string parameterToString(const char* v, std::string_view collectionFormat = "");
std::string parameterToString(bool v, std::string_view collectionFormat = "");
std::string parameterToString(int32_t v, std::string_view collectionFormat = "");
std::string parameterToString(int64_t v, std::string_view collectionFormat = "");
std::string parameterToString(float v, std::string_view collectionFormat = "");
std::string parameterToString(double v, std::string_view collectionFormat = "");
std::string_view collectionDelimiter(std::string_view collectionFormat);
template <class T>
std::string parameterToString(const std::vector<T>& v, std::string_view collectionFormat = "") {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) out += collectionDelimiter(collectionFormat);
    out += parameterToString(v[i], "");
  }
  return out;
}
std::string selectHeaderAccept(const std::vector<std::string>& accepts);
bool contains(const std::vector<std::string>& haystack, std::string_view needle);
std::string pathEscape(std::string_view segment);  // one RFC 3986 path segment
std::string queryEscape(std::string_view s);       // HTML form encoding

// Options records: #define QV_OPTS_GetFooOpts(F) F(std::string, Env, "env") ... QV_OPTIONS(GetFooOpts);
#define QV_OPT_MEMBER_(type, name, key) std::optional<type> name;
#define QV_OPT_ADD_(type, name, key) \
  if (name) q[key].push_back(::qvapi::parameterToString(*name, ""));
#define QV_OPTIONS(O)                                                                             \
  struct O {                                                                                      \
    QV_OPTS_##O(QV_OPT_MEMBER_) void addTo(::qvapi::Values& q) const { QV_OPTS_##O(QV_OPT_ADD_) } \
  }
template <class O>
Values queryOf(const O* opts) {
  Values q;
  if (opts) opts->addTo(q);
  return q;
}

// ---- the call template ----

// Media types compare without regard to letter case.
bool contentTypeNames(std::string_view contentType, std::string_view mediaType);

template <class T>
error decodeBody(T& v, std::string_view body, std::string_view contentType) {
  if (contentTypeNames(contentType, "application/xml")) return decodeXml(body, v);
  if (contentTypeNames(contentType, "application/json")) return decodeJson(body, v);
  return error::New("undefined response type");
}

struct ErrorModel {
  int status;
  error (*decode)(std::string_view body, std::string_view contentType, std::any& model);
};
template <class M>
error decodeErrorModel(std::string_view body, std::string_view contentType, std::any& model) {
  M m{};
  if (error e = decodeBody(m, body, contentType)) return e;
  model = std::move(m);
  return {};
}
template <class M>
ErrorModel errorModel(int status) {
  return {status, &decodeErrorModel<M>};
}

struct Endpoint {
  const char* method;
  const char* path;  // template after BasePath, placeholders in braces
  std::vector<ErrorModel> errorModels = {};
  // A single-object read: the reply's member ("key", "_id") that must equal the last path parameter.
  const char* names = nullptr;
};

struct Exchange {
  std::shared_ptr<Response> resp;
  error err;
};
// Steps up to reading the reply: build the request, send it, read the body.
Exchange exchange(APIClient& c, const Endpoint& ep, ContextArg ctx, const PathParams& path, const RequestBody* body,
                  const Values& query);
// The GenericSwaggerError of a reply with status 300 or above.
error statusError(const Endpoint& ep, const Response& resp);
// The error of a reply below 300 whose body does not decode: its status, why, and the start of
// the body (string values of a JSON body masked, as they may hold credentials).
error undecodableReply(const Response& resp, const error& why);
// The error of a reply below 300 whose record (`decoded`, as JSON) names another object than
// `asked` by its member `names`, or none (`{}`, `null`): nothing of it may be taken for the object.
error notTheObjectAskedFor(const Response& resp, std::string_view decoded, const char* names, const std::string& asked);
// How an error reply's body (status 300 or above) is shown: its first kMaxErrorBodyExcerpt bytes
// ("..." when cut), trimmed, control characters but line breaks replaced; in a JSON body every
// string value is masked but the service's own "code" and "message"; every credential the
// request sent is blanked first, whatever field echoes it.
inline constexpr size_t kMaxErrorBodyExcerpt = 300;
std::string errorBodyExcerpt(std::string_view body, const std::vector<std::string>& credentials = {});
// The credentials a request carries: the Authorization value (and the token after its scheme
// word), and the string values of its JSON body under a "secret" or "config" member or in a
// patch of those paths.
std::vector<std::string> sentCredentials(const Request& req);
// text with every credential (as sent, and as JSON writes it in a string) replaced by "****".
std::string blankCredentials(std::string text, const std::vector<std::string>& credentials);
// True for a reply below 300 that carries no content by definition (204, 205).
bool noContent(const Response& resp);

template <class T>
Result<T> callEndpoint(APIClient& c, const Endpoint& ep, ContextArg ctx, const PathParams& path,
                       const RequestBody* body = nullptr, const Values& query = {}) {
  Result<T> r;
  Exchange x = exchange(c, ep, ctx, path, body, query);
  r.resp = x.resp;
  if (x.err) {
    r.err = x.err;
    return r;
  }
  if (x.resp->StatusCode >= 300) {
    r.err = statusError(ep, *x.resp);
    return r;
  }
  // A reply below 300 must hold the result: an empty or partly decoded record taken for the
  // object would reach the state and drive later requests.
  if (noContent(*x.resp)) return r;
  if (error e = decodeBody(r.value, x.resp->Body, x.resp->Header.Get("Content-Type"))) {
    x.resp->DecodeError = e;
    r.value = T{};
    r.err = undecodableReply(*x.resp, e);
  } else if (ep.names && !path.empty()) {
    std::string decoded;  // the naming member as read, whatever the body's content type
    if (encodeJsonMember(r.value, ep.names, decoded)) decoded.clear();
    if (error wrong = notTheObjectAskedFor(*x.resp, decoded, ep.names, path.back().second)) {
      x.resp->DecodeError = wrong;
      r.value = T{};
      r.err = wrong;
    }
  }
  return r;
}

NoResult callEndpointNoResult(APIClient& c, const Endpoint& ep, ContextArg ctx, const PathParams& path,
                              const RequestBody* body = nullptr, const Values& query = {});

}  // namespace qvapi
