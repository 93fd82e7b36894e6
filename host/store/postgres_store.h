// The shared store: host databases and region preferences on a PostgreSQL server, for a site
// that several hosts serve. Shared and exclusive transactions hold a transaction-level advisory
// lock named after the database, so read-change-write sequences serialise across every host;
// the server ends the transaction (and frees the lock) of a host that dies. Every wait is bounded
// and a lost server fails the calls of the request at hand; the next request connects anew.
#pragma once

#include <memory>
#include <string>

#include "store.h"

namespace jevhost::store {

// `uri` is a libpq connection URI.
std::unique_ptr<Store> openPostgresStore(const std::string& uri, std::string& error);

}  // namespace jevhost::store
