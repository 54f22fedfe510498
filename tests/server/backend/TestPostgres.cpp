/*
 * Starts one PostgreSQL server on demand, shares it across the whole test program and hands each
 * caller a fresh database in it. The first request for a database builds the cluster: it finds the
 * binaries, runs initdb, then starts the server on a loopback port. Creating a database is itself
 * an SQL query sent through the same helper the tests use. One mutex guards the shared cluster and
 * its saved start-up error. A test environment stops the server after the last test, and a
 * background shell does so if the process dies first.
 */
#include "server/backend/TestPostgres.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "support/TempDir.h"

namespace hf::backend::test {
namespace {

std::string FindBinaries() {
    if (const char* dir = std::getenv("HF_PG_BIN"))
        return dir;
    // With the error code, a missing directory gives an empty loop instead of an exception, so the
    // message below is what the caller sees.
    std::error_code ec;
    std::string best;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
        auto bin = entry.path() / "bin";
        // Paths compare as text: with 15 and 16 both installed, the one under 16 wins.
        if (std::filesystem::exists(bin / "initdb") && bin.string() > best)
            best = bin.string();
    }
    if (best.empty()) {
        throw std::runtime_error(
            "PostgreSQL server binaries not found (install the postgresql package or set "
            "HF_PG_BIN)");
    }
    return best;
}

int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick an unused port; getsockname then reads the choice back.
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    int port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Cluster {
public:
    Cluster() {
        bin = FindBinaries();
        // PostgreSQL refuses to run as root: run it as the postgres user then.
        if (::geteuid() == 0) {
            passwd* pw = ::getpwnam("postgres");
            if (!pw)
                throw std::runtime_error("running as root, but there is no postgres user");
            // initdb and the server run as postgres and must create files in this folder, so it
            // has to change owner first.
            if (::chown(dir.c_str(), pw->pw_uid, pw->pw_gid) != 0)
                throw std::runtime_error("chown failed");
            as = "runuser -u postgres -- ";
        }
        Run(as + bin + "/initdb -D " + dir + "/data -A trust -U hf -E UTF8 --no-sync > " + dir +
                "/initdb.log 2>&1",
            dir + "/initdb.log");
        // The port is released before the server binds it, so another process can take it in
        // between. Each attempt therefore asks for a new one.
        for (int attempt = 0; attempt < 5; ++attempt) {
            port = FreePort();
            std::string start =
                as + bin + "/pg_ctl -D " + dir + "/data -l " + dir +
                "/server.log -w -t 60 -o \"-p " + std::to_string(port) + " -k " + dir +
                " -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off"
                " -c full_page_writes=off -c max_connections=200\" start > " +
                dir + "/pg_ctl.log 2>&1";
            // With -w, pg_ctl waits up to 60 seconds for the server to be ready, so exit code 0
            // means it can be queried.
            if (std::system(start.c_str()) == 0) {
                started = true;
                break;
            }
        }
        if (!started)
            throw std::runtime_error("pg_ctl start failed: " + ReadFile(dir + "/server.log"));
        // A watchdog stops the cluster if this program dies without tearing down.
        std::string watchdog = "setsid sh -c 'while kill -0 " + std::to_string(::getpid()) +
                               " 2>/dev/null; do sleep 1; done; " + as + bin + "/pg_ctl -D " + dir +
                               "/data -m immediate stop >/dev/null 2>&1; rm -rf " + dir +
                               "' >/dev/null 2>&1 < /dev/null &";
        // The trailing ampersand makes this return at once, while setsid keeps the loop out of
        // this program's session.
        std::system(watchdog.c_str());
    }

    ~Cluster() {
        if (started) {
            // Immediate mode skips the shutdown checkpoint, which is fine for data that is thrown
            // away.
            std::string stop =
                as + bin + "/pg_ctl -D " + dir + "/data -m immediate stop >/dev/null 2>&1";
            std::system(stop.c_str());
        }
    }

    std::string NewDatabase() {
        std::string name = "hf_test_" + std::to_string(++counter);
        // CREATE DATABASE needs an existing database to connect to; initdb always makes the one
        // called postgres.
        QueryPostgres(Uri("postgres"), "CREATE DATABASE " + name);
        return Uri(name);
    }

private:
    std::string Uri(const std::string& db) const {
        return "postgresql://hf@127.0.0.1:" + std::to_string(port) + "/" + db;
    }

    static void Run(const std::string& command, const std::string& logFile) {
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("command failed: " + command + "\n" + ReadFile(logFile));
        }
    }

    std::string bin;
    hf::testing::TempDir folder{"pg"};
    // Initialised from the folder, so it must stay declared after it.
    std::string dir = folder.path().string();
    std::string as;
    int port = 0;
    bool started = false;
    std::atomic<int> counter{0};
};

std::mutex clusterMutex;
std::unique_ptr<Cluster> cluster;
std::string clusterError;

// Stops the cluster after the last test.
class ClusterEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        std::lock_guard lock(clusterMutex);
        cluster.reset();
    }
};

// Registered during static initialisation, before the tests run; GoogleTest owns and deletes the
// object.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ClusterEnvironment);

}  // namespace

std::string NewPostgresDatabase() {
    std::lock_guard lock(clusterMutex);
    if (!cluster && clusterError.empty()) {
        try {
            cluster = std::make_unique<Cluster>();
        } catch (const std::exception& e) {
            // The reason is kept so that later calls fail at once with the same text instead of
            // repeating a slow start.
            clusterError = e.what();
        }
    }
    if (!cluster)
        throw std::runtime_error(clusterError);
    return cluster->NewDatabase();
}

std::string QueryPostgres(const std::string& uri, const std::string& sql) {
    PGconn* conn = PQconnectdb(uri.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before PQfinish frees it.
        std::string reason = PQerrorMessage(conn);
        PQfinish(conn);
        throw std::runtime_error("connect: " + reason);
    }
    PGresult* result = PQexec(conn, sql.c_str());
    auto status = PQresultStatus(result);
    // Statements without rows report COMMAND_OK and queries TUPLES_OK; an empty SQL text is
    // neither and throws.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        std::string reason = PQresultErrorMessage(result);
        PQclear(result);
        PQfinish(conn);
        throw std::runtime_error("query: " + reason);
    }
    std::string out;
    for (int r = 0; r < PQntuples(result); ++r) {
        for (int c = 0; c < PQnfields(result); ++c) {
            out += PQgetisnull(result, r, c) ? "NULL" : PQgetvalue(result, r, c);
            out += "\n";
        }
    }
    PQclear(result);
    PQfinish(conn);
    return out;
}

}  // namespace hf::backend::test
