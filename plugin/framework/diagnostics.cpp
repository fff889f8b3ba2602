#include "plugin/framework/diagnostics.h"

#include "gotext/quote.h"

namespace plugin {

std::string quote(const std::string& s) { return gotext::quoteShort(s); }

}  // namespace plugin
