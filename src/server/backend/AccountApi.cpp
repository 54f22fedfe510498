// Account routes: register, login, token refresh and password reset by mailed code.
#include <chrono>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "server/backend/Api.h"
#include "server/backend/ApiJson.h"
#include "server/backend/Crypto.h"

namespace hf::backend {
namespace {

// Length is counted in bytes, which equals characters here because only ASCII passes. The ranges
// are spelled out so that the result does not depend on the locale.
bool IsValidUsername(const std::string& name) {
    if (name.size() < 4 || name.size() > 12)
        return false;
    for (char c : name) {
        bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

// Counted in bytes of the password as sent. Registration and reset apply it; login does not.
constexpr std::size_t PASSWORD_MIN_LENGTH = 8;

// Folds ASCII letters only, which covers every letter IsValidUsername admits. Login uses it to
// build its limit key, so "Anna" and "ANNA" draw on one counter.
std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

namespace {

// The shared counters named by the configuration, or null; throws for a malformed URL.
std::unique_ptr<RedisCounters> OpenSharedCounters(const BackendConfig& config, std::int64_t now) {
    if (config.redisUrl.empty())
        return nullptr;
    RedisCountersConfig shared;
    std::string error;
    // This runs inside the Api constructor's initialiser list, so a malformed URL stops the Api
    // from being built at all.
    if (!ParseRedisUrl(config.redisUrl, &shared.target, &error))
        throw std::runtime_error(error);
    shared.password = config.redisPassword;
    shared.timeoutMs = config.redisTimeoutMs;
    shared.log = config.log;
    auto counters = std::make_unique<RedisCounters>(std::move(shared));
    config.log->info("backend: login and request limits shared through {}", counters->Describe());
    counters->Check(now);
    return counters;
}

}  // namespace

// Members are initialised in the order Api.h declares them, and that order matters. config comes
// first because Now() reads its clock while the shared counters are opened; the counters come
// before the limits, which each take their raw pointer. Destruction runs backwards, so the limits
// go before the counters they point to. Moving these members in the header can break this.
Api::Api(const BackendConfig& configIn, Storage& storageIn)
    : config(configIn),
      storage(storageIn),
      mailer(MailerConfig{configIn.smtpUrl, configIn.mailFrom, configIn.dataDir / "outbox",
                          [log = configIn.log](const std::string& reason) {
                              // The callback holds its own copy of the logger pointer rather than
                              // the Api, because the mailer may still report failures while it is
                              // being destroyed.
                              log->error("backend: a reset mail was not delivered: {}", reason);
                          },
                          configIn.outboxMaxFiles, CODE_LIFETIME}),
      sharedCounters(OpenSharedCounters(configIn, Now())),
      loginAttempts("login", configIn.loginFailureLimit, configIn.loginWindowSeconds,
                    sharedCounters.get()),
      resetRequests("reset-request", configIn.resetRequestsPerHour, 3600, sharedCounters.get()),
      resetMails("reset-mail", configIn.resetMailsPerHour, 3600, sharedCounters.get()),
      resetTries("reset-code", configIn.loginFailureLimit, configIn.loginWindowSeconds,
                 sharedCounters.get()),
      registrations("register", configIn.registrationsPerHour, 3600, sharedCounters.get()),
      uploads("upload", configIn.uploadsPerHour, 3600, sharedCounters.get()) {
    InitCrypto();
}

// Seconds since the Unix epoch, or whatever the configured clock returns. Token and code expiry,
// limit windows and purging all take their time from here, so a replaced clock moves them
// together.
std::int64_t Api::Now() const {
    if (config.clock)
        return config.clock();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Reply Api::Error(int status, const std::string& reason) {
    return Reply{status, nlohmann::json{{"error", reason}}.dump(), {}};
}

void Api::PurgeNow() {
    std::int64_t now = Now();
    {
        std::lock_guard lock(purgeMutex);
        // At most one purge per 600 seconds: after one at 1000, a call at 1599 returns and one at
        // 1600 purges.
        if (now - lastPurge < 600)
            return;
        // The time is set before the purge and the lock is released before the storage call, so
        // concurrent logins skip the work instead of waiting for it.
        lastPurge = now;
    }
    storage.PurgeExpired(now);
}

std::optional<UserRecord> Api::Authenticate(const nlohmann::json& body) {
    std::string token;
    if (!ReadString(body, "token", token))
        return std::nullopt;
    // A missing token reads as "" and is refused here, before any hashing or query. The length of
    // 64 must match what IssueToken gets from RandomHex(32).
    if (!IsLowerHex(token, 64))
        return std::nullopt;
    std::string hash = Sha256Hex(token);
    auto record = storage.FindToken(hash);
    if (!record || !ConstantTimeEquals(record->tokenHash, hash))
        return std::nullopt;
    // The purge runs only now and then, so expired tokens can still be stored and must be refused
    // here. A token is already invalid in the second it expires.
    if (record->expiresAt <= Now())
        return std::nullopt;
    return storage.FindUserById(record->userId);
}

// Here `replacing` is the hash of the old token, not the token itself. With an empty one a token
// is added and `replaced` is left untouched, so it may be null; otherwise it must point to a bool.
// The new token is returned even when the replacement failed, so the caller has to look at
// `replaced` before handing it out.
std::string Api::IssueToken(std::int64_t userId, const std::string& replacing, bool* replaced) {
    std::string token = RandomHex(32);
    std::string hash = Sha256Hex(token);
    std::int64_t expires = Now() + TOKEN_LIFETIME;
    if (replacing.empty()) {
        storage.AddToken(hash, userId, expires);
    } else {
        *replaced = storage.ReplaceToken(replacing, hash, userId, expires);
    }
    return token;
}

Reply Api::Register(const std::string& body, const std::string& remoteAddr) {
    auto json = ParseObject(body);
    if (!json)
        return Error(400, "body is not a JSON object");
    std::string username, password, email;
    if (!ReadString(*json, "username", username) || !ReadString(*json, "password", password) ||
        !ReadString(*json, "email", email)) {
        return Error(400, "username, password and email must be strings");
    }
    if (!IsValidUsername(username)) {
        return Error(400, "user name must be 4 to 12 letters, digits or _");
    }
    if (password.size() < PASSWORD_MIN_LENGTH)
        return Error(400, "password is too short");
    if (!Mailer::IsSafeAddress(email))
        return Error(400, "e-mail address is not valid");
    // This early look spares a doomed request the costly password hash and keeps it from using up
    // the address's registrations. It does not reserve the name.
    if (storage.FindUserByName(username) || storage.FindUserByEmail(email)) {
        return Error(409, "user name or e-mail already registered");
    }
    if (!registrations.Acquire({"addr:" + remoteAddr}, Now()))
        return Error(429, "too many registrations from this address, try again later");
    auto id =
        storage.CreateUser(username, email, HashPassword(password, config.passwordCost), Now());
    // Another request can take the name or address between the lookup above and the insert, so the
    // result of CreateUser decides.
    if (!id)
        return Error(409, "user name or e-mail already registered");
    config.log->info("backend: registered user {} (id {})", username, *id);
    // The id travels as a JSON string, such as {"id":"42"}, not as a number.
    return Reply{200, nlohmann::json{{"id", std::to_string(*id)}}.dump(), {}};
}

Reply Api::Login(const std::string& body, const std::string& remoteAddr) {
    auto json = ParseObject(body);
    if (!json)
        return Error(400, "body is not a JSON object");
    std::string username, password;
    if (!ReadString(*json, "username", username) || !ReadString(*json, "password", password)) {
        return Error(400, "username and password must be strings");
    }
    std::int64_t now = Now();
    // Built from the name as typed, before the lookup, so attempts on unknown names are counted as
    // well.
    std::string nameKey = "name:" + Lower(username);
    std::string addrKey = "addr:" + remoteAddr;
    // The attempt counts before the password is checked, so concurrent tries cannot pass the
    // limit together; a good login then takes it back.
    if (!loginAttempts.Acquire({nameKey, addrKey}, now)) {
        return Error(429, "too many failed logins, try again later");
    }
    // Only attempts that passed the limit get here, and PurgeNow itself returns early when the
    // last purge is recent.
    PurgeNow();
    auto user = storage.FindUserByName(username);
    if (!user)
        return Error(404, "wrong user name or password");
    if (!VerifyPassword(password, user->passwordHash)) {
        config.log->info("backend: failed login for {}", user->username);
        return Error(401, "wrong user name or password");
    }
    // The name's count is dropped whole, but the address gets back just this one attempt. Clearing
    // the address too would let one good login wipe out the failures made from there against other
    // names.
    loginAttempts.Clear(nameKey, now);
    loginAttempts.Refund(addrKey, now);
    // The plain password is at hand only during a request, so a hash made with another cost is
    // renewed here, once the password has been verified.
    if (PasswordNeedsRehash(user->passwordHash, config.passwordCost)) {
        storage.SetPasswordHash(user->id, HashPassword(password, config.passwordCost));
    }
    // An empty `replacing` adds a token beside the existing ones, so logins on other devices stay
    // valid.
    std::string token = IssueToken(user->id, "", nullptr);
    config.log->info("backend: login of {}", user->username);
    return Reply{200, nlohmann::json{{"token", token}, {"username", user->username}}.dump(), {}};
}

Reply Api::RefreshAuth(const std::string& body) {
    auto json = ParseObject(body);
    if (!json)
        return Error(400, "body is not a JSON object");
    auto user = Authenticate(*json);
    if (!user)
        return Error(401, "token is not valid");
    std::string old;
    // The result can be ignored: Authenticate has already read the same member successfully.
    ReadString(*json, "token", old);
    bool replaced = false;
    std::string token = IssueToken(user->id, Sha256Hex(old), &replaced);
    // A second refresh racing with this one already used the old token.
    if (!replaced)
        return Error(401, "token is not valid");
    return Reply{200, nlohmann::json{{"token", token}, {"username", user->username}}.dump(), {}};
}

Reply Api::ResetEmail(const std::string& body, const std::string& remoteAddr) {
    auto json = ParseObject(body);
    if (!json)
        return Error(400, "body is not a JSON object");
    std::string email;
    if (!ReadString(*json, "email", email))
        return Error(400, "email must be a string");
    if (!Mailer::IsSafeAddress(email))
        return Error(400, "e-mail address is not valid");
    std::int64_t now = Now();
    // Counted for known and unknown addresses alike, so the refusal tells nothing either.
    if (!resetRequests.Acquire({"addr:" + remoteAddr}, now))
        return Error(429, "too many reset requests from this address, try again later");
    // The answer is the same whether or not the address is known.
    auto user = storage.FindUserByEmail(email);
    if (!user)
        return Reply{200, "{}", {}};
    auto pending = storage.FindResetCode(user->id);
    // With CODE_MAX_TRIES at 5, a live code with five wrong tries blocks a new mail, while an
    // expired one does not.
    if (pending && pending->expiresAt > now && pending->attempts >= CODE_MAX_TRIES) {
        // A new code would inherit the spent tries; none is sent until the old one expires.
        config.log->info("backend: reset mail for user {} not sent: its tries are spent",
                         user->username);
        return Reply{200, "{}", {}};
    }
    // Limits mails per account, however many addresses the requests come from. It follows the
    // check for spent tries, so a mail that would not be sent anyway does not use up the
    // allowance.
    if (!resetMails.Acquire({"user:" + std::to_string(user->id)}, now)) {
        config.log->info("backend: reset mail for user {} not sent: too many this hour",
                         user->username);
        return Reply{200, "{}", {}};
    }
    std::string code = RandomDigits(8);
    // Only the hash is stored; the code itself goes out in the mail alone. Storing comes before
    // sending, so a code that arrives can already be checked.
    storage.SetResetCode(ResetCodeRecord{user->id, Sha256Hex(code), now + CODE_LIFETIME, 0}, now);
    try {
        // The mail goes to the stored address, not the typed one. Its text names 10 minutes, which
        // has to change together with CODE_LIFETIME.
        mailer.Send(user->email, "Hollowfen password reset",
                    "Hello " + user->username + ",\r\n\r\nyour password reset code is " + code +
                        "\r\nIt is valid for 10 minutes.\r\n");
        config.log->info("backend: reset code mailed to user {}", user->username);
    } catch (const std::exception& e) {
        // A failure is logged but not reported, since a different answer would reveal that the
        // address is known.
        config.log->error("backend: reset mail for user {} failed: {}", user->username, e.what());
    }
    return Reply{200, "{}", {}};
}

Reply Api::ResetCode(const std::string& body, const std::string& remoteAddr) {
    auto json = ParseObject(body);
    if (!json)
        return Error(400, "body is not a JSON object");
    std::string email, code, newPassword;
    if (!ReadString(*json, "email", email) || !ReadString(*json, "code", code) ||
        !ReadString(*json, "newPassword", newPassword)) {
        return Error(400, "email, code and newPassword must be strings");
    }
    // Checked before the try is counted, so a short password costs neither a try nor the code.
    if (newPassword.size() < PASSWORD_MIN_LENGTH)
        return Error(400, "password is too short");
    // Wrong codes count against the address. The try is counted before the code is checked, so
    // concurrent tries cannot pass the limit together, and taken back when no new wrong code was
    // checked (the game retries a failed request with the same code).
    std::string addrKey = "addr:" + remoteAddr;
    if (!resetTries.Acquire({addrKey}, Now()))
        return Error(429, "too many wrong codes from this address, try again later");
    // Gives the counted try back and passes the reply through. Used for the exits where no code
    // was compared, and where a matching code could not be consumed.
    auto uncounted = [&](Reply reply) {
        resetTries.Refund(addrKey, Now());
        return reply;
    };
    auto user = storage.FindUserByEmail(email);
    if (!user)
        return uncounted(Error(401, "wrong code"));
    auto pending = storage.FindResetCode(user->id);
    if (!pending)
        return uncounted(Error(401, "wrong code"));
    if (pending->expiresAt <= Now())
        return uncounted(Error(410, "code expired, request a new one"));
    if (pending->attempts >= CODE_MAX_TRIES) {
        return uncounted(
            Error(410, "too many wrong codes, request a new one once 10 minutes have passed"));
    }
    std::string hash = Sha256Hex(code);
    if (!ConstantTimeEquals(hash, pending->codeHash)) {
        // The failure count is compared with the one read earlier. With 2 attempts read, a result
        // of 3 means a new wrong code and the address keeps its try; a result of 2 means nothing
        // was added, and the try is returned.
        if (storage.AddResetFailure(user->id, hash) <= pending->attempts)
            resetTries.Refund(addrKey, Now());
        return Error(401, "wrong code");
    }
    // The record was read some steps ago and may have been used or replaced since, so the password
    // changes only if consuming the code succeeds now.
    if (!storage.ConsumeResetCode(user->id, hash))
        return uncounted(Error(401, "wrong code"));
    resetTries.Refund(addrKey, Now());
    // The new hash goes in before the tokens are deleted; the other way round, the old password
    // could still earn a fresh token in between.
    storage.SetPasswordHash(user->id, HashPassword(newPassword, config.passwordCost));
    // A new password ends every login made with the old one.
    storage.DeleteUserTokens(user->id);
    config.log->info("backend: password reset for user {}", user->username);
    return Reply{200, "{}", {}};
}

}  // namespace hf::backend
