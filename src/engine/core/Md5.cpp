/*
 * Computes MD5 digests through OpenSSL's EVP interface and turns bytes into hexadecimal text; the
 * text form of a digest chains the two steps.
 */
#include "engine/core/Md5.h"

#include <memory>
#include <stdexcept>

#include <openssl/evp.h>

namespace hf {

Md5Digest Md5(std::string_view bytes) {
    // The deleter frees the context on the throwing path too.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    Md5Digest out{};
    unsigned int len = 0;
    // Short-circuiting keeps the calls in order and stops at the first failure.
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), out.data(), &len) != 1 || len != out.size()) {
        throw std::runtime_error("MD5 digest failed");
    }
    return out;
}

std::string HexUpper(const std::uint8_t* data, std::size_t size) {
    static constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // High half first: 0xA7 becomes "A7".
        out.push_back(HEX_DIGITS[data[i] >> 4]);
        out.push_back(HEX_DIGITS[data[i] & 0x0F]);
    }
    return out;
}

std::string Md5HexUpper(std::string_view bytes) {
    Md5Digest d = Md5(bytes);
    return HexUpper(d.data(), d.size());
}

}  // namespace hf
