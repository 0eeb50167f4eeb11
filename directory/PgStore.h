// PgStore: the listing store on a PostgreSQL server, through libpq.
#pragma once

#include <memory>
#include <string>

#include "directory/ListingStore.h"
#include "directory/OpenStore.h"

namespace porvik {

/// Connects to the server database `uri` (a libpq connection URI without a password). Missing
/// tables are created with `create`, and otherwise refused, naming what makes them.
std::unique_ptr<ListingStore> OpenPgStore(const std::string& uri, bool create,
                                          pg::PasswordPrompt prompt = {});

}  // namespace porvik
