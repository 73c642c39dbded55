// Helpers shared by the QuorVBoy tests: a scratch directory that is also the start and
// program directory, synthetic cartridge images and a fresh run state.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "catalogue.h"
#include "config.h"
#include "messages.h"
#include "naming.h"
#include "reports.h"
#include "run_settings.h"

namespace quortest {

namespace fs = std::filesystem;

// The synthetic homebrew images whose checksums some catalogue rows carry: 8192 bytes
// from a linear congruential generator seeded by the row, starting with the ROM signature.
inline std::vector<unsigned char> makeImage(int seed, std::size_t size = 8192) {
    std::vector<unsigned char> bytes(size);
    std::uint32_t x = 0x9E3779B9u * static_cast<std::uint32_t>(seed + 1);
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(x >> 24);
    }
    const unsigned char signature[4] = {0x60, 0xBC, 0x01, 0x05};
    std::copy(signature, signature + 4, bytes.begin());
    return bytes;
}

inline std::uint32_t crcOf(const std::vector<unsigned char>& bytes) {
    return static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
}

// Changes the last four bytes so that the image gets the given CRC-32 (CRC-32 is affine
// in its input bits, so this is a 32x32 linear system over GF(2)).
inline void forgeCrc(std::vector<unsigned char>& bytes, std::uint32_t target) {
    const std::size_t at = bytes.size() - 4;
    auto crcWith = [&](std::uint32_t tail) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<unsigned char>(tail >> (8 * i));
        return crcOf(bytes);
    };
    const std::uint32_t base = crcWith(0);
    std::uint32_t column[32];
    for (int i = 0; i < 32; ++i)
        column[i] = crcWith(1u << i) ^ base;
    // Gaussian elimination: rows are output bits, unknowns the 32 tail bits.
    std::uint32_t rowsA[32] = {};
    std::uint32_t rhs = target ^ base;
    for (int bit = 0; bit < 32; ++bit)
        for (int i = 0; i < 32; ++i)
            if (column[i] >> bit & 1) rowsA[bit] |= 1u << i;
    std::uint32_t rhsBits[32];
    for (int bit = 0; bit < 32; ++bit)
        rhsBits[bit] = rhs >> bit & 1;
    int pivotRow = 0;
    int pivotCol[32];
    for (int col = 0; col < 32 && pivotRow < 32; ++col) {
        int found = -1;
        for (int r = pivotRow; r < 32; ++r)
            if (rowsA[r] >> col & 1) {
                found = r;
                break;
            }
        if (found < 0) continue;
        std::swap(rowsA[found], rowsA[pivotRow]);
        std::swap(rhsBits[found], rhsBits[pivotRow]);
        for (int r = 0; r < 32; ++r)
            if (r != pivotRow && (rowsA[r] >> col & 1)) {
                rowsA[r] ^= rowsA[pivotRow];
                rhsBits[r] ^= rhsBits[pivotRow];
            }
        pivotCol[pivotRow++] = col;
    }
    std::uint32_t tail = 0;
    for (int r = 0; r < pivotRow; ++r)
        if (rhsBits[r]) tail |= 1u << pivotCol[r];
    crcWith(tail);
}

// An image that carries the CRC-32 (not the SHA-1) of the given catalogue row.
inline std::vector<unsigned char> imageWithCrcOf(int row, int seed = 1000) {
    auto bytes = makeImage(seed);
    loadKnownImages();
    forgeCrc(bytes, knownImageData[row].crc);
    return bytes;
}

inline void writeFile(const fs::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline void writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs each test in a fresh directory that is current, startDir and programDir, with
// the run-wide state of the program reset.
class QuorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "quortest.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::current_path(dir_);
        settings = RunSettings{};
        settings.quiet = false;
        // The user's DAT store lies in the scratch folder.
        if (const char* data = std::getenv("XDG_DATA_HOME")) previousData_ = data;
        setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        startDir = dir_.string();
        programDir = dir_.string() + "/";
        resetConfiguration();
        loadKnownImages();
        lastIdentity = ImageIdentity{};
        resetPlacement();
        temporaryNamesUsed = false;
        closeMessageLog();
        closeScanListing();
    }
    void TearDown() override {
        closeMessageLog();
        closeScanListing();
        freeImageBuffer();
        fs::current_path(previous_);
        if (previousData_.empty())
            unsetenv("XDG_DATA_HOME");
        else
            setenv("XDG_DATA_HOME", previousData_.c_str(), 1);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // Puts the image into imageBuffer the way the readers do.
    void load(const std::vector<unsigned char>& bytes) {
        ASSERT_TRUE(ensureImageBuffer(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), imageBuffer);
    }
    fs::path dir_;
    fs::path previous_;
    std::string previousData_;
};

// Runs fn with standard output captured and returns what it printed.
template <typename Fn> std::string stdoutOf(Fn fn) {
    ::testing::internal::CaptureStdout();
    fn();
    return ::testing::internal::GetCapturedStdout();
}

// In a child process: becomes the QuorVBoy of the folder prog with args, the user's DAT
// store under root/data, scratch like the rest.
[[noreturn]] inline void execQuorVBoy(const fs::path& prog, const fs::path& root,
                                      const std::vector<std::string>& args) {
    std::vector<char*> argv;
    const std::string exe = (prog / "QuorVBoy").string();
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    execv(exe.c_str(), argv.data());
    _exit(127);
}

} // namespace quortest
