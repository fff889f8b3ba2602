// terraform-provider-quorvel: started by the host, serves the provider until the host is done.
#include "api-client/context.h"
#include "api-client/http_client.h"
#include "api-client/logger.h"
#include "build_record.h"
#include "plugin/framework/diagnostics.h"
#include "plugin/protocol/grpc_provider.h"
#include "plugin/protocol/serve.h"
#include "quorvel/provider.h"

int main() {
  qvapi::logLine(quorvel::buildRecordLine());
  qvapi::SetWaitHook(&plugin::callWaits);
  qvapi::SetRetryNoticeHook(&plugin::addCallWarning);
  return plugin::serve(plugin::newGrpcProvider(quorvel::Provider));
}
