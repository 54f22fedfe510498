// Sends password-reset mails: by SMTP (libcurl) when a server is configured, otherwise into the
// outbox folder of the data folder for local use.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace hf::backend {

struct MailerConfig {
    // "smtp://host:port" or "smtps://..."; empty writes mails into `outboxDir`.
    std::string smtpUrl;
    // The sender address.
    std::string mailFrom = "hollowfen@localhost";
    std::filesystem::path outboxDir;
    // Told the reason when a mail sent in the background could not be delivered.
    std::function<void(const std::string&)> onSendFailure;
    // Mails kept in the outbox: the oldest beyond this many go, and so does any older than
    // `outboxKeepSeconds` (what they say is no longer valid by then).
    int outboxMaxFiles = 100;
    std::int64_t outboxKeepSeconds = 600;
    // Mails waiting for SMTP at most; beyond it Send refuses.
    std::size_t queueLimit = 1000;
};

class Mailer {
public:
    explicit Mailer(MailerConfig config);
    // Delivers the mails still queued, then stops the sending thread.
    ~Mailer();
    Mailer(const Mailer&) = delete;
    Mailer& operator=(const Mailer&) = delete;

    // Sends one plain-text mail: written to the outbox at once, or queued for SMTP on a thread of
    // its own (so the time a request takes does not tell whether a mail went out). Throws
    // std::runtime_error for an unsafe address, when the outbox cannot be written or when the
    // SMTP queue is full.
    void Send(const std::string& to, const std::string& subject, const std::string& body);
    // True when `address` is safe inside a mail header (no line breaks or control characters).
    static bool IsSafeAddress(const std::string& address);

private:
    void SendSmtp(const std::string& to, const std::string& message);
    void WriteOutbox(const std::string& message);
    // Removes outbox mails beyond the count or the age kept (outboxMutex held).
    void PruneOutbox();
    void SendQueued();

    MailerConfig config;
    std::mutex outboxMutex;
    // Mails waiting for SMTP (recipient, message), guarded by queueMutex.
    std::mutex queueMutex;
    std::condition_variable queued;
    std::deque<std::pair<std::string, std::string>> queue;
    bool stopping = false;
    // Started with the first SMTP mail.
    std::thread sender;
};

}  // namespace hf::backend
