// The RAR member list over archives of the test writer and real ones, and the
// extraction of one member through libarchive with its CRC check.
#include "rar.h"
#include "rar_writer.h"
#include "scan_support.h"

#include <zlib.h>

using namespace scantest;
using rartest::RarWriter;

namespace {

struct Listed {
    std::string name;
    std::uint16_t nameSize;
    std::uint32_t unpSize;
    std::uint32_t crc;
};

std::vector<Listed> listOf(const std::string& archive, int* count = nullptr) {
    RarEntry* head = nullptr;
    int n = listRar(archive.c_str(), &head);
    if (count != nullptr) *count = n;
    std::vector<Listed> out;
    for (RarEntry* e = head; e != nullptr; e = e->next)
        out.push_back({e->name, e->nameSize, e->unpSize, e->fileCrc});
    freeRarList(head);
    EXPECT_EQ(std::size_t(n), out.size());
    return out;
}

std::vector<std::string> namesOf(const std::string& archive) {
    std::vector<std::string> names;
    for (const Listed& l : listOf(archive))
        names.push_back(l.name);
    return names;
}

using RarList = TempDirTest;

TEST_F(RarList, ListsWrittenMembersWithTheirFields) {
    Bytes a = sampleBytes(9000, 1), b = sampleBytes(33, 2);
    RarWriter().file("a.vb", a).file("dir\\b.txt", b).end().save(path("t.rar"));
    auto list = listOf("t.rar");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "a.vb");
    EXPECT_EQ(list[0].nameSize, 4);
    EXPECT_EQ(list[0].unpSize, 9000u);
    EXPECT_EQ(list[0].crc, rartest::crcOf(a));
    EXPECT_EQ(list[1].name, "dir\\b.txt");
    EXPECT_EQ(list[1].crc, rartest::crcOf(b));

    RarEntry* head = nullptr;
    ASSERT_EQ(listRar("t.rar", &head), 2);
    EXPECT_EQ(head->packSize, 9000u);
    EXPECT_EQ(head->method, 0x30);
    EXPECT_EQ(head->unpVer, 29);
    EXPECT_EQ(head->hostOs, 2);
    EXPECT_EQ(head->fileAttr, 0x20u);
    EXPECT_EQ(head->fileTime, 0x5a2e6000u);
    freeRarList(head);
}

TEST_F(RarList, OtherBlocksBetweenFilesAreSkipped) {
    Bytes a = sampleBytes(100, 1);
    RarWriter().file("a.vb", a).serviceBlock().file("b.vb", a).end().save(path("t.rar"));
    EXPECT_EQ(namesOf("t.rar"), (std::vector<std::string>{"a.vb", "b.vb"}));
}

TEST_F(RarList, SubBlockEndsTheList) {
    Bytes a = sampleBytes(100, 1);
    RarWriter().file("a.vb", a).subBlock().file("b.vb", a).end().save(path("t.rar"));
    EXPECT_EQ(namesOf("t.rar"), (std::vector<std::string>{"a.vb"}));
}

TEST_F(RarList, LongNamesAreCutTo259Bytes) {
    std::string name(300, 'n');
    RarWriter()
        .file(name, sampleBytes(10, 1))
        .file("next.vb", sampleBytes(10, 2))
        .end()
        .save(path("t.rar"));
    auto list = listOf("t.rar");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, std::string(259, 'n'));
    EXPECT_EQ(list[0].nameSize, 259);
    // The block's own size still leads to the next header.
    EXPECT_EQ(list[1].name, "next.vb");
}

TEST_F(RarList, AcceptsTheOldMarker) {
    Bytes bytes = RarWriter().file("a.vb", sampleBytes(10, 1)).end().bytes();
    std::copy_n("UniquE!", 7, bytes.begin());
    writeBytes(path("old.rar"), bytes);
    EXPECT_EQ(namesOf("old.rar"), (std::vector<std::string>{"a.vb"}));
}

TEST_F(RarList, RejectsWhatIsNotAnArchive) {
    Bytes good = RarWriter().file("a.vb", sampleBytes(10, 1)).end().bytes();
    Bytes wrongMarker = good;
    wrongMarker[6] = 1;
    writeBytes(path("short.rar"), Bytes(good.begin(), good.begin() + 6));
    writeBytes(path("shortmain.rar"), Bytes(good.begin(), good.begin() + 19));
    writeBytes(path("marker.rar"), wrongMarker);
    writeBytes(path("text.rar"), Bytes(200, 'x'));
    writeBytes(path("nofiles.rar"), RarWriter().end().bytes());
    std::filesystem::copy_file(fixtureDir() + "rar5_stored.rar", path("rar5.rar"));
    for (const char* file : {"missing.rar", "short.rar", "shortmain.rar", "marker.rar", "text.rar",
                             "nofiles.rar", "rar5.rar"}) {
        SCOPED_TRACE(file);
        RarEntry* head = reinterpret_cast<RarEntry*>(1);
        EXPECT_EQ(listRar(file, &head), 0);
        EXPECT_EQ(head, nullptr);
    }
}

TEST_F(RarList, RealArchives) {
    struct Case {
        const char* file;
        std::vector<std::string> names;
    } cases[] = {
        {"rar.rar", {"test.txt", "testlink", "testdir\\test.txt", "testdir", "testemptydir"}},
        {"rar_subblock.rar", {"test.txt"}},
        {"rar_noeof.rar", {"test.txt"}},
        {"rar_encryption_data.rar", {"foo.txt", "bar.txt"}},
        {"rar_encryption_header.rar", {}},
        {"rar_invalid1.rar", {"test"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(namesOf(fixtureDir() + c.file), c.names);
    }
    auto list = listOf(fixtureDir() + "rar.rar");
    EXPECT_EQ(list[0].crc, 0xbec8a242u);
    EXPECT_EQ(list[0].unpSize, 20u);
    // Unicode names keep their byte form up to the separator of the two encodings.
    auto unicode = listOf(fixtureDir() + "rar_unicode.rar");
    ASSERT_EQ(unicode.size(), 6u);
    EXPECT_EQ(unicode[5].crc, 0x15b6d005u);
}

// Truncation at every length and spoilt header bytes: the list shrinks, nothing breaks.
TEST_F(RarList, DamagedArchivesGiveShorterLists) {
    Bytes whole = RarWriter()
                      .file("a.vb", sampleBytes(50, 1))
                      .serviceBlock()
                      .file(std::string(280, 'x'), sampleBytes(60, 2))
                      .end()
                      .bytes();
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        writeBytes(path("cut.rar"), Bytes(whole.begin(), whole.begin() + long(cut)));
        int count = 0;
        auto list = listOf("cut.rar", &count);
        EXPECT_LE(count, 2);
        if (cut < 20) {
            EXPECT_EQ(count, 0) << cut;
        }
    }
    for (std::size_t at = 7; at < whole.size(); ++at) {
        Bytes spoilt = whole;
        spoilt[at] ^= 0xa5;
        writeBytes(path("spoilt.rar"), spoilt);
        listOf("spoilt.rar");
    }
}

using RarExtract = TempDirTest;

TEST_F(RarExtract, ExtractsStoredMembersByName) {
    Bytes a = sampleBytes(70000, 1), b = sampleBytes(5000, 2);
    RarWriter().file("a.vb", a).file("sub\\b.vb", b).end().save(path("t.rar"));
    Bytes out(b.size());
    EXPECT_EQ(extractRarMember("t.rar", "sub\\b.vb", out.data(), out.size(), rartest::crcOf(b)), 0);
    EXPECT_EQ(out, b);
    out.assign(a.size(), 0);
    EXPECT_EQ(extractRarMember("t.rar", "a.vb", out.data(), out.size(), rartest::crcOf(a)), 0);
    EXPECT_EQ(out, a);
}

TEST_F(RarExtract, ExtractsCompressedMembersOfRealArchives) {
    std::string archive = fixtureDir() + "rar_compress_normal.rar";
    Bytes out(20111);
    EXPECT_EQ(extractRarMember(archive.c_str(), "testdir\\LibarchiveAddingTest.html", out.data(),
                               out.size(), 0x5e05a663),
              0);
    EXPECT_EQ(crc32(0, out.data(), uInt(out.size())), 0x5e05a663u);
    Bytes small(20);
    EXPECT_EQ(extractRarMember(archive.c_str(), "testdir\\test.txt", small.data(), small.size(),
                               0xbec8a242),
              0);
}

TEST_F(RarExtract, FailuresAreReported) {
    Bytes a = sampleBytes(4000, 1);
    RarWriter().file("a.vb", a).end().save(path("t.rar"));
    RarWriter().file("bad.vb", a, rartest::crcOf(a) ^ 1).end().save(path("badcrc.rar"));
    Bytes truncated = RarWriter().file("a.vb", a).bytes();
    truncated.resize(truncated.size() - 100);
    writeBytes(path("cut.rar"), truncated);
    std::uint32_t crc = rartest::crcOf(a);
    std::string encrypted = fixtureDir() + "rar_encryption_data.rar";
    struct Case {
        const char* what;
        std::string archive;
        std::string member;
        std::size_t size;
        std::uint32_t crc;
    } cases[] = {
        {"missing archive", "none.rar", "a.vb", a.size(), crc},
        {"missing member", "t.rar", "b.vb", a.size(), crc},
        {"wrong CRC in the header", "badcrc.rar", "bad.vb", a.size(), crc ^ 1},
        {"CRC other than expected", "t.rar", "a.vb", a.size(), crc ^ 1},
        {"asks for more than there is", "t.rar", "a.vb", a.size() + 1, crc},
        {"truncated data", "cut.rar", "a.vb", a.size(), crc},
        {"encrypted member", encrypted, "foo.txt", 16, 0xa6ad865c},
        {"not a RAR archive", fixtureDir() + "zip_length_at_end.zip", "hello.txt", 6, 0x363a3020},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out(c.size + 8, 0xee);
        EXPECT_NE(extractRarMember(c.archive.c_str(), c.member.c_str(), out.data(), c.size, c.crc),
                  0);
        for (std::size_t i = c.size; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xee);
    }
}

} // namespace
