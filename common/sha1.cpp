#include "sha1.h"

#include <openssl/evp.h>

struct Sha1Stream::Context {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(md); }
};

Sha1Digest sha1Of(const uint8_t* bytes, size_t size) {
    Sha1Digest digest{};
    unsigned int length = 0;
    EVP_Digest(bytes, size, digest.data(), &length, EVP_sha1(), nullptr);
    return digest;
}

Sha1Stream::Sha1Stream() : context_(std::make_unique<Context>()) {
    ok_ = context_->md && EVP_DigestInit_ex(context_->md, EVP_sha1(), nullptr) == 1;
}

Sha1Stream::~Sha1Stream() = default;

void Sha1Stream::update(const uint8_t* bytes, size_t size) {
    if (ok_) ok_ = EVP_DigestUpdate(context_->md, bytes, size) == 1;
}

Sha1Digest Sha1Stream::finish() {
    Sha1Digest digest{};
    unsigned int length = 0;
    if (ok_) ok_ = EVP_DigestFinal_ex(context_->md, digest.data(), &length) == 1 && length == 20;
    if (!ok_) digest = {};
    return digest;
}
