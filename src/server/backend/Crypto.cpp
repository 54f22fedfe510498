/*
 * Wraps libsodium for password hashes, random tokens, digests and decoding. Functions that call
 * into libsodium's hashing, random or base64 code first run InitCrypto, so callers need no setup
 * step. A stored hash carries its own salt and cost: VerifyPassword needs no cost argument, and
 * PasswordNeedsRehash compares the stored cost with the wanted one. The only shared state is an
 * atomic counter of password checks.
 */
#include "server/backend/Crypto.h"

#include <atomic>
#include <stdexcept>
#include <vector>

#include <sodium.h>

namespace hf::backend {
namespace {

std::atomic<std::uint64_t> passwordChecks{0};

}  // namespace

void InitCrypto() {
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium failed to initialise");
}

std::string HashPassword(std::string_view password, const PasswordCost& cost) {
    InitCrypto();
    char out[crypto_pwhash_STRBYTES];
    // A fresh random salt goes into each hash, so hashing one password twice gives different
    // strings; compare through VerifyPassword, not by equality.
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), cost.opsLimit, cost.memLimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw std::runtime_error("password hashing ran out of memory");
    }
    return std::string(out);
}

bool VerifyPassword(std::string_view password, const std::string& encodedHash) {
    InitCrypto();
    // The size limit includes the terminating zero. Rejected strings return before the counter,
    // which therefore counts only attempts handed to libsodium.
    if (encodedHash.empty() || encodedHash.size() >= crypto_pwhash_STRBYTES)
        return false;
    ++passwordChecks;
    return crypto_pwhash_str_verify(encodedHash.c_str(), password.data(), password.size()) == 0;
}

std::uint64_t PasswordChecks() {
    return passwordChecks.load();
}

bool PasswordNeedsRehash(const std::string& encodedHash, const PasswordCost& cost) {
    InitCrypto();
    // libsodium returns 1 for other parameters and -1 for a malformed hash, so both count as
    // needing a rehash.
    return crypto_pwhash_str_needs_rehash(encodedHash.c_str(), cost.opsLimit, cost.memLimit) != 0;
}

std::string RandomHex(std::size_t bytes) {
    InitCrypto();
    std::vector<unsigned char> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    // One extra character holds the terminator sodium_bin2hex writes: 16 bytes need 33, then
    // shrink to 32.
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
    hex.resize(bytes * 2);
    sodium_memzero(raw.data(), raw.size());
    return hex;
}

std::string RandomDigits(int digits) {
    InitCrypto();
    std::string code;
    code.reserve(static_cast<std::size_t>(digits));
    for (int i = 0; i < digits; ++i)
        code.push_back(static_cast<char>('0' + randombytes_uniform(10)));
    return code;
}

std::string Sha256Hex(std::string_view text) {
    InitCrypto();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return std::string(hex, crypto_hash_sha256_BYTES * 2);
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    // An empty view may have a null data pointer, so it never reaches sodium_memcmp.
    if (a.empty())
        return true;
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool IsLowerHex(std::string_view text, std::size_t length) {
    if (text.size() != length)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
    InitCrypto();
    if (text.size() % 4 != 0)
        return std::nullopt;
    // Upper bound before padding is known: "TQ==" gets 3 bytes, then shrinks to 1.
    std::string out(text.size() / 4 * 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium can stop at a foreign character and still report success, so
    // the end must match the input's.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                          text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

}  // namespace hf::backend
