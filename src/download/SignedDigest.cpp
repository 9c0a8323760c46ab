/*
 * Hashes the signed text, a NUL and the signature stripped of blanks, in that order.
 */
#include "download/SignedDigest.h"

#include <openssl/evp.h>

#include "message/Header.h"

namespace download {

std::string SignedDigest(const ReceivedMessage& message) {
    std::string input(message::SignedPart(message.Text()));
    // Text() ends before the first NUL, so this byte marks unambiguously where the signature
    // starts.
    input += '\0';
    for (char c : message.signature)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') input += c;
    std::string digest(32, '\0');
    unsigned int length = 0;
    EVP_Digest(input.data(), input.size(), reinterpret_cast<unsigned char*>(digest.data()), &length,
               EVP_sha256(), nullptr);
    digest.resize(length);
    return digest;
}

}  // namespace download
