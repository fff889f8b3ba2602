/*
 * Delivers warnings raised deep inside a call to the diagnostics of the call running on the same
 * thread, through a thread-local pointer that CallWarnings sets and restores.
 */
#include "plugin/framework/diagnostics.h"

#include "gotext/quote.h"

namespace plugin {

namespace {
thread_local Diagnostics* tCallWarnings = nullptr;  // the call running on this thread
}  // namespace

void addCallWarning(const std::string& summary, const std::string& detail) {
  if (!tCallWarnings) return;
  Diagnostic w = warningDiag(summary);
  w.detail = detail;
  tCallWarnings->push_back(std::move(w));
}

CallWarnings::CallWarnings(Diagnostics& into) : outer_(tCallWarnings) { tCallWarnings = &into; }
// Restoring the former target lets scopes nest, provided they end in reverse order.
CallWarnings::~CallWarnings() { tCallWarnings = outer_; }

std::string quote(const std::string& s) { return gotext::quoteShort(s); }

}  // namespace plugin
