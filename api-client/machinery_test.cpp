/*
 * Pins down the helpers beneath the API calls by their exact output: parameter and header texts,
 * escaping, body encoding, request assembly, Go-style formatting, float texts and log lines. The
 * request tests stop at prepareRequest, so they build requests without sending them. Most state is
 * local to a test; the exceptions are a temporary upload file and the process-wide log sink, and
 * both are put back before their test ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

#include "api-client/gofmt.h"
#include "api-client/json_text.h"
#include "api-client/logger.h"
#include "api-client/sniff.h"
#include "tests/support/recording_client.h"

namespace qvapi {
namespace {

TEST(Machinery, ParameterAndHeaderHelpers) {
  EXPECT_EQ(parameterToString(20.0f), "20");
  EXPECT_EQ(parameterToString(0.5f), "0.5");
  EXPECT_EQ(parameterToString(false), "false");
  EXPECT_EQ(parameterToString(int64_t{-7}), "-7");
  EXPECT_EQ(parameterToString(std::vector<std::string>{"a", "b"}, "csv"), "a,b");
  EXPECT_EQ(parameterToString(std::vector<std::string>{"a", "b"}, "pipes"), "a|b");
  EXPECT_EQ(parameterToString(std::vector<int32_t>{1, 2}, "ssv"), "1 2");
  // An empty collection format joins the items with no separator at all.
  EXPECT_EQ(parameterToString(std::vector<std::string>{"a", "b"}, ""), "ab");
  EXPECT_EQ(selectHeaderAccept({}), "");
  // A JSON type wins wherever it stands in the list and whatever its case, and comes out in lower
  // case. Without one, the whole list is joined with commas.
  EXPECT_EQ(selectHeaderAccept({"text/plain", "Application/JSON"}), "application/json");
  EXPECT_EQ(selectHeaderAccept({"text/plain", "application/xml"}), "text/plain,application/xml");
  EXPECT_TRUE(contains({"A", "b"}, "a"));
  EXPECT_FALSE(contains({"A", "b"}, "c"));
  // Escapes for one path segment: the slash, ?, #, %, semicolon and comma are encoded and a space
  // is %20, while $&+:=@ stay as they are.
  EXPECT_EQ(pathEscape("a b/c?d#e%f$&+:=@;,"), "a%20b%2Fc%3Fd%23e%25f$&+:=@%3B%2C");
  // Dots are otherwise legal in a path, but a segment of just two would read as a step to the
  // parent.
  EXPECT_EQ(pathEscape(".."), "%2E%2E");
  // In a query a space becomes + instead of %20, and & and = are encoded because they separate
  // pairs.
  EXPECT_EQ(queryEscape("a b&c=d/~"), "a+b%26c%3Dd%2F~");
}

TEST(Machinery, BodiesAndContentTypes) {
  // Records, lists and maps count as JSON even when empty, while raw bytes are judged by their
  // content. The PNG row gives its length, 12, as the 8 signature bytes plus 4 of filler.
  struct Case {
    const char* name;
    RequestBody body;
    std::string detected;
  } cases[] = {
      {"record", RequestBody::Of(Link{"/x", ""}), "application/json; charset=utf-8"},
      {"list", RequestBody::Of(std::vector<Link>{}), "application/json; charset=utf-8"},
      {"map", RequestBody::Of(Map<std::string>{}), "application/json; charset=utf-8"},
      {"text", RequestBody::Text("hi"), "text/plain; charset=utf-8"},
      {"png bytes", RequestBody::Bytes(std::string("\x89PNG\r\n\x1A\n....", 12)), "image/png"},
      {"html bytes", RequestBody::Bytes("  <html><body>x"), "text/html; charset=utf-8"},
      {"binary bytes", RequestBody::Bytes(std::string("\x01\x02\x03", 3)), "application/octet-stream"},
      {"plain bytes", RequestBody::Bytes("hello"), "text/plain; charset=utf-8"},
  };
  for (const auto& c : cases) EXPECT_EQ(detectContentType(c.body), c.detected) << c.name;

  // The JSON form ends with a newline and leaves out the empty type, which the XML form below
  // keeps as an empty element.
  auto [json, e1] = setBody(RequestBody::Of(Link{"<", ""}), "application/json; charset=utf-8");
  EXPECT_FALSE(e1);
  EXPECT_EQ(json, "{\"href\":\"\\u003c\"}\n");
  // The content type is matched without regard to case.
  auto [xml, e2] = setBody(RequestBody::Of(Link{"<", ""}), "Text/XML");
  EXPECT_FALSE(e2);
  EXPECT_EQ(xml, "<Link><Href>&lt;</Href><Type_></Type_></Link>");
  auto [none, e3] = setBody(RequestBody::Of(Link{"x", ""}), "text/plain");
  EXPECT_EQ(e3.Error(), "Invalid body type text/plain\n");
  // An empty text is refused even under a content type that setBody accepts for the record above.
  auto [empty, e4] = setBody(RequestBody::Text(""), "application/json");
  EXPECT_EQ(e4.Error(), "Invalid body type application/json\n");
  auto stream = std::make_shared<std::istringstream>("streamed");
  auto [s, e5] = setBody(RequestBody::Stream(stream), "application/octet-stream");
  EXPECT_EQ(s, "streamed");
  // JSON has no NaN, so the encoder's failure has to come back as the error.
  Environment nan;
  nan.DefaultTtl = std::numeric_limits<float>::quiet_NaN();
  auto [n, e6] = setBody(RequestBody::Of(nan), "application/json");
  EXPECT_TRUE(e6);
}

TEST(Machinery, PrepareRequestFormsQueriesAndFailures) {
  auto cfg = NewConfiguration();
  cfg->UserAgent = "ua";
  cfg->AddDefaultHeader("X-One", "1");
  auto client = NewAPIClient(cfg);
  std::string path = ::testing::TempDir() + "/qvapi_upload.txt";
  { std::ofstream(path) << "file-content"; }
  std::map<std::string, std::string> headers;
  // A form key starting with @ names a file to upload by its path; the last two arguments are a
  // further file's name and its bytes.
  auto [req, err] =
      client->prepareRequest(nullptr, "https://h/a?z=1&a=2#frag", "POST", nullptr, headers, {{"m", {"x y", "2"}}},
                             {{"name", {"v"}}, {"@doc", {path}}}, "dir/raw.bin", "RAW");
  ASSERT_FALSE(err) << err.Error();
  // The URL's own query is merged with the parameters and sorted by key. The two m values keep
  // their given order, and the fragment stays last.
  EXPECT_EQ(req.URL, "https://h/a?a=2&m=x+y&m=2&z=1#frag");
  std::string ct = req.Header.Get("Content-Type");
  // The boundary is random, so it is taken from the header before the expected body can be put
  // together.
  ASSERT_EQ(ct.rfind("multipart/form-data; boundary=", 0), 0u) << ct;
  std::string boundary = ct.substr(ct.find('=') + 1);
  // The file part comes before the plain field, and the raw bytes follow under the field name
  // "file". Both file names are cut to the last path element, so dir/raw.bin becomes raw.bin.
  std::string want = "--" + boundary +
                     "\r\nContent-Disposition: form-data; name=\"doc\"; filename=\"qvapi_upload.txt\"\r\n"
                     "Content-Type: application/octet-stream\r\n\r\nfile-content\r\n--" +
                     boundary + "\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\nv\r\n--" + boundary +
                     "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"raw.bin\"\r\n"
                     "Content-Type: application/octet-stream\r\n\r\nRAW\r\n--" +
                     boundary + "--\r\n";
  EXPECT_EQ(*req.Body, want);
  EXPECT_EQ(req.Header.Values("X-One"), std::vector<std::string>{"1"});
  EXPECT_EQ(req.Header.Get("User-Agent"), "ua");
  std::remove(path.c_str());

  RequestBody body = RequestBody::Text("x");
  std::map<std::string, std::string> h2;
  // The type is detected before the clash is reported, so h2 is filled in although the call fails.
  auto both = client->prepareRequest(nullptr, "https://h/a", "POST", &body, h2, {}, {{"k", {"v"}}}, "", "");
  EXPECT_EQ(both.second.Error(), "Cannot specify postBody and multipart form at the same time.");
  EXPECT_EQ(h2["Content-Type"], "text/plain; charset=utf-8");  // detected and stored
  std::map<std::string, std::string> h3;
  EXPECT_TRUE(
      client->prepareRequest(nullptr, "https://h/a", "POST", nullptr, h3, {}, {{"@f", {"/no/such/file"}}}, "", "")
          .second);
  // A line break in the URL, a malformed percent escape and a space in the method each fail here,
  // before there is a request to send.
  EXPECT_TRUE(client->prepareRequest(nullptr, "https://h/a\n", "GET", nullptr, h3, {}, {}, "", "").second);
  EXPECT_TRUE(client->prepareRequest(nullptr, "https://h/%zz", "GET", nullptr, h3, {}, {}, "", "").second);
  EXPECT_TRUE(client->prepareRequest(nullptr, "https://h/a", "GE T", nullptr, h3, {}, {}, "", "").second);
}

TEST(Machinery, GoFormatting) {
  // The stray byte FF is written as an escape, while the valid two-byte sequence after it passes
  // through unchanged.
  EXPECT_EQ(goQuote("a\"b\\c\n\x01\xFF\xC3\xA9"), "\"a\\\"b\\\\c\\n\\x01\\xff\xC3\xA9\"");
  Link l{"/x", "t"};
  EXPECT_EQ(Sprintf("%q: %s %d %v %+v %v %v%%", "k", std::string("s"), 42, l, l, true, error()),
            "\"k\": s 42 {/x t} {Href:/x Type_:t} true <nil>%");
  // A verb without an argument is reported inside the text instead of failing.
  EXPECT_EQ(Sprintf("%s: %s", error::New("boom")), "boom: %!s(MISSING)");
  EXPECT_EQ(Sprintf("%v", std::vector<std::string>{"a", "b"}), "[a b]");
  EXPECT_EQ(Sprintf("%v %v", 0.000012, 1234567.0), "1.2e-05 1.234567e+06");
}

// Go's %v (exponent below 1e-4 and from 1e6 up) and the wire's JSON form (exponent below 1e-6 and
// from 1e21 up, no leading exponent zero), at both float widths.
TEST(Machinery, FloatTexts) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double v;
    // At 32 the value is narrowed to a float first: 16777217 is 2^24 + 1, which a float cannot
    // hold, so it prints as 16777216.
    int bits;
    const char* goV;
    const char* json;  // nullptr: JSON cannot hold it
  } cases[] = {
      {0, 64, "0", "0"},
      {-0.0, 64, "-0", "-0"},
      {0.1, 64, "0.1", "0.1"},
      {1e-4, 64, "0.0001", "0.0001"},
      {1.5e-7, 64, "1.5e-07", "1.5e-7"},
      {-1.25e-7, 64, "-1.25e-07", "-1.25e-7"},
      {123456, 64, "123456", "123456"},
      {1e6, 64, "1e+06", "1000000"},
      {1e20, 64, "1e+20", "100000000000000000000"},
      {1e21, 64, "1e+21", "1e+21"},
      {0.1, 32, "0.1", "0.1"},
      {16777217, 32, "1.6777216e+07", "16777216"},
      {1e-7, 32, "1e-07", "1e-7"},
      {3.4e38, 32, "3.4e+38", "3.4e+38"},
      {std::nan(""), 64, "NaN", nullptr},
      {inf, 64, "+Inf", nullptr},
      {-inf, 64, "-Inf", nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatFloatV(c.v, c.bits), c.goV) << c.v;
    // Fresh for each row, because appendJsonFloat adds to what the string already holds.
    std::string json;
    EXPECT_EQ(appendJsonFloat(json, c.v, c.bits), c.json != nullptr) << c.v;
    if (c.json) {
      EXPECT_EQ(json, c.json) << c.v;
    }
  }
}

TEST(Machinery, LoggerLinesStartWithTheLevelTag) {
  std::vector<std::string> lines;
  setLogSink([&](const std::string& l) { lines.push_back(l); });
  logPrintf("[WARN] object %s is gone", "p");
  logLine("[DEBUG] plain\n");
  // The sink refers to the local vector, so it must be gone before the test returns, and also
  // before the ASSERT below, which can return early.
  setLogSink({});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[WARN] object p is gone");
  EXPECT_EQ(lines[1], "[DEBUG] plain");
}

}  // namespace
}  // namespace qvapi
