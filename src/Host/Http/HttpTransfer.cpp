/*
 * Sends each request through a module loaded on demand, together with the stall limit shared by
 * all callers. If the module cannot be loaded, the returned string carries the reason.
 */
#include "Host/Http/HttpTransfer.h"

#include "Host/Http/HttpModule.h"
#include "Host/Os/OptionalModule.h"

namespace host {
namespace {
std::atomic<int> s_stallSeconds{kDefaultHttpStallSeconds};
} // namespace

const HttpModule* LoadHttpModule(std::string* error)
{
    return OptionalModuleTable<HttpModule>("zorvane_http.so", "ZorvaneHttpModule", error);
}

std::string HttpPerform(const HttpTransferRequest& request, HttpTransferSink& sink, const std::atomic<bool>& cancel)
{
    std::string error;
    const HttpModule* module = LoadHttpModule(&error);
    if (module == nullptr)
        return "InternetOpen: " + error;
    return module->perform(request, sink, cancel, s_stallSeconds.load());
}

void HttpSetStallTimeout(int seconds)
{
    // Zero and negative values become 1. A request already started keeps the limit it was given.
    s_stallSeconds.store(seconds > 0 ? seconds : 1);
}

int HttpStallTimeout()
{
    return s_stallSeconds.load();
}
} // namespace host
