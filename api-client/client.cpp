#include "api-client/client.h"

#include <openssl/evp.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <initializer_list>
#include <sstream>

#include "api-client/gofmt.h"
#include "api-client/multipart.h"
#include "api-client/sniff.h"

namespace qvapi {
namespace {

// exchange uses this one list both for the type it sends and for the types it accepts.
const std::vector<std::string> kJsonOnly = {"application/json"};

// A substring match, so application/json is found in "Application/JSON; charset=utf-8". The casts
// are needed because tolower is undefined for negative char values.
bool containsNoCase(std::string_view hay, std::string_view needle) {
  auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
  return it != hay.end();
}
bool isJsonType(std::string_view ct) {
  return containsNoCase(ct, "application/json") || containsNoCase(ct, "text/json");
}
bool isXmlType(std::string_view ct) { return containsNoCase(ct, "application/xml") || containsNoCase(ct, "text/xml"); }

// In the default C locale isalnum accepts only ASCII letters and digits, so the bytes of a
// multibyte UTF-8 character all get escaped.
bool unreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~'; }

// Writes the high four bits first, so '/' (0x2F) becomes %2F. The unsigned parameter keeps both
// indexes within 0 to 15 for bytes from 0x80 up.
void appendPercent(std::string& out, unsigned char c) {
  static const char* hex = "0123456789ABCDEF";
  out += '%';
  out += hex[c >> 4];
  out += hex[c & 0xF];
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reverses form encoding: a%2Bb+c becomes "a+b c". On false, out holds only what was decoded
// before the bad escape, so the caller must discard it.
bool formUnescape(std::string_view s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+')
      out += ' ';
    else if (s[i] == '%') {
      // An escape needs two characters after the percent sign: in "%4", i + 2 is 2 and equals the
      // size, so the text is rejected before anything is read past its end.
      if (i + 2 >= s.size()) return false;
      int h = hexValue(s[i + 1]), l = hexValue(s[i + 2]);
      if (h < 0 || l < 0) return false;
      out += static_cast<char>(h * 16 + l);
      i += 2;
    } else
      out += s[i];
  }
  return true;
}

// The parts of a URL text that the query step replaces: everything before '?', the query and
// the fragment.
struct UrlParts {
  // query is held without its '?', but fragment keeps its '#', so the fragment can be appended as
  // it is, even when empty.
  std::string head, query, fragment;
};

error parseURL(const std::string& url, UrlParts& parts) {
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7F)
      return error::New("parse " + goQuote(url) + ": net/url: invalid control character in URL",
                        ErrorKind::InvalidInput);
  std::string rest = url;
  if (size_t hash = rest.find('#'); hash != std::string::npos) {
    parts.fragment = rest.substr(hash);
    rest.resize(hash);
  }
  if (size_t q = rest.find('?'); q != std::string::npos) {
    parts.query = rest.substr(q + 1);
    rest.resize(q);
  }
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') continue;
    if (i + 2 >= rest.size() || hexValue(rest[i + 1]) < 0 || hexValue(rest[i + 2]) < 0)
      return error::New("parse " + goQuote(url) + ": invalid URL escape " + goQuote(rest.substr(i, 3)),
                        ErrorKind::InvalidInput);
  }
  parts.head = rest;
  return {};
}

// Adds to what the map already holds. From a=1&&b&c=%zz it takes a with "1" and b with an empty
// value; the empty pair and the badly escaped c are skipped without an error.
void parseQueryInto(std::string_view q, Values& into) {
  while (!q.empty()) {
    size_t amp = q.find('&');
    std::string_view pair = q.substr(0, amp);
    q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    std::string k, v;
    if (!formUnescape(pair.substr(0, eq), k)) continue;
    if (eq != std::string_view::npos && !formUnescape(pair.substr(eq + 1), v)) continue;
    into[k].push_back(v);
  }
}

// The map is ordered, so the text does not depend on the order in which keys were added, while
// values under one key keep theirs: b=2, b=3, a=1 gives a=1&b=2&b=3.
std::string encodeQuery(const Values& v) {
  std::string out;
  for (const auto& [k, vals] : v)
    for (const auto& x : vals) {
      if (!out.empty()) out += '&';
      out += queryEscape(k) + "=" + queryEscape(x);
    }
  return out;
}

std::string base64(std::string_view s) {
  // Four characters for each started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock writes. Five bytes make 2 groups, so 9 are allocated, n is 8, and the resize
  // drops the NUL.
  std::string out(4 * ((s.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Credentials from the context, in their fixed order (token, basic, then the added bearer).
error applyContextAuth(const Context& ctx, Headers& h) {
  // A stored but null token source is skipped. One that fails ends prepareRequest with its error,
  // so nothing is sent.
  if (const auto* src = ctx.ValueAs<std::shared_ptr<TokenSource>>(ContextOAuth2); src && *src) {
    OAuth2Token tok;
    if (error e = (*src)->Token(tok)) return e;
    h.Set("Authorization", (tok.TokenType.empty() ? "Bearer" : tok.TokenType) + " " + tok.AccessToken);
  }
  if (const auto* basic = ctx.ValueAs<BasicAuth>(ContextBasicAuth))
    h.Set("Authorization", "Basic " + base64(basic->UserName + ":" + basic->Password));
  if (const auto* bearer = ctx.ValueAs<std::string>(ContextAccessToken)) h.Add("Authorization", "Bearer " + *bearer);
  return {};
}

std::string fillPath(const std::string& base, const char* tmpl, const PathParams& params) {
  std::string path = base + tmpl;
  for (const auto& [name, value] : params) {
    std::string placeholder = std::string("{") + name + "}";
    std::string escaped = pathEscape(value);
    // The search resumes behind the inserted text, so a replacement is not scanned again. Values
    // cannot bring in a placeholder of their own, since pathEscape turns braces into %7B and %7D.
    for (size_t at = path.find(placeholder); at != std::string::npos; at = path.find(placeholder, at + escaped.size()))
      path.replace(at, placeholder.size(), escaped);
  }
  return path;
}

}  // namespace

// ---- bodies ----

RequestBody RequestBody::Stream(std::shared_ptr<std::istream> in) {
  RequestBody b;
  b.kind_ = Kind::Stream;
  b.stream_ = std::move(in);
  return b;
}

std::pair<std::string, error> RequestBody::encode(std::string_view contentType) const {
  std::string out;
  if (kind_ == Kind::Stream) {
    if (stream_) {
      std::ostringstream s;
      s << stream_->rdbuf();
      if (stream_->bad()) return {"", error::New("read error on the request body stream")};
      out = s.str();
    }
  } else if (kind_ == Kind::Bytes || kind_ == Kind::Text) {
    out = data_;
  } else if (isJsonType(contentType) && json_) {
    if (error e = json_(out)) return {"", e};
  } else if (isXmlType(contentType) && xml_) {
    if (error e = xml_(out)) return {"", e};
  }
  if (out.empty())
    return {"", error::New("Invalid body type " + std::string(contentType) + "\n", ErrorKind::InvalidInput)};
  return {out, {}};
}

std::pair<std::string, error> setBody(const RequestBody& body, std::string_view contentType) {
  return body.encode(contentType);
}

std::string detectContentType(const RequestBody& body) {
  switch (body.kind()) {
    case RequestBody::Kind::Record:
    case RequestBody::Kind::Map:
    case RequestBody::Kind::List:
      return "application/json; charset=utf-8";
    case RequestBody::Kind::Bytes: {
      // Bytes ignore the content type, so an empty one will do. encode fails when there are no
      // bytes, and an empty string is sniffed instead.
      auto [bytes, err] = body.encode("");
      return sniffContentType(err ? std::string() : bytes);
    }
    default:
      return "text/plain; charset=utf-8";
  }
}

// ---- parameters ----

std::string_view collectionDelimiter(std::string_view f) {
  if (f == "csv") return ",";
  if (f == "ssv") return " ";
  if (f == "tsv") return "\t";
  if (f == "pipes") return "|";
  // Without a known format the elements run together: 1 and 2 give "1,2" as csv but "12" here.
  return "";
}
std::string parameterToString(const std::string& v, std::string_view) { return v; }
// Without this overload a string literal would convert to bool and come out as "true". The pointer
// must not be null.
std::string parameterToString(const char* v, std::string_view) { return v; }
std::string parameterToString(bool v, std::string_view) { return v ? "true" : "false"; }
std::string parameterToString(int32_t v, std::string_view) { return std::to_string(v); }
std::string parameterToString(int64_t v, std::string_view) { return std::to_string(v); }
std::string parameterToString(float v, std::string_view) { return formatFloatV(v, 32); }
std::string parameterToString(double v, std::string_view) { return formatFloatV(v, 64); }

bool contains(const std::vector<std::string>& haystack, std::string_view needle) {
  return std::any_of(haystack.begin(), haystack.end(), [&](const std::string& s) { return equalFoldAscii(s, needle); });
}

std::string selectHeaderAccept(const std::vector<std::string>& accepts) {
  if (accepts.empty()) return "";
  // JSON wins over the other types on offer; only a list without it is sent whole, joined by
  // commas.
  if (contains(accepts, "application/json")) return "application/json";
  std::string out;
  for (size_t i = 0; i < accepts.size(); ++i) out += (i ? "," : "") + accepts[i];
  return out;
}

// Escapes '/' as well, so a value stays within one segment: "a/b c" becomes a%2Fb%20c.
std::string pathEscape(std::string_view segment) {
  if (segment == "." || segment == "..") return segment == "." ? "%2E" : "%2E%2E";  // never a dot segment
  std::string out;
  for (unsigned char c : segment) {
    if (unreserved(c) || c == '$' || c == '&' || c == '+' || c == ':' || c == '=' || c == '@')
      out += static_cast<char>(c);
    else
      appendPercent(out, c);
  }
  return out;
}

// A space becomes '+', so a real plus sign must be written %2B to survive formUnescape.
std::string queryEscape(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (unreserved(c))
      out += static_cast<char>(c);
    else if (c == ' ')
      out += '+';
    else
      appendPercent(out, c);
  }
  return out;
}

// ---- the client ----

APIClient::APIClient(std::shared_ptr<Configuration> config) : cfg(std::move(config)) {
  // The service handles all receive a plain pointer to this object through their service base, so
  // a handle must not be used after the client is gone.
  common.client = this;
  for (service* s :
       std::initializer_list<service*>{&AuditLogApi, &CustomRolesApi, &CustomerMetricsApi, &DataExportDestinationsApi,
                                       &EnvironmentsApi, &FeatureFlagsApi, &ProjectsApi, &RootApi, &TeamMembersApi,
                                       &UserSegmentsApi, &UserSettingsApi, &UsersApi, &WebhooksApi})
    *s = common;
}

std::shared_ptr<APIClient> NewAPIClient(std::shared_ptr<Configuration> cfg) {
  if (!cfg) cfg = NewConfiguration();
  // The default HTTP client is stored in the configuration itself, so a caller that shares the
  // object sees it too.
  if (!cfg->HTTPClient) cfg->HTTPClient = std::make_shared<HTTPClient>();
  return std::make_shared<APIClient>(std::move(cfg));
}

std::pair<Request, error> APIClient::prepareRequest(ContextArg ctxArg, const std::string& path,
                                                    const std::string& method, const RequestBody* body,
                                                    std::map<std::string, std::string>& headerParams,
                                                    const Values& queryParams, const Values& formParams,
                                                    const std::string& fileName, const std::string& fileBytes) const {
  Request req;
  std::optional<std::string> payload;
  if (body) {
    std::string& ct = headerParams["Content-Type"];
    if (ct.empty()) ct = detectContentType(*body);
    auto [bytes, err] = setBody(*body, ct);
    if (err) return {req, err};
    payload = std::move(bytes);
  }
  if (!formParams.empty() || (!fileBytes.empty() && !fileName.empty())) {
    if (payload)
      return {req, error::New("Cannot specify postBody and multipart form at the same time.", ErrorKind::InvalidInput)};
    MultipartWriter w;
    for (const auto& [key, values] : formParams)
      for (const auto& v : values) {
        if (!key.empty() && key[0] == '@') {
          if (error e = addFile(w, key.substr(1), v)) return {req, e};
        } else {
          w.WriteField(key, v);
        }
      }
    if (!fileBytes.empty() && !fileName.empty()) {
      size_t slash = fileName.find_last_of('/');
      w.WriteFile("file", slash == std::string::npos ? fileName : fileName.substr(slash + 1), fileBytes);
    }
    headerParams["Content-Type"] = w.FormDataContentType();
    payload = w.Close();
  }
  UrlParts url;
  if (error e = parseURL(path, url)) return {req, e};
  Values query;
  parseQueryInto(url.query, query);
  for (const auto& [k, vals] : queryParams)
    for (const auto& v : vals) query[k].push_back(v);
  std::string encoded = encodeQuery(query);
  req.URL = url.head + (encoded.empty() ? "" : "?" + encoded) + url.fragment;
  req.Method = method;
  for (char c : method)
    if (!std::isalpha(static_cast<unsigned char>(c)))
      return {req, error::New("net/http: invalid method " + goQuote(method), ErrorKind::InvalidInput)};
  req.Body = std::move(payload);
  for (const auto& [k, v] : headerParams) req.Header.Set(k, v);
  if (!cfg->Host.empty()) req.Host = cfg->Host;
  req.Header.Add("User-Agent", cfg->UserAgent);
  if (const Context* ctx = ctxArg.get()) {
    req.Ctx = *ctx;
    if (error e = applyContextAuth(*ctx, req.Header)) return {req, e};
  }
  for (const auto& [k, v] : cfg->DefaultHeader) req.Header.Add(k, v);
  return {req, {}};
}

std::pair<std::shared_ptr<Response>, error> APIClient::callAPI(const Request& req) const {
  // The local shared pointer keeps the HTTP client alive until Do returns.
  std::shared_ptr<HTTPClient> http = cfg->HTTPClient;
  if (!http) return {nullptr, error::New("no HTTP client configured")};
  return http->Do(req);
}

// ---- the call template ----

Exchange exchange(APIClient& c, const Endpoint& ep, ContextArg ctx, const PathParams& pathParams,
                  const RequestBody* body, const Values& query) {
  std::string method = ep.method;
  std::transform(method.begin(), method.end(), method.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
  // An empty segment would name another resource: ".../environments/" is the collection.
  for (const auto& [name, value] : pathParams)
    if (value.empty())
      return {nullptr, error::New(method + " " + ep.path + " not sent: its path parameter " + name +
                                      " is empty, which would leave an empty path segment",
                                  ErrorKind::InvalidInput)};
  std::string path = fillPath(c.cfg->BasePath, ep.path, pathParams);
  std::map<std::string, std::string> headers;
  std::string contentType = contains(kJsonOnly, "application/json") ? "application/json" : kJsonOnly.front();
  if (!contentType.empty()) headers["Content-Type"] = contentType;
  if (std::string accept = selectHeaderAccept(kJsonOnly); !accept.empty()) headers["Accept"] = accept;
  if (const Context* cx = ctx.get()) {
    if (const auto* key = cx->ValueAs<APIKey>(ContextAPIKey))
      headers["Authorization"] = key->Prefix.empty() ? key->Key : key->Prefix + " " + key->Key;
  }
  auto [req, err] = c.prepareRequest(ctx, path, method, body, headers, query, {}, "", "");
  if (err) return {nullptr, err};
  auto [resp, sendErr] = c.callAPI(req);
  if (resp) resp->Credentials = sentCredentials(req);
  // The transport's errors carry no kind: a reply's status tells it (a 404 whose body broke off
  // still means gone), and without one nothing usable came back.
  if (sendErr && sendErr.kind() == ErrorKind::Other)
    sendErr = sendErr.withKind(resp && resp->StatusCode >= 300 ? kindOfStatus(resp->StatusCode) : ErrorKind::Transport);
  return {resp, sendErr};
}

error statusError(const Endpoint& ep, const Response& resp) {
  const ErrorKind kind = kindOfStatus(resp.StatusCode);
  for (const auto& m : ep.errorModels) {
    if (m.status != resp.StatusCode) continue;
    std::any model;
    if (error e = m.decode(resp.Body, resp.Header.Get("Content-Type"), model))
      return error(std::make_shared<GenericSwaggerError>(resp.Body, e.Error(), std::any(), resp.Credentials), kind);
    return error(std::make_shared<GenericSwaggerError>(resp.Body, resp.Status, std::move(model), resp.Credentials),
                 kind);
  }
  return error(std::make_shared<GenericSwaggerError>(resp.Body, resp.Status, std::any(), resp.Credentials), kind);
}

bool contentTypeNames(std::string_view contentType, std::string_view mediaType) {
  return containsNoCase(contentType, mediaType);
}

// callEndpoint asks this before decoding, so such a reply gives a default value and no error
// instead of failing on an empty body.
bool noContent(const Response& resp) { return resp.StatusCode == 204 || resp.StatusCode == 205; }

namespace {

bool credentialMember(std::string_view name) { return name == "secret" || name == "config"; }

// Every string value at or below v.
void stringsIn(const Any& v, std::vector<std::string>& out) {
  if (v.is_string()) out.push_back(v.get<std::string>());
  if (v.is_structured())
    for (const auto& e : v) stringsIn(e, out);
}

void credentialsIn(const Any& v, std::vector<std::string>& out) {
  if (v.is_array()) {
    for (const auto& e : v) credentialsIn(e, out);
    return;
  }
  if (!v.is_object()) return;
  // A patch operation: {"op", "path": "/secret" or "/config/...", "value"}.
  if (auto path = v.find("path"); path != v.end() && path->is_string() && v.contains("value")) {
    const std::string_view p = path->get_ref<const std::string&>();
    const size_t end = p.find('/', 1);
    if (p.size() > 1 && p[0] == '/' && credentialMember(p.substr(1, end == p.npos ? p.npos : end - 1)))
      stringsIn(v.at("value"), out);
  }
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (credentialMember(it.key()))
      stringsIn(it.value(), out);
    else
      credentialsIn(it.value(), out);
  }
}

}  // namespace

std::vector<std::string> sentCredentials(const Request& req) {
  std::vector<std::string> out;
  for (const std::string& auth : req.Header.Values("Authorization")) {
    out.push_back(auth);
    if (size_t sp = auth.find(' '); sp != std::string::npos) out.push_back(auth.substr(sp + 1));
  }
  // The body is ours, written within the depth bound; anything else is no JSON we sent.
  if (req.Body && !jsonNestedDeeper(*req.Body, kMaxJsonDepth)) {
    Any body = Any::parse(*req.Body, nullptr, false);
    if (!body.is_discarded()) credentialsIn(body, out);
  }
  return out;
}

std::string blankCredentials(std::string text, const std::vector<std::string>& credentials) {
  // Shorter values would blank ordinary words; no real credential is that short.
  constexpr size_t kShortest = 4;
  auto blank = [&](const std::string& what) {
    if (what.size() < kShortest) return;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 4))
      text.replace(at, what.size(), "****");
  };
  for (const std::string& c : credentials) {
    blank(c);
    std::string quoted;  // as a JSON string carries it, without the quotes
    appendJsonString(quoted, c);
    blank(quoted.substr(1, quoted.size() - 2));
    std::string dumped = Any(c).dump(-1, ' ', false, Any::error_handler_t::replace);
    blank(dumped.substr(1, dumped.size() - 2));
  }
  return text;
}

namespace {

// String values of a JSON text replaced by "****"; member names and structure kept, and the
// values of the outermost object's members named in `readable`.
std::string maskJsonStrings(std::string_view s, std::initializer_list<std::string_view> readable = {}) {
  // One pass over the bytes with a stack of open brackets, without checking that the JSON is
  // valid. Numbers, true, false and null are copied unmasked.
  std::string out;
  std::vector<char> open;  // '{' or '['
  bool expectKey = false;
  std::string_view lastTopKey;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      // An escape is skipped as two bytes, so an escaped quote does not end the string. The index
      // can pass the end of an unterminated string, which is why the length is clamped.
      size_t end = i + 1;
      while (end < s.size() && s[end] != '"') end += s[end] == '\\' ? 2 : 1;
      const std::string_view quoted = s.substr(i, std::min(end + 1, s.size()) - i);
      // A string is a member name only directly inside an object and after '{' or ','. A comma in
      // an array sets expectKey too, but the bracket on top of the stack rules it out.
      bool key = !open.empty() && open.back() == '{' && expectKey;
      if (key && open.size() == 1) lastTopKey = quoted.size() >= 2 ? quoted.substr(1, quoted.size() - 2) : "";
      // Readable names count only in the outermost object: {"code":"x","a":{"code":"y"}} keeps x
      // but masks y. If the outermost value is an array, no string value is kept.
      bool keep = key || (open.size() == 1 && open.back() == '{' &&
                          std::find(readable.begin(), readable.end(), lastTopKey) != readable.end());
      out += keep ? std::string(quoted) : std::string("\"****\"");
      i = end;
      continue;
    }
    if (c == '{' || c == '[') open.push_back(c);
    if ((c == '}' || c == ']') && !open.empty()) open.pop_back();
    if (c == '{' || c == ',') expectKey = true;
    if (c == ':' || c == '[') expectKey = false;
    // The name ends with its member, so a later value cannot stay readable because of it.
    if (c == ',' && open.size() == 1) lastTopKey = {};
    out += c;
  }
  return out;
}

// The first `max` bytes of a text, not cut inside a UTF-8 character, and whether it was cut.
std::pair<std::string, bool> cutAt(std::string text, size_t max) {
  if (text.size() <= max) return {std::move(text), false};
  // Steps back while the first dropped byte is a UTF-8 continuation byte. With max 100 and a
  // two-byte character at 99 and 100, n falls to 99 and the whole character is dropped.
  size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  text.resize(n);
  return {std::move(text), true};
}

std::string bodyExcerpt(std::string_view body, std::string_view contentType,
                        const std::vector<std::string>& credentials) {
  constexpr size_t kMax = 100;
  size_t b = body.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return "(empty body)";
  const std::string blanked =
      blankCredentials(std::string(body.substr(b, body.find_last_not_of(" \t\r\n") - b + 1)), credentials);
  body = blanked;
  std::string text = contentTypeNames(contentType, "json") || body[0] == '{' || body[0] == '[' ? maskJsonStrings(body)
                                                                                               : std::string(body);
  auto [excerpt, cut] = cutAt(std::move(text), kMax);
  return goQuote(excerpt) + (cut ? "..." : "");
}

}  // namespace

error undecodableReply(const Response& resp, const error& why) {
  return error::New(resp.Status + " reply does not decode (" + why.Error() +
                    "): " + bodyExcerpt(resp.Body, resp.Header.Get("Content-Type"), resp.Credentials));
}

namespace {

// The string value of one top-level member of an object, found by RapidJSON's iterative reader:
// a record holds variation values of any depth, and no recursion may follow them.
struct TopLevelMember : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TopLevelMember> {
  std::string_view name;
  int depth = 0;
  bool isRootObject = false, atName = false;
  std::optional<std::string> value;

  bool Default() {
    atName = false;
    return true;
  }
  bool String(const char* s, rapidjson::SizeType len, bool) {
    if (atName) value = std::string(s, len);
    atName = false;
    return true;
  }
  bool Key(const char* s, rapidjson::SizeType len, bool) {
    atName = depth == 1 && std::string_view(s, len) == name;
    return true;
  }
  bool StartObject() {
    if (depth++ == 0) isRootObject = true;
    atName = false;
    return true;
  }
  bool EndObject(rapidjson::SizeType) { return --depth, true; }
  bool StartArray() {
    ++depth;
    atName = false;
    return true;
  }
  bool EndArray(rapidjson::SizeType) { return --depth, true; }
};

std::optional<std::string> topLevelString(std::string_view json, std::string_view name) {
  TopLevelMember h;
  h.name = name;
  rapidjson::MemoryStream ms(json.data(), json.size());
  rapidjson::Reader reader;
  if (reader.Parse<rapidjson::kParseIterativeFlag>(ms, h).IsError() || !h.isRootObject) return std::nullopt;
  return h.value;
}

}  // namespace

error notTheObjectAskedFor(const Response& resp, std::string_view decoded, const char* names,
                           const std::string& asked) {
  const std::optional<std::string> named = topLevelString(decoded, names);
  if (named == asked) return {};
  std::string why = named ? Sprintf("it names %s %q, not %q", names, *named, asked)
                          : Sprintf("it names no %s; %q was asked for", names, asked);
  return error::New(resp.Status + " reply is not the object asked for (" + why +
                    "): " + bodyExcerpt(resp.Body, resp.Header.Get("Content-Type"), resp.Credentials));
}

std::string errorBodyExcerpt(std::string_view body, const std::vector<std::string>& credentials) {
  size_t b = body.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return "";
  const std::string blanked =
      blankCredentials(std::string(body.substr(b, body.find_last_not_of(" \t\r\n") - b + 1)), credentials);
  body = blanked;
  std::string text = body[0] == '{' || body[0] == '[' ? maskJsonStrings(body, {"code", "message"}) : std::string(body);
  // Control characters of a hostile reply must not reach a terminal; line breaks may.
  for (char& ch : text)
    if ((static_cast<unsigned char>(ch) < 0x20 && ch != '\n' && ch != '\t') || ch == 0x7f) ch = '?';
  auto [excerpt, cut] = cutAt(std::move(text), kMaxErrorBodyExcerpt);
  return cut ? excerpt + "..." : excerpt;
}

NoResult callEndpointNoResult(APIClient& c, const Endpoint& ep, ContextArg ctx, const PathParams& path,
                              const RequestBody* body, const Values& query) {
  Exchange x = exchange(c, ep, ctx, path, body, query);
  // The error is tested first because the response may be null with it. A reply of 300 or above
  // still hands back its response beside the error.
  if (x.err) return {x.resp, x.err};
  if (x.resp->StatusCode >= 300) return {x.resp, statusError(ep, *x.resp)};
  return {x.resp, {}};
}

}  // namespace qvapi
