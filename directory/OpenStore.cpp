// OpenStore: a URI of the server's scheme opens the server store, anything else the file.
#include "directory/OpenStore.h"

#include "directory/PgStore.h"
#include "directory/SqliteStore.h"

namespace porvik {

bool IsServerDatabase(const std::string& database) {
    return database.starts_with("postgresql://") || database.starts_with("postgres://");
}

std::unique_ptr<ListingStore> OpenStore(const std::string& database, bool create,
                                        const pg::PasswordPrompt& prompt) {
    if (IsServerDatabase(database)) return OpenPgStore(database, create, prompt);
    return OpenSqliteStore(database);
}

}  // namespace porvik
