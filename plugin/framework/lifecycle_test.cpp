/*
 * Checks that Error behaves like an optional text while carrying a kind and a path, and that
 * goneWhenNotFound reacts to one kind alone. The first test builds errors from several sources and
 * compares them; the second runs a table of outcomes against fresh resource data.
 */
#include "plugin/framework/lifecycle.h"

#include <gtest/gtest.h>

#include "plugin/framework/resource_data.h"

namespace plugin {
namespace {

// An Error reads as the optional text it replaced, and carries a kind and a path besides.
TEST(Error, ReadsAsAnOptionalTextWithAKindAndAPath) {
  const Error none = std::nullopt;
  EXPECT_FALSE(none);
  EXPECT_EQ(none, std::nullopt);
  EXPECT_EQ(none.kind(), ErrorKind::Other);
  EXPECT_EQ(none.value_or("<none>"), "<none>");

  // A literal goes through the `const char*` constructor, which leaves the kind at Other and the
  // path empty.
  const Error text = "boom";
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "boom");
  EXPECT_EQ(text->size(), 4u);
  EXPECT_EQ(text.kind(), ErrorKind::Other);
  EXPECT_FALSE(text.path());

  const Error gone("404", ErrorKind::NotFound, attributePath("a.0.b"));
  EXPECT_EQ(gone.kind(), ErrorKind::NotFound);
  EXPECT_EQ(gone.path(), attributePath("a.0.b"));
  EXPECT_NE(gone, Error("404"));  // the same text of another kind is another error
  const Diagnostic d = diagnosticOf(gone);
  EXPECT_EQ(d.severity, Diagnostic::Severity::Error);
  EXPECT_EQ(d.summary, "404");
  EXPECT_EQ(d.attribute, attributePath("a.0.b"));

  EXPECT_EQ(Error(std::optional<std::string>("x")), Error("x"));
  // An empty optional text becomes success, not an error with an empty message.
  EXPECT_EQ(Error(std::optional<std::string>()), std::nullopt);
  // Compared with an optional text, either way round, none equals none.
  const std::optional<std::string> noText, boom = "boom";
  EXPECT_TRUE(none == noText);
  EXPECT_TRUE(noText == none);
  EXPECT_FALSE(none == boom);
  EXPECT_TRUE(text == boom);
  EXPECT_TRUE(boom == text);
  EXPECT_FALSE(text == noText);
  EXPECT_TRUE(text == std::string("boom"));
  // Against a bare text the kind and path are left out of the comparison.
  EXPECT_TRUE(gone == "404");
}

TEST(Error, GoneWhenNotFoundClearsTheIdOfANotFoundErrorOnly) {
  const SchemaMap schema{{"id", Schema{.type = ValueType::String, .computed = true}}};
  struct Case {
    Error in;
    Error want;
    std::string id;
  } cases[] = {
      {std::nullopt, std::nullopt, "x"},
      {Error("no", ErrorKind::NotFound), std::nullopt, ""},
      {Error("busy", ErrorKind::Conflict), Error("busy", ErrorKind::Conflict), "x"},
      {Error("plain"), Error("plain"), "x"},
  };
  for (const auto& c : cases) {
    // Each case starts from new data whose ID is "x", so a surviving "x" shows that the ID was
    // left alone.
    ResourceData d(&schema, Value::null(), Value::null());
    d.setId("x");
    EXPECT_EQ(goneWhenNotFound(d, c.in), c.want) << c.in.value_or("<none>");
    EXPECT_EQ(d.id(), c.id) << c.in.value_or("<none>");
  }
}

}  // namespace
}  // namespace plugin
