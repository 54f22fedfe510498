/*
 * Hands a mail over in one of two ways: straight to a file in the outbox folder, or through a
 * queue that one background thread empties by SMTP. Send checks the addresses, builds the message
 * and picks the way by whether an SMTP URL is configured. The queue, the stopping flag and the
 * start of the thread share queueMutex, which is free while a mail is on its way. Failures to
 * write a file reach the caller of Send, while SMTP failures reach onSendFailure.
 */
#include "server/backend/Mailer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include "server/backend/Crypto.h"

namespace hf::backend {
namespace {

struct UploadState {
    const std::string* text;
    std::size_t offset = 0;
};

// libcurl calls this repeatedly for the next piece, at most size * count bytes. The offset carries
// over between calls, and the 0 returned once everything is copied ends the upload.
std::size_t ReadMessage(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* state = static_cast<UploadState*>(user);
    std::size_t left = state->text->size() - state->offset;
    std::size_t n = std::min(left, size * count);
    std::memcpy(buffer, state->text->data() + state->offset, n);
    state->offset += n;
    return n;
}

}  // namespace

Mailer::Mailer(MailerConfig configIn) : config(std::move(configIn)) {
    // libcurl's global set-up is not thread-safe: do it here, before request threads exist.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool Mailer::IsSafeAddress(const std::string& address) {
    if (address.empty() || address.size() > 254)
        return false;
    // Read as unsigned, so bytes of UTF-8 text (0x80 and up) are not mistaken for control
    // characters.
    for (unsigned char c : address) {
        if (c < 0x20 || c == 0x7f || c == '<' || c == '>' || c == ',' || c == ' ')
            return false;
    }
    return address.find('@') != std::string::npos;
}

void Mailer::Send(const std::string& to, const std::string& subject, const std::string& body) {
    if (!IsSafeAddress(to) || !IsSafeAddress(config.mailFrom)) {
        throw std::runtime_error("mail address refused");
    }
    std::string message = "From: <" + config.mailFrom + ">\r\nTo: <" + to +
                          ">\r\nSubject: " + subject +
                          "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body + "\r\n";
    if (config.smtpUrl.empty()) {
        WriteOutbox(message);
        return;
    }
    std::lock_guard lock(queueMutex);
    if (queue.size() >= config.queueLimit)
        throw std::runtime_error("the mail queue is full");
    queue.emplace_back(to, std::move(message));
    // Started under the lock, so concurrent first mails cannot start two threads.
    if (!sender.joinable())
        sender = std::thread([this] { SendQueued(); });
    queued.notify_one();
}

Mailer::~Mailer() {
    {
        std::lock_guard lock(queueMutex);
        stopping = true;
    }
    queued.notify_all();
    if (sender.joinable())
        sender.join();
}

void Mailer::SendQueued() {
    std::unique_lock lock(queueMutex);
    while (true) {
        queued.wait(lock, [&] { return stopping || !queue.empty(); });
        // An empty queue here means stopping: the thread ends only once nothing is left, which is
        // what lets the destructor deliver the rest.
        if (queue.empty())
            return;
        auto [to, message] = std::move(queue.front());
        queue.pop_front();
        // One mail can take up to 30 seconds; with the lock held, each Send would wait for it.
        lock.unlock();
        try {
            SendSmtp(to, message);
        } catch (const std::exception& e) {
            // The failed mail is dropped, not queued again, and the thread goes on with the next.
            if (config.onSendFailure)
                config.onSendFailure(e.what());
        }
        lock.lock();
    }
}

void Mailer::SendSmtp(const std::string& to, const std::string& message) {
    CURL* curl = curl_easy_init();
    if (!curl)
        throw std::runtime_error("cannot start the mail client");
    std::string from = "<" + config.mailFrom + ">";
    std::string rcpt = "<" + to + ">";
    curl_slist* recipients = curl_slist_append(nullptr, rcpt.c_str());
    // libcurl keeps only pointers to the recipient list and to this state, so both must live until
    // the transfer is over.
    UploadState state{&message};
    curl_easy_setopt(curl, CURLOPT_URL, config.smtpUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadMessage);
    curl_easy_setopt(curl, CURLOPT_READDATA, &state);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // Keeps libcurl from using signals for time-outs, which do not suit a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK)
        throw std::runtime_error(std::string("mail not sent: ") + curl_easy_strerror(rc));
}

void Mailer::WriteOutbox(const std::string& message) {
    std::lock_guard lock(outboxMutex);
    std::error_code ec;
    std::filesystem::create_directories(config.outboxDir, ec);
    auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    // The name comes from the clock and random digits only, never from the address.
    std::string name = std::to_string(stamp) + "-" + RandomHex(4);
    // Written under another ending and renamed when complete, so a reader of .eml files does not
    // see half a mail.
    auto temp = config.outboxDir / (name + ".tmp");
    auto final = config.outboxDir / (name + ".eml");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << message;
        if (!out.flush())
            throw std::runtime_error("cannot write to the outbox");
    }
    // The mail holds a reset code: only the server's user may read it.
    std::filesystem::permissions(
        temp, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        std::filesystem::perm_options::replace, ec);
    std::filesystem::rename(temp, final, ec);
    if (ec)
        throw std::runtime_error("cannot write to the outbox: " + ec.message());
    PruneOutbox();
}

void Mailer::PruneOutbox() {
    std::error_code ec;
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> mails;
    for (const auto& entry : std::filesystem::directory_iterator(config.outboxDir, ec)) {
        if (entry.path().extension() != ".eml")
            continue;
        auto time = entry.last_write_time(ec);
        if (!ec)
            mails.emplace_back(time, entry.path());
    }
    std::sort(mails.begin(), mails.end());
    auto oldest = std::filesystem::file_time_type::clock::now() -
                  std::chrono::seconds(config.outboxKeepSeconds);
    // At least 1, so a setting of 0 or less does not make the count alone remove the newest mail.
    std::size_t keep = static_cast<std::size_t>(std::max(1, config.outboxMaxFiles));
    // The oldest come first, so size - i counts the mails from this one to the newest. With 102
    // mails and 100 to keep, i = 0 and 1 give 102 and 101 and go; i = 2 gives 100 and stays unless
    // it is too old.
    for (std::size_t i = 0; i < mails.size(); ++i) {
        if (mails.size() - i > keep || mails[i].first < oldest)
            std::filesystem::remove(mails[i].second, ec);
    }
}

}  // namespace hf::backend
