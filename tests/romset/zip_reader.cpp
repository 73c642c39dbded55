// The ZIP reader over archives made by the zip program, real archives from other
// writers, and archives damaged on purpose.
#include "scan_support.h"
#include "zip.h"

#include <zlib.h>

using namespace scantest;

namespace {

// One member as read back: its name from the directory and the bytes its read wrote.
struct Member {
    std::string name;
    Bytes data;
};

// Fixture for reading archives in the temporary folder, capturing what the reader prints and
// building the two forms of error text the tests compare against.
class ZipReader : public TempDirTest {
  protected:
    // Reads every member of the archive; a failed read is recorded as its result code.
    std::vector<std::pair<Member, int>> readAll(const std::string& archive) {
        std::vector<std::pair<Member, int>> out;
        // An archive that fails to open gives an empty list, so the callers' size checks are what
        // fail.
        ZipArchive* zip = openZip(archive.c_str());
        if (zip == nullptr) return out;
        while (ZipEntry* e = nextZipEntry(zip)) {
            // The buffer is sized from the member's declared uncompressed size. Its bytes are kept
            // whatever the read returns, and a nonzero result is stored beside them.
            Bytes data(e->uncompressedSize);
            int rc = readZipEntry(zip, e, data.data());
            out.push_back({{e->name, data}, rc});
        }
        closeZip(zip);
        return out;
    }

    // Runs f with the console captured; returns what it printed.
    template <typename F> std::string console(F f) {
        // Only standard output is captured, so anything the reader sends elsewhere is not in the
        // returned text.
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }

    // The user-facing form: the archive on one line, the message on the next.
    std::string userLine(const std::string& archive, const char* message) {
        return "Error in zipfile " + archive + "\n" + message + "\n";
    }
    // The log form: archive and detail on one line, joined by a colon, as zipLog() returns it.
    std::string logLine(const std::string& archive, const char* detail) {
        return "Error in zipfile " + archive + ": " + detail + "\n";
    }

    // An archive of two members made by zip with the given method option.
    void makeArchive(const std::string& option) {
        // A 70000-byte image. The size patches in MemberChecksGiveTheirResults put one byte below
        // and above this figure.
        writeBytes(path("image.vb"), sampleBytes(70000, 1));
        writeText(path("notes.txt"), "read me\n");
        // Member order is image.vb then notes.txt; tests index members[0] and members[1] by that
        // order.
        ASSERT_EQ(run("cd " + dir_ + " && zip -q " + option + " t.zip image.vb notes.txt"), 0);
    }
};

TEST_F(ZipReader, ReadsMembersMadeByZip) {
    // Stored (-0), default deflate (-6) and strongest deflate (-9) members must all read back the
    // same.
    for (const char* option : {"-0", "-6", "-9"}) {
        SCOPED_TRACE(option);
        makeArchive(option);
        auto members = readAll("t.zip");
        ASSERT_EQ(members.size(), 2u);
        EXPECT_EQ(members[0].first.name, "image.vb");
        EXPECT_EQ(members[0].first.data, readBytes(path("image.vb")));
        EXPECT_EQ(members[0].second, 0);
        EXPECT_EQ(members[1].first.name, "notes.txt");
        EXPECT_EQ(members[1].first.data, readBytes(path("notes.txt")));
        // A clean read leaves no Quor_ZIP.txt behind.
        EXPECT_FALSE(std::filesystem::exists(path("Quor_ZIP.txt")));
        // Removed so the next option builds a fresh archive; zip would otherwise update the
        // existing one.
        std::filesystem::remove(path("t.zip"));
    }
}

TEST_F(ZipReader, DirectoryFieldsMatchTheMember) {
    makeArchive("-9");
    ZipArchive* zip = openZip("t.zip");
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(zip->totalEntries, 2);
    EXPECT_EQ(zip->name, "t.zip");
    ZipEntry* e = nextZipEntry(zip);
    ASSERT_NE(e, nullptr);
    Bytes image = readBytes(path("image.vb"));
    // Method 8 is deflate in the ZIP format, which -9 uses here.
    EXPECT_EQ(e->method, 8);
    EXPECT_EQ(e->uncompressedSize, image.size());
    EXPECT_LT(e->compressedSize, image.size());
    // zlib's crc32 with seed 0 gives the plain CRC-32 of the whole image, which the directory must
    // hold.
    EXPECT_EQ(e->crc32, crc32(0, image.data(), uInt(image.size())));
    // 8 is the length of "image.vb".
    EXPECT_EQ(e->nameLength, 8);
    closeZip(zip);
}

// The end record lies further from the end than the first 2048-byte window reaches.
TEST_F(ZipReader, FindsTheEndRecordBehindALongComment) {
    makeArchive("-6");
    // The end record sits 22 bytes plus the comment's length from the end, so over 9000 bytes
    // back, well past 2048.
    writeText(path("comment.txt"), std::string(9000, 'c'));
    ASSERT_EQ(run("cd " + dir_ + " && zip -q -z t.zip < comment.txt"), 0);
    ZipArchive* zip = openZip("t.zip");
    ASSERT_NE(zip, nullptr);
    EXPECT_GE(zip->commentLength, 9000); // zip may break the comment into lines
    ASSERT_NE(zip->comment, nullptr);
    EXPECT_EQ(zip->comment[0], 'c');
    closeZip(zip);
    // With the long comment in place the first member must still read back intact.
    EXPECT_EQ(readAll("t.zip")[0].first.data, readBytes(path("image.vb")));
}

// Junk after the end record: the window keeps doubling until it reaches the record.
TEST_F(ZipReader, FindsTheEndRecordBeforeTrailingJunk) {
    makeArchive("-6");
    Bytes bytes = readBytes(path("t.zip"));
    // 300000 junk bytes put the record about 300022 bytes from the end. Doubling from 2048 gives
    // 262144, still short, then 524288, which reaches it.
    bytes.resize(bytes.size() + 300000, 'x');
    writeBytes(path("t.zip"), bytes);
    auto members = readAll("t.zip");
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].first.data, readBytes(path("image.vb")));

    // Junk alone holds no end record at any window size, so the open fails with "Reading ECD".
    writeBytes(path("junk.zip"), Bytes(300000, 'x'));
    std::string out = console([] { EXPECT_EQ(openZip("junk.zip"), nullptr); });
    EXPECT_EQ(zipLog(), logLine("junk.zip", "Reading ECD"));
}

// One real archive from another writer and what reading one of its members must give.
struct FixtureCase {
    const char* file;
    const char* member;  // member whose read is checked
    int result;          // readZipEntry's result for it
    std::uint32_t crc;   // CRC-32 of the bytes read when the result is 0
    const char* detail;  // detail logged, "" for none
    const char* message; // user message shown, nullptr for none
};

class ZipFixtures : public ZipReader, public testing::WithParamInterface<FixtureCase> {};

TEST_P(ZipFixtures, ReadOrReportAsExpected) {
    const FixtureCase& c = GetParam();
    // Copied into the temporary folder so the open and any log it writes happen there.
    std::filesystem::copy_file(fixtureDir() + c.file, path(c.file));
    std::string out = console([&] {
        ZipArchive* zip = openZip(c.file);
        ASSERT_NE(zip, nullptr);
        bool found = false;
        while (ZipEntry* e = nextZipEntry(zip)) {
            if (std::string(e->name) != c.member) continue;
            found = true;
            // One spare byte filled with 0xee: a read that writes past the declared size changes
            // it.
            Bytes data(e->uncompressedSize + 1, 0xee);
            EXPECT_EQ(readZipEntry(zip, e, data.data()), c.result);
            EXPECT_EQ(data.back(), 0xee) << "wrote past the declared size";
            if (c.result == 0) {
                // Only the declared size is checked, so the spare sentinel byte does not enter the
                // CRC.
                EXPECT_EQ(crc32(0, data.data(), e->uncompressedSize), c.crc);
            }
        }
        // The named member has to turn up in the walk, or the case checked nothing.
        EXPECT_TRUE(found);
        closeZip(zip);
    });
    // A null message means the case must print nothing and log nothing.
    if (c.message == nullptr) {
        EXPECT_EQ(out, "");
        EXPECT_EQ(zipLog(), "");
    } else {
        EXPECT_EQ(out, userLine(c.file, c.message));
        EXPECT_EQ(zipLog(), logLine(c.file, c.detail));
    }
}

// In this table result 0 comes with no output, -2 with the unsupported message and -3 with the
// corrupt message.
INSTANTIATE_TEST_SUITE_P(
    RealArchives, ZipFixtures,
    testing::Values(
        FixtureCase{"zip_comment_stored_1.zip", "build.sh", 0, 0x7dea58ea, "", nullptr},
        FixtureCase{"zip_comment_stored_2.zip", "build.sh", 0, 0x7dea58ea, "", nullptr},
        FixtureCase{"zip_high_compression.zip", "char.bin", 0, 0x5f1c1d17, "", nullptr},
        FixtureCase{"zip_length_at_end.zip", "hello.txt", 0, 0x363a3020, "", nullptr},
        FixtureCase{"zip_zip64a.zip", "-", -2, 0, "Version too new", zipUnsupportedMessage},
        FixtureCase{"zip_zip64b.zip", "-", -2, 0, "Version too new", zipUnsupportedMessage},
        FixtureCase{"zip_size_exceeds_declared_stored.zip", "first", -3, 0,
                    "Wrong uncompressed size in store compression", zipCorruptMessage},
        FixtureCase{"zip_size_exceeds_declared_deflate.zip", "first", -3, 0,
                    "Inflating compressed data", zipCorruptMessage},
        FixtureCase{"zip_traditional_encryption_data.zip", "bar.txt", -3, 0,
                    "Inflating compressed data", zipCorruptMessage},
        FixtureCase{"zip_bzip2.zipx", "vimrc", -2, 0, "Compression method unsupported",
                    zipUnsupportedMessage}));

TEST_F(ZipReader, RejectsDamagedEndRecords) {
    struct Case {
        const char* file;
        const char* detail;
        const char* message;
    } cases[] = {
        {"zip_malformed1.zip", "Reading ECD", zipCorruptMessage},
        {"zip_with_invalid_traditional_eocd.zip", "Reading central directory", zipCorruptMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::filesystem::copy_file(fixtureDir() + c.file, path(c.file));
        std::string out = console([&] { EXPECT_EQ(openZip(c.file), nullptr); });
        EXPECT_EQ(out, userLine(c.file, c.message));
        EXPECT_EQ(zipLog(), logLine(c.file, c.detail));
        // The log file is cleared so the next case's log check sees only its own line.
        std::filesystem::remove(path("Quor_ZIP.txt"));
    }
}

TEST_F(ZipReader, OpenFailuresGiveTheirDetails) {
    // The end-record signature padded with zeros to 22 bytes: a minimal end record with no entries
    // and no comment.
    Bytes emptyEcd = {'P', 'K', 5, 6};
    emptyEcd.resize(22, 0);
    // An empty file. missing.zip is never written, so its open fails at the filesystem.
    writeBytes(path("empty.zip"), {});
    writeBytes(path("noentries.zip"), emptyEcd);
    // The signature is there but the record stops after 6 of its 22 bytes.
    writeBytes(path("short.zip"), {'P', 'K', 5, 6, 0, 0});
    struct Case {
        const char* file;
        const char* detail;
        const char* message;
    } cases[] = {
        {"missing.zip", "Opening for reading", zipFilesystemMessage},
        {"empty.zip", "Empty file", zipCorruptMessage},
        {"noentries.zip", "Cannot span disks", zipUnsupportedMessage},
        {"short.zip", "Reading ECD", zipCorruptMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string out = console([&] { EXPECT_EQ(openZip(c.file), nullptr); });
        EXPECT_EQ(out, userLine(c.file, c.message));
        EXPECT_EQ(zipLog(), logLine(c.file, c.detail));
        std::filesystem::remove(path("Quor_ZIP.txt"));
    }
}

TEST_F(ZipReader, QuietKeepsOnlyTheLog) {
    // Quiet mode must silence the console yet still write the log.
    settings.quiet = true;
    writeBytes(path("empty.zip"), {});
    std::string out = console([] { EXPECT_EQ(openZip("empty.zip"), nullptr); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(zipLog(), logLine("empty.zip", "Empty file"));
}

// Offsets of the first central-directory header and its fields in an archive made by zip.
class PatchedZip : public ZipReader {
  protected:
    void SetUp() override {
        ZipReader::SetUp();
        makeArchive("-9");
        bytes_ = readBytes(path("t.zip"));
        // The end record is taken as the last 22 bytes, which holds only without an archive
        // comment; the 'P' check confirms it.
        std::size_t ecd = bytes_.size() - 22;
        ASSERT_EQ(bytes_[ecd], 'P');
        // The central directory's offset, from end-record bytes 16 to 18; the fourth byte is left
        // out as zero for an archive this small. Shifts bind tighter than |, so each byte lands in
        // its place.
        cd_ = bytes_[ecd + 16] | bytes_[ecd + 17] << 8 | bytes_[ecd + 18] << 16;
    }
    // Little-endian, as every ZIP field is stored.
    void set16(std::size_t at, unsigned v) {
        bytes_[at] = std::uint8_t(v);
        bytes_[at + 1] = std::uint8_t(v >> 8);
    }
    void set32(std::size_t at, std::uint32_t v) {
        set16(at, v & 0xffff);
        set16(at + 2, v >> 16);
    }
    // Opens the patched archive and reads its first member.
    int readFirst(std::string& out) {
        writeBytes(path("p.zip"), bytes_);
        // 99 matches no expected result, so an assertion failing inside the lambda, which returns
        // before the read, cannot pass for a real result.
        int rc = 99;
        out = console([&] {
            ZipArchive* zip = openZip("p.zip");
            ASSERT_NE(zip, nullptr);
            ZipEntry* e = nextZipEntry(zip);
            ASSERT_NE(e, nullptr);
            // Sixteen 0xee bytes past the declared size catch any overrun.
            Bytes data(std::size_t(e->uncompressedSize) + 16, 0xee);
            rc = readZipEntry(zip, e, data.data());
            for (std::size_t i = e->uncompressedSize; i < data.size(); ++i)
                ASSERT_EQ(data[i], 0xee) << "wrote past the declared size";
            closeZip(zip);
        });
        return rc;
    }
    // The archive bytes as currently patched; readFirst writes them out as p.zip.
    Bytes bytes_;
    // Offset of the first central-directory header, which is image.vb's.
    std::size_t cd_ = 0;
};

TEST_F(PatchedZip, MemberChecksGiveTheirResults) {
    struct Case {
        const char* what;
        // Offsets follow the ZIP central-directory header: 6 and 7 are the two bytes of version
        // needed, 10 the method, 20 and 24 the compressed and uncompressed sizes, 34 the starting
        // disk, 42 the local header's offset.
        std::size_t offset; // in the central-directory header
        int width;
        std::uint32_t value;
        int result;
        const char* detail;
        const char* message;
    } cases[] = {
        {"version needed", 6, 8, 45, -2, "Version too new", zipUnsupportedMessage},
        {"system needed", 7, 8, 3, -2, "OS not supported", zipUnsupportedMessage},
        {"disk number start", 34, 16, 1, -2, "Cannot span disks", zipUnsupportedMessage},
        {"method", 10, 16, 14, -2, "Compression method unsupported", zipUnsupportedMessage},
        {"size too small", 24, 32, 69999, -3, "Inflating compressed data", zipCorruptMessage},
        {"size too large", 24, 32, 70001, -3, "Inflating compressed data", zipCorruptMessage},
        {"compressed size short", 20, 32, 100, -3, "Inflating compressed data", zipCorruptMessage},
        {"header offset past the end", 42, 32, 0x7fffff00, -1, "Reading header", zipCorruptMessage},
    };
    // Each case starts from the unpatched bytes so patches never pile up.
    Bytes original = bytes_;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bytes_ = original;
        std::size_t at = cd_ + c.offset;
        // The width picks how many bytes of the field are overwritten: one, two or four.
        if (c.width == 8) bytes_[at] = std::uint8_t(c.value);
        if (c.width == 16) set16(at, c.value);
        if (c.width == 32) set32(at, c.value);
        std::string out;
        EXPECT_EQ(readFirst(out), c.result);
        EXPECT_EQ(out, userLine("p.zip", c.message));
        EXPECT_EQ(zipLog(), logLine("p.zip", c.detail));
        std::filesystem::remove(path("Quor_ZIP.txt"));
    }
}

TEST_F(PatchedZip, StoredSizesMustAgree) {
    makeArchive("-0");
    bytes_ = readBytes(path("t.zip"));
    std::size_t ecd = bytes_.size() - 22;
    // Recomputed because the stored archive has a different layout from the one SetUp read.
    cd_ = bytes_[ecd + 16] | bytes_[ecd + 17] << 8 | bytes_[ecd + 18] << 16;
    // Declares 69000 bytes for a stored member that holds 70000.
    set32(cd_ + 24, 69000);
    std::string out;
    EXPECT_EQ(readFirst(out), -3);
    EXPECT_EQ(zipLog(), logLine("p.zip", "Wrong uncompressed size in store compression"));
}

TEST_F(PatchedZip, NameLengthBeyondTheDirectoryEndsTheWalk) {
    // Offset 28 is the name length; 0xffff runs far past the directory's end.
    set16(cd_ + 28, 0xffff);
    writeBytes(path("p.zip"), bytes_);
    std::string out = console([&] {
        ZipArchive* zip = openZip("p.zip");
        ASSERT_NE(zip, nullptr);
        EXPECT_EQ(nextZipEntry(zip), nullptr);
        closeZip(zip);
    });
    EXPECT_EQ(out, userLine("p.zip", zipCorruptMessage));
    EXPECT_EQ(zipLog(), logLine("p.zip", "Invalid filename length in directory"));
}

TEST_F(PatchedZip, DirectoryBeyondTheFileIsNotRead) {
    std::size_t ecd = bytes_.size() - 22;
    for (std::uint32_t size : {0xffffffffu, std::uint32_t(bytes_.size())}) {
        // Offset 12 of the end record is the directory's size. Neither all ones nor the whole
        // file's length fits between the directory's start and the end record.
        set32(ecd + 12, size);
        writeBytes(path("p.zip"), bytes_);
        std::string out = console([] { EXPECT_EQ(openZip("p.zip"), nullptr); });
        EXPECT_EQ(zipLog(), logLine("p.zip", "Reading central directory"));
        std::filesystem::remove(path("Quor_ZIP.txt"));
    }
}

// Every byte of the directory and end record spoilt in turn: each read either succeeds
// or fails, and never writes beyond the declared size.
TEST_F(PatchedZip, SpoiltDirectoryBytesNeverOverrun) {
    // Quiet, so the thousands of failing opens print nothing.
    settings.quiet = true;
    Bytes original = bytes_;
    // Every byte from the directory's start through the end record, each set once to 0xff and once
    // to 0x00.
    for (std::size_t at = cd_; at < original.size(); ++at) {
        for (std::uint8_t value : {std::uint8_t(0xff), std::uint8_t(0x00)}) {
            bytes_ = original;
            bytes_[at] = value;
            writeBytes(path("p.zip"), bytes_);
            ZipArchive* zip = openZip("p.zip");
            // A failed open is an allowed outcome.
            if (zip == nullptr) continue;
            while (ZipEntry* e = nextZipEntry(zip)) {
                // Declared sizes over a million bytes are skipped to keep allocations bounded.
                if (e->uncompressedSize > 1000000) continue;
                Bytes data(std::size_t(e->uncompressedSize) + 16, 0xee);
                // The result is not checked; only writes past the declared size count.
                readZipEntry(zip, e, data.data());
                for (std::size_t i = e->uncompressedSize; i < data.size(); ++i)
                    ASSERT_EQ(data[i], 0xee) << "byte " << at;
            }
            closeZip(zip);
        }
    }
}

} // namespace
