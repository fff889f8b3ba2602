/*
 * Holds the quoting functions to recorded output and to hand-written cases. The fixture stores its
 * inputs in hex, which lets it carry bytes that are not valid UTF-8. The other tests pin
 * boundaries of the printable table and the cut made in texts longer than 200 bytes.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "gotext/printable.h"
#include "gotext/quote.h"

namespace {

// Two digits make one byte, so "e282ac" gives the three bytes of the euro sign; an odd last digit
// is dropped.
std::string fromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// testdata/go_quote.json is Go's own strconv.Quote and %q output (tools/goquote).
TEST(GoQuote, MatchesGoOutput) {
  std::ifstream in(GOTEXT_TESTDATA "/go_quote.json");
  ASSERT_TRUE(in) << "missing fixture";
  nlohmann::json fixture = nlohmann::json::parse(in);
  const auto& entries = fixture.at("entries");
  // Without a lower bound, an emptied fixture would let the loop pass having checked nothing.
  ASSERT_GE(entries.size(), 25u);
  for (const auto& e : entries) {
    const std::string input = fromHex(e.at("hex").get<std::string>());
    EXPECT_EQ(gotext::quote(input), e.at("quote").get<std::string>()) << e.at("name");
    EXPECT_EQ(gotext::quote(input), e.at("printf").get<std::string>()) << e.at("name");
  }
}

// Neighbours such as 0x7E and 0x7F, or 0xA0 and 0xA1, lie on either side of a range boundary,
// where an off-by-one in the lookup would show.
TEST(GoQuote, PrintableTableEdges) {
  struct Case {
    char32_t r;
    bool print;
  } cases[] = {{U' ', true},      {U'~', true},      {0x7F, false},  {0xA0, false},   {0xA1, true},
               {0x10FFFF, false}, {0x1F600, true},   {0x0301, true}, {0xD800, false}, {0x2028, false},
               {0xFFFD, true},    {0x110000, false}, {0, false}};
  for (const auto& c : cases) EXPECT_EQ(gotext::isPrint(c.r), c.print) << std::hex << static_cast<uint32_t>(c.r);
}

}  // namespace

// Messages quote a huge value by its start and say how long it was; the cut splits no rune.
TEST(GoQuote, ShortFormCutsLongTexts) {
  const std::string euro = "\xe2\x82\xac";
  // Each euro sign takes three bytes, so the text stops at 300 bytes and byte 200 is the last byte
  // of the rune starting at 198. The cut steps back twice, to 198, and keeps 66 whole runes.
  std::string runes;
  while (runes.size() < 300) runes += euro;
  struct Case {
    const char* name;
    std::string in, want;
  } cases[] = {
      {"short", "abc", "\"abc\""},
      {"at the bound", std::string(200, 'a'), "\"" + std::string(200, 'a') + "\""},
      {"past the bound", std::string(3 << 20, 'n'), "\"" + std::string(200, 'n') + "\"... (3145728 bytes)"},
      {"cut before a rune", runes, gotext::quote(runes.substr(0, 198)) + "... (300 bytes)"},
  };
  for (const auto& c : cases) EXPECT_EQ(gotext::quoteShort(c.in), c.want) << c.name;
}

// A text inserted bare is cut at the same place, unquoted.
TEST(GoQuote, ShortTextCutsLongTexts) {
  const std::string euro = "\xe2\x82\xac";
  std::string runes;
  while (runes.size() < 300) runes += euro;
  // The quotes in the first case show that nothing is escaped here.
  struct Case {
    const char* name;
    std::string in, want;
  } cases[] = {
      {"short", "a \"b\"", "a \"b\""},
      {"at the bound", std::string(200, 'a'), std::string(200, 'a')},
      {"past the bound", std::string(3 << 20, 'n'), std::string(200, 'n') + "... (3145728 bytes)"},
      {"cut before a rune", runes, runes.substr(0, 198) + "... (300 bytes)"},
  };
  for (const auto& c : cases) EXPECT_EQ(gotext::shortText(c.in), c.want) << c.name;
}
