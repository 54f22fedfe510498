// Reset codes by SMTP: a minimal mail server on a loopback port receives the mail.
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <fstream>
#include <netinet/in.h>
#include <regex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "server/backend/Mailer.h"
#include "server/backend/TestBackend.h"

namespace hf::backend::test {
namespace {

// Accepts one SMTP session and keeps what the client sent.
class FakeSmtp {
public:
    FakeSmtp() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // The address was zeroed, so bind was given port 0 and the kernel chose a free one;
        // getsockname reads back which.
        socklen_t len = sizeof addr;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        ::listen(listener, 1);
        // Started last: the socket already listens and `port` is set, so a client can connect as
        // soon as the constructor returns, even before the thread reaches accept.
        thread = std::thread([this] { Serve(); });
    }
    ~FakeSmtp() {
        ::shutdown(listener, SHUT_RDWR);
        ::close(listener);
        // The shutdown above wakes a thread that still waits in accept, as when no client ever
        // came; without it the join could hang.
        thread.join();
    }
    std::string Url() const { return "smtp://127.0.0.1:" + std::to_string(port); }

    int port = 0;
    // Everything the client sent, commands and message.
    std::string received;
    // Set after the last write to `received`. The string has no lock, so a test has to see true
    // here before it reads it. Stays false if no client ever connects.
    std::atomic<bool> done{false};

private:
    void Serve() {
        timeval timeout{10, 0};
        int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            return;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        Send(fd, "220 fake ESMTP\r\n");
        std::string buffer;
        bool inData = false;
        char chunk[4096];
        while (true) {
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            // TCP may split a command or join several, so the bytes gather in `buffer` and only
            // complete lines or messages are taken out; `received` keeps everything.
            buffer.append(chunk, static_cast<std::size_t>(n));
            received.append(chunk, static_cast<std::size_t>(n));
            std::size_t end;
            while (true) {
                if (inData) {
                    // Message text must not be parsed as commands, so the search is for the line
                    // with a lone dot that ends it. The 5 below is the length of that mark.
                    end = buffer.find("\r\n.\r\n");
                    if (end == std::string::npos)
                        break;
                    buffer.erase(0, end + 5);
                    inData = false;
                    Send(fd, "250 queued\r\n");
                    continue;
                }
                end = buffer.find("\r\n");
                if (end == std::string::npos)
                    break;
                std::string line = buffer.substr(0, end);
                buffer.erase(0, end + 2);
                if (line.rfind("EHLO", 0) == 0 || line.rfind("HELO", 0) == 0) {
                    Send(fd, "250 fake\r\n");
                } else if (line.rfind("DATA", 0) == 0) {
                    inData = true;
                    Send(fd, "354 go on\r\n");
                } else if (line.rfind("QUIT", 0) == 0) {
                    Send(fd, "221 bye\r\n");
                    ::close(fd);
                    done = true;
                    // Leaves here because fd is already closed; going on to the close after the
                    // loops would close it twice.
                    return;
                } else {
                    Send(fd, "250 ok\r\n");
                }
            }
        }
        ::close(fd);
        done = true;
    }
    static void Send(int fd, const std::string& text) {
        ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    }

    int listener = -1;
    std::thread thread;
};

TEST(ResetMail, GoesBySmtpWhenAServerIsSet) {
    // Declared before the server, so it is destroyed after it and can still take the mail while
    // the server shuts down.
    FakeSmtp smtp;
    BackendConfig config;
    config.smtpUrl = smtp.Url();
    config.mailFrom = "noreply@hollowfen.test";
    TestServer srv(Db::Sqlite, config);
    srv.Account("alice");
    ASSERT_EQ(srv.Post("/account/reset/email", {{"email", "alice@example.org"}}).status, 200);
    // Destroying the server must finish the pending mail: the check of `done` follows at once,
    // with no wait.
    srv.server.reset();
    ASSERT_TRUE(smtp.done.load());
    EXPECT_NE(smtp.received.find("MAIL FROM:<noreply@hollowfen.test>"), std::string::npos)
        << smtp.received;
    EXPECT_NE(smtp.received.find("RCPT TO:<alice@example.org>"), std::string::npos)
        << smtp.received;
    std::smatch code;
    ASSERT_TRUE(std::regex_search(smtp.received, code, std::regex("code is ([0-9]{8})")))
        << smtp.received;
    EXPECT_FALSE(std::filesystem::exists(srv.dir.path() / "outbox"));
    EXPECT_EQ(srv.Log().find(code[1].str()), std::string::npos);
}

TEST(ResetMail, AnUnreachableMailServerIsLoggedNotAnswered) {
    int closedPort = 0;
    {
        FakeSmtp probe;  // nothing listens on its port once it is gone
        closedPort = probe.port;
    }
    BackendConfig config;
    config.smtpUrl = "smtp://127.0.0.1:" + std::to_string(closedPort);
    TestServer srv(Db::Sqlite, config);
    srv.Account("alice");
    // The answer is the same as for an unknown address; the failure goes to the log.
    EXPECT_EQ(srv.Post("/account/reset/email", {{"email", "alice@example.org"}}).status, 200);
    srv.server.reset();
    EXPECT_NE(srv.Log().find("a reset mail was not delivered"), std::string::npos) << srv.Log();
    EXPECT_FALSE(std::filesystem::exists(srv.dir.path() / "outbox"));
}

TEST(ResetMail, AddressesThatWouldBreakAHeaderAreRefused) {
    for (const char* address :
         {"a@x\r\nBcc: all@x", "a@x>", "<a@x", "a b@x", "a@x,b@y", "", "no-at"}) {
        // A line break would add a header, ">" would end the address early in RCPT TO:<...>, and a
        // comma would add a recipient.
        EXPECT_FALSE(Mailer::IsSafeAddress(address)) << address;
    }
    EXPECT_TRUE(Mailer::IsSafeAddress("first.last+tag@example.org"));
    TempDir dir;
    Mailer mailer(MailerConfig{"", "from@x", dir.path() / "outbox"});
    // Send refuses the address by itself and throws before it creates the outbox, so a caller that
    // skips IsSafeAddress is still held to the rule.
    EXPECT_THROW(mailer.Send("a@x\r\nBcc: all@x", "s", "b"), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "outbox"));
}

TEST(ResetMail, TheOutboxKeepsOnlyRecentMails) {
    TempDir dir;
    MailerConfig config{"", "from@x", dir.path() / "outbox"};
    config.outboxMaxFiles = 3;
    Mailer mailer(config);
    auto mails = [&] {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "outbox"))
            files.push_back(entry.path());
        // directory_iterator has no set order. The test takes the last path for the newest mail,
        // so the file names have to sort by time.
        std::sort(files.begin(), files.end());
        return files;
    };
    for (int i = 0; i < 5; ++i) {
        mailer.Send("a@x", "subject", "mail " + std::to_string(i));
        // Distinct times, so that the newest are known.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Of mails 0 to 4 the cap of 3 leaves 2, 3 and 4, in that order in `kept`.
    auto kept = mails();
    ASSERT_EQ(kept.size(), 3u);
    std::ifstream newest(kept.back());
    std::string text((std::istreambuf_iterator<char>(newest)), {});
    EXPECT_NE(text.find("mail 4"), std::string::npos);
    // A mail older than a code's lifetime goes at the next send, however few there are.
    std::filesystem::path aged = kept.front();
    std::filesystem::last_write_time(
        aged, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    // Without mail 3 only mails 2 and 4 remain, below the cap, so the next send can drop mail 2
    // only for its age. Mails 4 and 5 are then the two counted below.
    std::filesystem::remove(kept[1]);
    mailer.Send("a@x", "subject", "mail 5");
    EXPECT_FALSE(std::filesystem::exists(aged));
    EXPECT_EQ(mails().size(), 2u);
}

}  // namespace
}  // namespace hf::backend::test
