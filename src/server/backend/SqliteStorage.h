// Storage in one SQLite file (write-ahead log), the default for a single backend.
#pragma once

#include <memory>
#include <string>

#include "server/backend/SqlStorage.h"

namespace hf::backend {

class SqliteStorage : public SqlStorage {
public:
    // Opens or creates the database file at `path` and migrates it. Throws std::runtime_error.
    explicit SqliteStorage(const std::string& path);
};

}  // namespace hf::backend
