// Storage in a PostgreSQL database, shared by several backend processes.
#pragma once

#include <string>

#include "server/backend/SqlStorage.h"

namespace hf::backend {

class PostgresStorage : public SqlStorage {
public:
    // Connects with a libpq connection URI ("postgresql://user@host:port/db") and migrates.
    // Throws std::runtime_error (the message never holds the password).
    explicit PostgresStorage(const std::string& uri);
};

}  // namespace hf::backend
