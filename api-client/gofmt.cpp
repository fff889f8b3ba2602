/*
 * Walks a format string once, left to right, and lets each verb take the next unused argument,
 * whose stored callback writes the value. A verb that does not suit the value, or a wrong argument
 * count, leaves a %! mark in the text instead of an error.
 */
#include "api-client/gofmt.h"

#include "gotext/quote.h"

namespace qvapi {

std::string goQuote(std::string_view s) { return gotext::quote(s); }

std::string shortText(std::string_view s) { return gotext::shortText(s); }

void renderBadVerb(std::string& out, char verb, const std::string& value) {
  out += "%!";
  out += verb;
  out += "(" + value + ")";
}

void renderText(std::string& out, std::string_view s, char verb) {
  if (verb == 's' || verb == 'v')
    out.append(s);
  else if (verb == 'q')
    out += gotext::quoteShort(s);  // messages: a huge value is cut, its length said
  else
    renderBadVerb(out, verb, std::string(s));
}

void renderInt(std::string& out, long long v, char verb) {
  if (verb == 'd' || verb == 'v')
    out += std::to_string(v);
  else
    renderBadVerb(out, verb, std::to_string(v));
}

std::string sprintfArgs(std::string_view format, const std::vector<FmtArg>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    // A % in last place has no verb, so it is copied as it stands and takes no argument.
    if (format[i] != '%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    bool plus = false;
    char verb = format[++i];
    // With nothing after it, the + itself becomes the verb: "%+" given 5 yields "%!+(5)".
    if (verb == '+' && i + 1 < format.size()) {
      plus = true;
      verb = format[++i];
    }
    if (verb == '%') {
      out += '%';
      continue;
    }
    if (next >= args.size()) {
      out += "%!";
      out += verb;
      out += "(MISSING)";
      continue;
    }
    args[next++].render(out, verb, plus);
  }
  // Added once however many arguments are left over: "%d" given 1, 2 and 3 yields "1%!(EXTRA)".
  if (next < args.size()) out += "%!(EXTRA)";
  return out;
}

}  // namespace qvapi
