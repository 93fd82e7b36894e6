// Handlers whose tags are not built yet: they answer success and write nothing.
#include "tags/handlers.h"

namespace {
ResultCode nothingYet() { return result::kSuccess; }
}  // namespace

ResultCode authenticateTag(HostContext&, JEVString&) { return nothingYet(); }
ResultCode cloakTag(HostContext&, JEVString&) { return nothingYet(); }
ResultCode tokenTag(HostContext&, JEVString&, bool&) { return nothingYet(); }
ResultCode fileServerAction(HostContext&) { return nothingYet(); }
