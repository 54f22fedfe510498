// Sends password-reset mails: by SMTP (libcurl) when a server is configured, otherwise into the
// outbox folder of the data folder for local use.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>

namespace hf::backend {

struct MailerConfig {
    // "smtp://host:port" or "smtps://..."; empty writes mails into `outboxDir`.
    std::string smtpUrl;
    // The sender address.
    std::string mailFrom = "hollowfen@localhost";
    std::filesystem::path outboxDir;
};

class Mailer {
public:
    explicit Mailer(MailerConfig config);
    // Sends one plain-text mail. Throws std::runtime_error when it cannot be sent or stored.
    void Send(const std::string& to, const std::string& subject, const std::string& body);
    // True when `address` is safe inside a mail header (no line breaks or control characters).
    static bool IsSafeAddress(const std::string& address);

private:
    void SendSmtp(const std::string& to, const std::string& message);
    void WriteOutbox(const std::string& message);

    MailerConfig config;
    std::mutex outboxMutex;
};

}  // namespace hf::backend
