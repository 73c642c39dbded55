// gzip files made by the gzip program: the trailer and reading the data, also when the
// trailer does not tell the truth.
#include "gzip.h"
#include "scan_support.h"

#include <zlib.h>

using namespace scantest;

namespace {

class GzipReader : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        data_ = sampleBytes(100000, 3);
        writeBytes(path("image.vb"), data_);
        ASSERT_EQ(run("cd " + dir_ + " && gzip -k image.vb"), 0);
        gz_ = readBytes(path("image.vb.gz"));
    }
    // A copy of the gzip file with its trailer's length set to isize.
    void writeWithLength(const std::string& name, std::uint32_t isize) {
        Bytes b = gz_;
        for (int i = 0; i < 4; ++i)
            b[b.size() - 4 + i] = std::uint8_t(isize >> (8 * i));
        writeBytes(path(name), b);
    }
    Bytes data_, gz_;
};

TEST_F(GzipReader, TrailerGivesCrcAndLength) {
    std::uint32_t crc = 0, isize = 0;
    ASSERT_EQ(readGzipTrailer("image.vb.gz", crc, isize), GzipTrailer::ok);
    EXPECT_EQ(isize, data_.size());
    EXPECT_EQ(crc, crc32(0, data_.data(), uInt(data_.size())));
}

TEST_F(GzipReader, TrailerFailures) {
    writeBytes(path("plain.gz"), data_);
    writeBytes(path("magiconly.gz"), {0x1f, 0x8b, 8});
    writeBytes(path("empty.gz"), {});
    std::uint32_t crc = 0, isize = 0;
    EXPECT_EQ(readGzipTrailer("missing.gz", crc, isize), GzipTrailer::cannotOpen);
    EXPECT_EQ(readGzipTrailer("plain.gz", crc, isize), GzipTrailer::notGzip);
    EXPECT_EQ(readGzipTrailer("empty.gz", crc, isize), GzipTrailer::notGzip);
    EXPECT_EQ(readGzipTrailer("magiconly.gz", crc, isize), GzipTrailer::truncated);
}

TEST_F(GzipReader, ReadsExactlyTheAnnouncedBytes) {
    Bytes out(data_.size() + 8, 0xee);
    EXPECT_TRUE(readGzipData("image.vb.gz", out.data(), data_.size()));
    EXPECT_TRUE(std::equal(data_.begin(), data_.end(), out.begin()));
    EXPECT_EQ(out[data_.size()], 0xee);
}

TEST_F(GzipReader, LyingOrDamagedFilesFail) {
    writeWithLength("longer.gz", std::uint32_t(data_.size() + 1));
    writeWithLength("shorter.gz", std::uint32_t(data_.size() - 1));
    Bytes spoilt = gz_;
    spoilt[spoilt.size() / 2] ^= 0x55;
    writeBytes(path("spoilt.gz"), spoilt);
    Bytes cut(gz_.begin(), gz_.end() - 20);
    writeBytes(path("cut.gz"), cut);
    struct Case {
        const char* file;
        std::size_t size;
    } cases[] = {
        {"longer.gz", data_.size() + 1}, {"shorter.gz", data_.size() - 1},
        {"spoilt.gz", data_.size()},     {"cut.gz", data_.size()},
        {"missing.gz", data_.size()},    {"image.vb.gz", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Bytes out(c.size + 8, 0xee);
        EXPECT_FALSE(readGzipData(c.file, out.data(), c.size));
        for (std::size_t i = c.size; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xee);
    }
}

} // namespace
