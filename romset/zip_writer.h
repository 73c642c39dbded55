// Single-member ZIP archives in the TorrentZip manner: one deflated member with fixed
// times and attributes and a comment that seals the directory, so that one image under
// one name always gives the same bytes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The archive's bytes; empty when the member cannot be stored (deflate failed, a name or
// image too large for a ZIP without its 64-bit extension).
std::vector<unsigned char> singleMemberZip(const std::string& memberName,
                                           const unsigned char* image, std::size_t size);

// Reads the file at path back and checks that it is exactly `expected` and that its one
// member, read through the ZIP reader, is the image under memberName. why gets the
// reason of a failed check.
bool verifySingleMemberZip(const std::string& path, const std::vector<unsigned char>& expected,
                           const std::string& memberName, const unsigned char* image,
                           std::size_t size, std::string& why);
