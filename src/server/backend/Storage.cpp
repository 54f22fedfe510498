/*
 * Picks the storage implementation from the prefix of the database URL and refuses unknown ones.
 */
#include "server/backend/Storage.h"

#include <stdexcept>

#include "server/backend/PostgresStorage.h"
#include "server/backend/SqliteStorage.h"

namespace hf::backend {

std::unique_ptr<Storage> OpenStorage(const std::string& url) {
    if (url.rfind("sqlite:", 0) == 0) {
        // Drops the 7 characters of the prefix: "sqlite:data/x.db" opens the relative path
        // "data/x.db".
        std::string path = url.substr(7);
        if (path.empty())
            throw std::runtime_error("the sqlite: database needs a file path");
        return std::make_unique<SqliteStorage>(path);
    }
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
        return std::make_unique<PostgresStorage>(url);
    }
    throw std::runtime_error("unknown database (use sqlite:PATH or postgresql://...)");
}

}  // namespace hf::backend
