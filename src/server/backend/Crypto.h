// Password hashing, random tokens and constant-time checks for the backend (libsodium).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hf::backend {

// Argon2id cost; the defaults meet the recommended minimum (19 MiB, 2 passes).
struct PasswordCost {
    // Number of passes over memory; at least 1.
    std::uint64_t opsLimit = 2;
    // Memory in bytes; at least 8 KiB.
    std::size_t memLimit = 19u * 1024u * 1024u;
};

// Initialises libsodium once; safe to call from any thread. Throws when it cannot start.
void InitCrypto();

// Returns the encoded Argon2id hash of `password` (salt and parameters included).
std::string HashPassword(std::string_view password, const PasswordCost& cost);

// True when `password` matches `encodedHash` (from HashPassword); false for a malformed hash.
bool VerifyPassword(std::string_view password, const std::string& encodedHash);

// The number of passwords VerifyPassword has checked against a hash in this process (the limits
// on logins are judged by it).
std::uint64_t PasswordChecks();

// True when `encodedHash` was made with other parameters than `cost`.
bool PasswordNeedsRehash(const std::string& encodedHash, const PasswordCost& cost);

// Returns `bytes` random bytes as lower-case hexadecimal (2 * bytes characters).
std::string RandomHex(std::size_t bytes);

// Returns a random decimal code of `digits` digits (leading zeros kept).
std::string RandomDigits(int digits);

// Returns the SHA-256 digest of `text` as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view text);

// Compares two strings in time that depends only on their lengths.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

// True when `text` is exactly `length` lower-case hexadecimal digits.
bool IsLowerHex(std::string_view text, std::size_t length);

// Decodes standard base64 (with padding, no line breaks); nullopt when invalid.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace hf::backend
