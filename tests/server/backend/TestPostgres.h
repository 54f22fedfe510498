// A private, throwaway PostgreSQL cluster for tests: initdb into a temporary folder and pg_ctl
// on a free loopback port, stopped when the test program ends (or dies).
#pragma once

#include <string>

namespace hf::backend::test {

// Starts the cluster on first use (throws std::runtime_error with the reason when it cannot)
// and returns the URI of a new, empty database in it.
std::string NewPostgresDatabase();

// Runs one SQL text on a database and returns every value of the result, one per line.
std::string QueryPostgres(const std::string& uri, const std::string& sql);

}  // namespace hf::backend::test
