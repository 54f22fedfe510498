// Backends that share one PostgreSQL database and one Redis count failed logins and the hourly
// limits together; without an answer from Redis each counts on its own, and says so in its log.
#include <gtest/gtest.h>

#include "server/backend/RedisCounters.h"
#include "server/backend/TestBackend.h"
#include "server/backend/TestRedis.h"

namespace hf::backend::test {
namespace {

using nlohmann::json;

json LoginBody(const std::string& name, const std::string& password) {
    return {{"username", name}, {"password", password}, {"email", ""}};
}

json RegisterBody(const std::string& name) {
    return {{"username", name}, {"password", "password1"}, {"email", name + "@example.org"}};
}

// Occurrences of `what` in `text`.
int Count(const std::string& text, const std::string& what) {
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + what.size()))
        ++count;
    return count;
}

// The line a server logs when Redis does not answer.
const std::string UNREACHABLE = "(counting in this process only";

TEST(RedisUrl, ParsesHostPortDatabaseAndUserButNeverAPassword) {
    struct Case {
        std::string url;
        bool ok;
        std::string described;  // or a part of the refusal
        std::string user;
    } cases[] = {
        {"redis://cache", true, "redis://cache:6379/0", ""},
        {"redis://cache:7000", true, "redis://cache:7000/0", ""},
        {"redis://cache:7000/3", true, "redis://cache:7000/3", ""},
        {"redis://cache/", true, "redis://cache:6379/0", ""},
        {"redis://limits@10.0.0.5:6380/1", true, "redis://10.0.0.5:6380/1", "limits"},
        {"http://cache:6379", false, "must start with redis://", ""},
        {"redis://", false, "no host", ""},
        {"redis://:7000", false, "no host", ""},
        {"redis://cache:0", false, "bad port", ""},
        {"redis://cache:70000", false, "bad port", ""},
        {"redis://cache:abc", false, "bad port", ""},
        {"redis://cache:7000/x", false, "bad database", ""},
        {"redis://@cache", false, "empty user", ""},
        {"redis://:hunter22@cache:7000", false, "HOLLOWFEN_REDIS_PASSWORD", ""},
        {"redis://limits:hunter22@cache", false, "HOLLOWFEN_REDIS_PASSWORD", ""},
    };
    for (const auto& c : cases) {
        RedisTarget target;
        std::string error;
        ASSERT_EQ(ParseRedisUrl(c.url, &target, &error), c.ok) << c.url << ": " << error;
        if (c.ok) {
            EXPECT_EQ(DescribeRedis(target), c.described) << c.url;
            EXPECT_EQ(target.user, c.user) << c.url;
        } else {
            EXPECT_NE(error.find(c.described), std::string::npos) << c.url << ": " << error;
            EXPECT_EQ(error.find("hunter22"), std::string::npos) << error;
        }
    }
}

TEST(RedisUrl, AServerRefusesToStartWithAPasswordInTheUrl) {
    TempDir dir;
    BackendConfig config;
    config.port = 0;
    config.dataDir = dir.path();
    config.redisUrl = "redis://:hunter22@127.0.0.1:6379";
    try {
        BackendServer server(config);
        FAIL() << "started with a password in the Redis URL";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).find("hunter22"), std::string::npos) << e.what();
    }
}

TEST(RedisCounters, CountAllKeysOrNoneWithinWindowsThatStartWithAKeysFirstAttempt) {
    if (RedisServer::Exe().empty())
        GTEST_SKIP() << "redis-server is not installed (scripts/install-deps installs it)";
    RedisServer redis;
    RedisCountersConfig config;
    config.target.host = "127.0.0.1";
    config.target.port = redis.port;
    RedisCounters counters(config);
    enum Op { Acquire, Refund, Clear };
    struct Step {
        Op op;
        std::vector<std::string> keys;
        std::int64_t now;
        bool counted;  // for Acquire
    } steps[] = {
        // Two attempts per key in 100 s.
        {Acquire, {"a", "b"}, 1000, true},
        {Acquire, {"a"}, 1010, true},
        // "a" is full: "b" is not counted either.
        {Acquire, {"b", "a"}, 1020, false},
        {Acquire, {"b"}, 1030, true},
        {Acquire, {"b"}, 1040, false},
        // The window of "a" started at its first attempt.
        {Acquire, {"a"}, 1099, false},
        {Acquire, {"a"}, 1100, true},
        {Acquire, {"a"}, 1101, true},
        {Acquire, {"a"}, 1102, false},
        // A refund gives one attempt back, never more than were counted.
        {Refund, {"a"}, 1103, false},
        {Acquire, {"a"}, 1104, true},
        {Acquire, {"a"}, 1105, false},
        {Refund, {"c"}, 1106, false},
        {Refund, {"c"}, 1106, false},
        {Acquire, {"c"}, 1107, true},
        {Acquire, {"c"}, 1108, true},
        {Acquire, {"c"}, 1109, false},
        // Clearing forgets the key.
        {Clear, {"b"}, 1110, false},
        {Acquire, {"b"}, 1111, true},
    };
    int number = 0;
    for (const auto& step : steps) {
        ++number;
        if (step.op == Acquire) {
            auto counted = counters.Acquire(step.keys, 2, 100, step.now);
            ASSERT_TRUE(counted.has_value()) << "step " << number;
            EXPECT_EQ(*counted, step.counted) << "step " << number;
        } else if (step.op == Refund) {
            EXPECT_TRUE(counters.Refund(step.keys[0], step.now)) << "step " << number;
        } else {
            EXPECT_TRUE(counters.Clear(step.keys[0], step.now)) << "step " << number;
        }
    }
}

// Two backends on one PostgreSQL database and one Redis, with clocks that move together.
class TwoBackends : public ::testing::Test {
protected:
    void SetUp() override {
        if (RedisServer::Exe().empty())
            GTEST_SKIP() << "redis-server is not installed (scripts/install-deps installs it)";
        redis = std::make_unique<RedisServer>(RedisOptions());
        BackendConfig config = Config();
        config.db = NewPostgresDatabase();
        for (auto& server : servers)
            server = std::make_unique<TestServer>(Db::Postgres, config);
    }
    virtual std::vector<std::string> RedisOptions() const { return {}; }
    virtual BackendConfig Config() const {
        BackendConfig config;
        config.redisUrl = redis->Url();
        config.registrationsPerHour = 1000;
        return config;
    }
    void Advance(std::int64_t seconds) {
        for (auto& server : servers)
            server->now += seconds;
    }
    int Login(int server, const std::string& from, const std::string& name,
              const std::string& password) {
        return PostFrom(servers[server]->port, from, "/account/login", LoginBody(name, password));
    }

    std::unique_ptr<RedisServer> redis;
    std::unique_ptr<TestServer> servers[2];
};

TEST_F(TwoBackends, TheEleventhFailureIsRefusedWhicheverProcessReceivesIt) {
    for (const char* name : {"alice", "bob1", "carol", "dave", "erin"})
        servers[0]->Account(name);
    for (int i = 0; i < 10; ++i)
        servers[1]->Account("user" + std::to_string(i));
    struct Attempt {
        int server;
        std::string from;
        std::string name;
        std::string password;
        int status;
    };
    auto from = [](int net, int host) {
        return "127.0." + std::to_string(net) + "." + std::to_string(host);
    };
    struct Case {
        const char* what;
        std::vector<Attempt> attempts;
    } cases[] = {{"one name, the eleventh try on the first server", {}},
                 {"one name, the eleventh try on the second server", {}},
                 {"many names from one address", {}},
                 {"a good login on one server clears the name on both", {}}};
    // Failures alternate between the servers, from ten addresses.
    for (int i = 0; i < 10; ++i)
        cases[0].attempts.push_back({i % 2, from(1, i + 1), "alice", "wrongpass", 401});
    cases[0].attempts.push_back({0, from(1, 11), "alice", "password1", 429});
    cases[0].attempts.push_back({1, from(1, 11), "alice", "password1", 429});

    for (int i = 0; i < 10; ++i)
        cases[1].attempts.push_back({i % 2, from(2, i + 1), "bob1", "wrongpass", 401});
    cases[1].attempts.push_back({1, from(2, 11), "bob1", "password1", 429});
    cases[1].attempts.push_back({0, from(2, 12), "carol", "password1", 200});

    for (int i = 0; i < 10; ++i)
        cases[2].attempts.push_back({i / 5, from(3, 1), "user" + std::to_string(i), "x", 401});
    cases[2].attempts.push_back({0, from(3, 1), "dave", "password1", 429});
    cases[2].attempts.push_back({1, from(3, 1), "dave", "password1", 429});
    cases[2].attempts.push_back({1, from(3, 2), "dave", "password1", 200});

    for (int i = 0; i < 9; ++i)
        cases[3].attempts.push_back({0, from(4, i + 1), "erin", "wrongpass", 401});
    cases[3].attempts.push_back({1, from(4, 10), "erin", "password1", 200});
    for (int i = 0; i < 10; ++i)
        cases[3].attempts.push_back({0, from(4, i + 11), "erin", "wrongpass", 401});
    cases[3].attempts.push_back({1, from(4, 30), "erin", "password1", 429});

    for (const auto& c : cases) {
        for (std::size_t i = 0; i < c.attempts.size(); ++i) {
            const Attempt& a = c.attempts[i];
            EXPECT_EQ(Login(a.server, a.from, a.name, a.password), a.status)
                << c.what << ", attempt " << i + 1 << " (" << a.name << " from " << a.from
                << " on server " << a.server << ")";
        }
    }
    // The window ends for both.
    Advance(15 * 60);
    EXPECT_EQ(Login(1, from(1, 11), "alice", "password1"), 200);
    EXPECT_EQ(Login(0, from(3, 1), "dave", "password1"), 200);
    for (auto& server : servers)
        EXPECT_EQ(Count(server->Log(), UNREACHABLE), 0) << server->Log();
}

TEST_F(TwoBackends, HourlyLimitsAreSharedToo) {
    // Registrations per address: ten an hour in all, whichever server takes them.
    auto config = Config();
    servers[0].reset();
    servers[1].reset();
    config.db = NewPostgresDatabase();
    config.registrationsPerHour = 10;
    for (auto& server : servers)
        server = std::make_unique<TestServer>(Db::Postgres, config);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(PostFrom(servers[i % 2]->port, "127.0.9.1", "/account/register",
                           RegisterBody("player" + std::to_string(i))),
                  200)
            << i;
    }
    for (int server : {0, 1}) {
        EXPECT_EQ(PostFrom(servers[server]->port, "127.0.9.1", "/account/register",
                           RegisterBody("late" + std::to_string(server))),
                  429)
            << server;
    }
    EXPECT_EQ(PostFrom(servers[1]->port, "127.0.9.2", "/account/register", RegisterBody("other")),
              200);
}

TEST_F(TwoBackends, WithoutRedisEachCountsAloneNeverWithoutLimitAndLogsOnceAMinute) {
    servers[0]->Account("alice");
    servers[0]->Account("bob1");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Login(i % 2, "127.0.10." + std::to_string(i + 1), "alice", "wrongpass"), 401);
    redis->Stop();
    // Each server now counts alone, from nothing: ten failures each, then refused. The servers
    // ask Redis again every second of their clocks and log the failure once.
    for (int server : {0, 1}) {
        for (int i = 0; i < 10; ++i) {
            Advance(1);
            EXPECT_EQ(Login(server, "127.0.11." + std::to_string(i + 1), "alice", "wrongpass"), 401)
                << "server " << server << ", failure " << i + 1;
        }
        EXPECT_EQ(Login(server, "127.0.11.20", "alice", "password1"), 429) << server;
        EXPECT_EQ(servers[server]->Call("GET", "/healthz").status, 200);
        EXPECT_EQ(Count(servers[server]->Log(), UNREACHABLE), 1) << servers[server]->Log();
    }
    // A minute later the failure is logged again.
    Advance(60);
    EXPECT_EQ(Login(0, "127.0.11.21", "bob1", "wrongpass"), 401);
    EXPECT_EQ(Count(servers[0]->Log(), UNREACHABLE), 2) << servers[0]->Log();

    // Redis is back (empty): the servers share their counts again.
    redis->Start();
    Advance(1);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Login(i % 2, "127.0.12." + std::to_string(i + 1), "bob1", "wrongpass"), 401) << i;
    EXPECT_EQ(Login(0, "127.0.12.20", "bob1", "password1"), 429);
    EXPECT_EQ(Login(1, "127.0.12.20", "bob1", "password1"), 429);
    for (auto& server : servers)
        EXPECT_EQ(Count(server->Log(), "answer again"), 1) << server->Log();
}

TEST(SharedLimits, AServerStartsWhenRedisDoesNotAnswerAndCountsAlone) {
    BackendConfig config;
    config.redisUrl = "redis://127.0.0.1:" + std::to_string(FreeTcpPort());
    TestServer server(Db::Sqlite, config);
    server.Account("alice");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(PostFrom(server.port, "127.0.13." + std::to_string(i + 1), "/account/login",
                           LoginBody("alice", "wrongpass")),
                  401)
            << i;
    EXPECT_EQ(
        PostFrom(server.port, "127.0.13.20", "/account/login", LoginBody("alice", "password1")),
        429);
    EXPECT_EQ(Count(server.Log(), UNREACHABLE), 1) << server.Log();
}

// A Redis that asks for a password: the right one shares the counts, a wrong one is reported
// (never shown) and the server counts alone.
class PasswordRedis : public TwoBackends {
protected:
    std::vector<std::string> RedisOptions() const override {
        return {"--requirepass", "s3cret-Limits"};
    }
};

TEST_F(PasswordRedis, TheRightPasswordSharesAWrongOneIsReportedNeverLogged) {
    struct Case {
        const char* what;
        std::string password;
        int eleventh;  // the status of the eleventh try, on the other server
        int failureLines;
    } cases[] = {{"right password", "s3cret-Limits", 429, 0},
                 {"wrong password", "s3cret-Wrong", 200, 1}};
    int round = 0;
    for (const auto& c : cases) {
        BackendConfig config = Config();
        config.db = NewPostgresDatabase();
        config.redisPassword = c.password;
        for (auto& server : servers)
            server = std::make_unique<TestServer>(Db::Postgres, config);
        servers[0]->Account("alice");
        std::string net = "127.0." + std::to_string(20 + round++) + ".";
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(Login(0, net + std::to_string(i + 1), "alice", "wrongpass"), 401) << c.what;
        EXPECT_EQ(Login(1, net + "20", "alice", "password1"), c.eleventh) << c.what;
        for (auto& server : servers) {
            std::string log = server->Log();
            EXPECT_EQ(Count(log, UNREACHABLE), c.failureLines) << c.what << "\n" << log;
            EXPECT_EQ(log.find("s3cret"), std::string::npos) << c.what << "\n" << log;
        }
    }
}

}  // namespace
}  // namespace hf::backend::test
