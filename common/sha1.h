// SHA-1 (FIPS 180-1), computed in this one place for both programs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

using Sha1Digest = std::array<uint8_t, 20>;

Sha1Digest sha1Of(const uint8_t* bytes, size_t size);

// The digest of bytes that arrive in parts (a file copied block by block).
class Sha1Stream {
  public:
    Sha1Stream();
    ~Sha1Stream();
    Sha1Stream(const Sha1Stream&) = delete;
    Sha1Stream& operator=(const Sha1Stream&) = delete;
    // False once the library refused (no memory); the digest is then all zero.
    bool ok() const { return ok_; }
    void update(const uint8_t* bytes, size_t size);
    Sha1Digest finish();

  private:
    struct Context;
    std::unique_ptr<Context> context_;
    bool ok_ = false;
};
