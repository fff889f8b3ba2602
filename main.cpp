// terraform-provider-quorvel: started by the host, serves the provider until the host is done.
#include "plugin/grpc_provider.h"
#include "plugin/serve.h"
#include "quorvel/provider.h"

int main() { return plugin::Serve(plugin::newGrpcProvider(quorvel::Provider)); }
