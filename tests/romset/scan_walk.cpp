// The directory walk and the roads of examineFile, run over real directories with
// archives made by zip, gzip and the test RAR writer.
#include "catalogue.h"
#include "config.h"
#include "naming.h"
#include "rar_writer.h"
#include "reports.h"
#include "run.h"
#include "scan.h"
#include "scan_support.h"

#include <map>
#include <sys/stat.h>
#include <zlib.h>

using namespace scantest;
using rartest::RarWriter;

namespace {

const std::string notVb = "NOT in Nintendo Virtual Boy Format --> ";

// Sets the last four bytes so that the CRC-32 of the whole is target.
void forceCrc(Bytes& data, std::uint32_t target) {
    std::uint32_t reverse[256];
    for (std::uint32_t k = 0; k < 256; ++k) {
        std::uint32_t c = k;
        for (int i = 0; i < 8; ++i)
            c = c & 1 ? 0xedb88320 ^ (c >> 1) : c >> 1;
        reverse[c >> 24] = (c << 8) ^ k;
    }
    std::size_t n = data.size() - 4;
    std::uint32_t forward = ~std::uint32_t(crc32(0, data.data(), uInt(n)));
    std::uint32_t backward = ~target;
    for (int i = 3; i >= 0; --i)
        backward = (backward << 8) ^ reverse[backward >> 24] ^ ((forward >> (8 * i)) & 0xff);
    for (int i = 0; i < 4; ++i)
        data[n + i] = std::uint8_t(backward >> (8 * i));
}

// A Virtual Boy image (signature in its first bytes) with the given CRC-32, or any CRC.
Bytes vbImage(std::size_t size, unsigned seed, std::uint32_t crc = 0) {
    Bytes b = sampleBytes(size, seed);
    b[0] = 0x60, b[1] = 0xbc, b[2] = 0x01, b[3] = 0x05;
    if (crc != 0) forceCrc(b, crc);
    return b;
}

// Bytes that fail the Virtual Boy format test.
Bytes notAnImage(unsigned seed) {
    Bytes b(8192, 0);
    (void)seed;
    return b;
}

class Walk : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        loadKnownImages();
        settings.useSha1 = false; // test images carry a catalogue CRC-32 only
        oldExtList_ = extList;
        extList = ".vb";
        resetPlacement();
        temporaryNamesUsed = false;
    }
    void TearDown() override {
        closeScanListing();
        extList = oldExtList_;
        resetPlacement();
        temporaryNamesUsed = false;
        TempDirTest::TearDown();
    }
    template <typename F> std::string console(F f) {
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }
    std::string walk() {
        return console([] { walkDirectory(); });
    }
    void mode(const std::string& m) {
        settings.list = m == "list" || m == "listd";
        settings.listSubdirs = m == "listd";
        settings.scan = m == "scan" || m == "scand";
        settings.scanSubdirs = m == "scand";
        settings.move = m == "move";
        settings.rename = m == "rename" || m == "move" || settings.list;
        resetPlacement();
    }
    void zipUp(const std::string& archive, const std::string& files,
               const std::string& options = "-q") {
        ASSERT_EQ(run("cd " + dir_ + " && zip " + options + " " + archive + " " + files), 0);
    }
    int copies(int row) const { return knownImageData[row].runCount; }
    static std::string title(int row) { return fileTitle(row); }
    static std::uint32_t crcOfRow(int row) { return knownImageData[row].crc; }

  private:
    std::string oldExtList_;
};

TEST(HasExtension, SplitsTheListAtEachDot) {
    struct Case {
        const char* list;
        const char* name;
        bool match;
    } cases[] = {
        {".vb", "game.vb", true},    {".vb", "GAME.VB", true},   {".vb", "game.vbx", false},
        {".vb", "vb", false},        {".vb.bin", "x.BIN", true}, {".vb.bin", "x.vb", true},
        {".vb.bin", "x.b", false},   {".", "anything", true},    {".vb.", "x.txt", true},
        {".1.078", "sfa.078", true}, {".1.078", "part.1", true}, {".1.078", "part.11", false},
        {".zip", "a.zip.gz", false}, {".gz", "a.tar.gz", true},  {".exe", "RUN.EXE", true},
        {"", "x.vb", false},         {"vb", "x.vb", false},      {".vb", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hasExtension(c.list, c.name), c.match) << c.list << " " << c.name;
}

TEST_F(Walk, FlatModesIgnoreSubdirectories) {
    mode("list");
    std::filesystem::create_directory(path("sub"));
    writeBytes(path("sub/inner.vb"), notAnImage(1));
    writeBytes(path("top.vb"), notAnImage(2));
    writeBytes(path("readme.txt"), notAnImage(3));
    EXPECT_EQ(walk(), notVb + "top.vb\n");
}

TEST_F(Walk, RecursiveModesEnterSubdirectoriesInOrder) {
    for (const char* d : {"b", "b/d", ".hidden", "skip", "skip2", "empty"})
        std::filesystem::create_directory(path(d));
    for (const char* f :
         {".x.vb", "a.vb", "b/c.vb", "b/d/e.vb", "f.vb", ".hidden/h.vb", "skip/s.vb", "skip2/s.vb"})
        writeBytes(path(f), notAnImage(1));
    writeText(path("_noscan.Quor"), ""); // no effect where the walk starts
    writeText(path("skip/_noscan.Quor"), "");
    writeText(path("skip2/_noscan.QuorVBoy"), "");
    for (const char* m : {"listd", "scand"}) {
        SCOPED_TRACE(m);
        mode(m);
        std::string out = walk();
        EXPECT_EQ(
            out, notVb + ".x.vb\n" + notVb + "a.vb\n" + "Scanning ./b/*.vb.vboy.bin\n" + notVb +
                     "c.vb\n" + "Scanning ./d/*.vb.vboy.bin\n" + notVb + "e.vb\n" +
                     "Scanning ./empty/*.vb.vboy.bin\n" + notVb + "f.vb\n" +
                     "Scanning ./skip/*.vb.vboy.bin\n" + "Skipping ./skip (noscan file found)\n" +
                     "Scanning ./skip2/*.vb.vboy.bin\n" + "Skipping ./skip2 (noscan file found)\n");
        EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir_));
    }
}

TEST_F(Walk, LinksToDirectoriesAreNotFollowed) {
    mode("listd");
    std::filesystem::create_directory(path("real"));
    writeBytes(path("real/r.vb"), notAnImage(1));
    std::filesystem::create_directory_symlink(dir_, path("real/loop"));
    std::filesystem::create_symlink(path("real/r.vb"), path("link.vb"));
    // A link to a file is said and read, never moved.
    EXPECT_EQ(walk(), "link.vb is a symbolic link to '" + path("real/r.vb") +
                          "': left in place\nScanning ./real/*.vb.vboy.bin\n" + notVb + "r.vb\n");
}

TEST_F(Walk, SecondPassTakesOnlyParkedNames) {
    mode("list");
    settings.secondPass = true;
    writeBytes(path("{Quor}a.vb"), notAnImage(1));
    writeBytes(path("b.vb"), notAnImage(1));
    EXPECT_EQ(walk(), notVb + "{Quor}a.vb\n");
}

TEST_F(Walk, PlainFilesOfWrongSizeAreNotRead) {
    mode("list");
    writeBytes(path("small.vb"), Bytes(8191, 1));
    // Sparse: far larger than any image, never loaded into memory.
    ASSERT_EQ(truncate(path("huge.vb").c_str(), 0), -1);
    writeBytes(path("huge.vb"), {});
    ASSERT_EQ(truncate(path("huge.vb").c_str(), 1ll << 33), 0);
    EXPECT_EQ(walk(), "Unrecognized image size in huge.vb\nUnrecognized image size in small.vb\n");
    EXPECT_LE(imageCapacity, std::size_t(4) << 20);
}

TEST_F(Walk, UnreadablePlainFileIsReported) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    mode("list");
    writeBytes(path("locked.vb"), vbImage(8192, 1));
    chmod(path("locked.vb").c_str(), 0);
    EXPECT_EQ(walk(), "Cannot read 'locked.vb': Permission denied\n");
    EXPECT_TRUE(settings.failed);
}

TEST_F(Walk, PlainKnownImageIsRenamedAndCounted) {
    mode("rename");
    writeBytes(path("tetris.VB"), vbImage(8192, 1, crcOfRow(0)));
    walk();
    EXPECT_TRUE(std::filesystem::exists(path("VBoyRen/" + title(0) + ".vb")));
    EXPECT_EQ(copies(0), 1);
}

// Scan mode names the member; the other modes name the archive.
TEST_F(Walk, MessagesNameTheMemberOnlyInScanMode) {
    writeBytes(path("inner.vb"), notAnImage(1));
    zipUp("t.zip", "inner.vb");
    RarWriter().file("inner.vb", notAnImage(1)).end().save(path("t.rar"));
    std::filesystem::remove(path("inner.vb"));
    struct Case {
        const char* mode;
        std::string expected;
    } cases[] = {
        {"scan", notVb + "inner.vb\n" + notVb + "inner.vb\n"},
        {"list", notVb + "t.rar\n" + notVb + "t.zip\n"},
        {"rename", notVb + "t.rar\n" + notVb + "t.zip\n"},
        {"move", notVb + "t.rar\n" + notVb + "t.zip\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        mode(c.mode);
        EXPECT_EQ(walk(), c.expected);
    }
}

TEST_F(Walk, ScanListingNamesTheMember) {
    mode("scan");
    writeBytes(path("member.vb"), vbImage(8192, 1, crcOfRow(6)));
    zipUp("t.zip", "member.vb");
    std::filesystem::remove(path("member.vb"));
    std::string out = walk();
    char expected[64];
    std::snprintf(expected, sizeof expected, "\"%08x member|", crcOfRow(6));
    EXPECT_NE(out.find(expected), std::string::npos) << out;
    closeScanListing(); // the listing is put in place whole at the end of the run
    const std::string listing = readText(path("VBoyScan.txt"));
    EXPECT_NE(listing.find(expected), std::string::npos) << listing;
    EXPECT_NE(listing.find("\", // t.zip (member.vb)\n"), std::string::npos) << listing;
}

// What an archive holds decides whether a rename run renames it.
TEST_F(Walk, ArchiveContentsAndTheRenameRules) {
    writeBytes(path("one.vb"), vbImage(8192, 1, crcOfRow(0)));
    writeBytes(path("two.vb"), vbImage(8192, 2, crcOfRow(6)));
    writeText(path("emu.exe"), "MZ program");
    writeText(path("notes.txt"), "notes");
    struct Case {
        const char* files;
        std::string renameOutput;
        bool renamed;
        int listCounted; // candidates counted in a list run
    } cases[] = {
        {"one.vb notes.txt", "", true, 1},
        // Each image is told; several known ones keep the archive from being renamed.
        {"one.vb two.vb",
         "t.zip (one.vb) holds \"" + title(0) + "\"\nt.zip (two.vb) holds \"" + title(6) +
             "\"\nMultiple ROMS found in t.zip ... skipping\n",
         false, 2},
        {"emu.exe one.vb",
         "Please don't rename emulator distros ... skipping t.zip\n"
         "Multiple ROMS found in t.zip ... skipping\n",
         false, 1},
        {"emu.exe notes.txt", "", false, 0},
        {"notes.txt", "NO Nintendo Virtual Boy ROMS found in t.zip\n", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        std::filesystem::remove(path("t.zip"));
        std::filesystem::remove_all(path("VBoyRen"));
        zipUp("t.zip", c.files);
        std::filesystem::create_directory(path("run"));
        std::filesystem::rename(path("t.zip"), path("run/t.zip"));
        std::filesystem::current_path(path("run"));

        loadKnownImages();
        mode("list");
        EXPECT_EQ(walk(), "");
        EXPECT_EQ(copies(0) + copies(6), c.listCounted);

        loadKnownImages();
        resetPlacement();
        mode("rename");
        EXPECT_EQ(walk(), c.renameOutput);
        EXPECT_EQ(std::filesystem::exists(path("run/VBoyRen/" + title(0) + ".zip")), c.renamed);
        EXPECT_EQ(std::filesystem::exists(path("run/t.zip")), !c.renamed);

        std::filesystem::current_path(dir_);
        std::filesystem::remove_all(path("run"));
    }
}

// An empty member is not counted as an image, nor taken for the one image to rename.
TEST_F(Walk, EmptyMembersAreNotTheImage) {
    writeBytes(path("a.vb"), {});
    writeBytes(path("b.vb"), vbImage(8192, 1, crcOfRow(0)));
    zipUp("t.zip", "a.vb b.vb");
    RarWriter().file("a.vb", {}).file("b.vb", readBytes(path("b.vb"))).end().save(path("t.rar"));
    std::filesystem::remove(path("a.vb"));
    std::filesystem::remove(path("b.vb"));
    mode("rename");
    // Both archives hold the one image: the second is a duplicate of the first.
    EXPECT_EQ(walk(), "File VBoyRen/" + title(0) + ".rar holds the same image (Original: t.zip)\n");
    EXPECT_TRUE(std::filesystem::exists(path("VBoyRen/" + title(0) + ".rar")));
    EXPECT_TRUE(std::filesystem::exists(path("VBoyDupes/" + title(0) + ".zip")));
}

TEST_F(Walk, DamagedZipMembersAndArchives) {
    mode("list");
    writeBytes(path("one.vb"), vbImage(8192, 1, crcOfRow(0)));
    zipUp("t.zip", "one.vb", "-q -9");
    Bytes zip = readBytes(path("t.zip"));
    // The member inflates to one byte more than its directory entry declares.
    std::size_t ecd = zip.size() - 22;
    std::size_t cd = zip[ecd + 16] | zip[ecd + 17] << 8;
    zip[cd + 24] -= 1;
    writeBytes(path("t.zip"), zip);
    writeText(path("fake.zip"), "");
    std::filesystem::remove(path("one.vb"));
    EXPECT_EQ(walk(),
              "Error in zipfile fake.zip\nThe zipfile seems to be corrupt, please check it\n"
              "fake.zip is not a ZIP file\n"
              "Error in zipfile t.zip\nThe zipfile seems to be corrupt, please check it\n"
              "Cannot read 'one.vb' in 't.zip': its data is damaged (it cannot be inflated)\n");
    EXPECT_EQ(zipLog(), "Error in zipfile fake.zip: Empty file\n"
                        "Error in zipfile t.zip: Inflating compressed data\n");
    EXPECT_EQ(copies(0), 0);
}

// A member counts only once its bytes were unpacked and passed their CRC-32 check, in
// CRC-32 runs too: a directory's CRC says nothing of the data behind it.
TEST_F(Walk, EveryMemberIsUnpackedAndChecked) {
    writeBytes(path("one.vb"), vbImage(8192, 1, crcOfRow(0)));
    zipUp("t.zip", "one.vb", "-q -0");
    RarWriter().file("one.vb", readBytes(path("one.vb"))).end().save(path("t.rar"));
    std::filesystem::remove(path("one.vb"));
    // Spoil the stored data: only a read notices.
    Bytes zip = readBytes(path("t.zip"));
    zip[40 + 100] ^= 0xff;
    writeBytes(path("t.zip"), zip);
    Bytes rar = readBytes(path("t.rar"));
    rar[rar.size() - 200] ^= 0xff;
    writeBytes(path("t.rar"), rar);
    const std::string damaged =
        "Cannot read 'one.vb' in 't.rar': it cannot be unpacked or fails its CRC-32 check: the "
        "member is damaged\n"
        "Error in zipfile t.zip\nThe zipfile seems to be corrupt, please check it\n"
        "Cannot read 'one.vb' in 't.zip': its data fails its CRC-32 check: the member is "
        "damaged\n";
    for (bool sha1 : {true, false}) {
        SCOPED_TRACE(sha1 ? "SHA-1" : "CRC32");
        for (const char* run : {"list", "rename"}) {
            SCOPED_TRACE(run);
            loadKnownImages();
            mode(run);
            settings.useSha1 = sha1;
            settings.failed = false;
            EXPECT_EQ(walk(), damaged);
            EXPECT_EQ(copies(0), 0);
            EXPECT_TRUE(settings.failed);
            EXPECT_TRUE(std::filesystem::exists(path("t.zip")));
            EXPECT_TRUE(std::filesystem::exists(path("t.rar")));
        }
    }
}

TEST_F(Walk, RarRoad) {
    Bytes known = vbImage(8192, 1, crcOfRow(6));
    RarWriter()
        .file("dir\\game.vb", known)
        .file("readme.txt", Bytes{'h', 'i'})
        .end()
        .save(path("good.rar"));
    RarWriter().file("game.vb", known, 0x12345678).end().save(path("badcrc.rar"));
    // One known image beside an unknown one: the archive takes the known image's name.
    RarWriter()
        .file("a.vb", vbImage(8192, 3, crcOfRow(0)))
        .file("b.vb", vbImage(8192, 2))
        .end()
        .save(path("two.rar"));
    RarWriter().file("readme.txt", Bytes{'h', 'i'}).end().save(path("text.rar"));
    RarWriter().end().save(path("empty.rar"));
    mode("rename");
    EXPECT_EQ(walk(), "Cannot read 'game.vb' in 'badcrc.rar': it cannot be unpacked or fails its "
                      "CRC-32 check: the member is damaged\n"
                      "empty.rar is not a RAR file\n"
                      "NO Nintendo Virtual Boy ROMS found in text.rar\n"
                      "two.rar (a.vb) holds \"" +
                          title(0) +
                          "\"\n"
                          "two.rar (b.vb) holds an unknown image\n");
    EXPECT_TRUE(std::filesystem::exists(path("VBoyRen/" + title(6) + ".rar")));
    EXPECT_TRUE(std::filesystem::exists(path("VBoyRen/" + title(0) + ".rar")));
    EXPECT_EQ(copies(6), 1);
    EXPECT_EQ(copies(0), 1);

    settings.quiet = true;
    EXPECT_EQ(walk(), "");
}

TEST_F(Walk, GzipRoad) {
    writeBytes(path("game.vb"), vbImage(8192, 1, crcOfRow(9)));
    writeBytes(path("big"), Bytes(2098177, 0));
    writeBytes(path("edge"), vbImage(2098176, 3));
    ASSERT_EQ(run("cd " + dir_ + " && gzip game.vb big edge"), 0);
    writeText(path("fake.gz"), "plain text");
    mode("list");
    // big.gz is skipped silently; edge.gz, the largest allowed, is read (an unknown image).
    EXPECT_EQ(walk(), "fake.gz is not a GZ file\n");
    EXPECT_EQ(copies(9), 1);

    loadKnownImages();
    mode("rename");
    walk();
    // The image's own extension stays inside the gzip one.
    EXPECT_TRUE(std::filesystem::exists(path("VBoyRen/" + title(9) + ".vb.gz")));
    EXPECT_EQ(copies(9), 1);
}

TEST_F(Walk, GzipTrailerThatLies) {
    writeBytes(path("game.vb"), vbImage(8192, 1, crcOfRow(9)));
    ASSERT_EQ(run("cd " + dir_ + " && gzip game.vb"), 0);
    Bytes gz = readBytes(path("game.vb.gz"));
    gz[gz.size() - 4] ^= 0x01; // ISIZE 8193
    writeBytes(path("game.vb.gz"), gz);
    mode("list");
    EXPECT_EQ(walk(), "Cannot read 'game.vb.gz': its data is damaged (it fails the gzip checks)\n");
    EXPECT_EQ(copies(9), 0);
}

// The directory's files by name and content.
std::map<std::string, Bytes> snapshot(const std::string& dir) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            files[entry.path().lexically_relative(dir).string()] = readBytes(entry.path().string());
    return files;
}

// The scan listing's CRC-32 for the image listed under this base name ("" if none).
std::string listedCrc(const std::string& listing, const std::string& base) {
    const std::size_t at = listing.find(" " + base + "|");
    return at == std::string::npos || at < 8 ? "" : listing.substr(at - 8, 8);
}

std::string crcText(const Bytes& bytes) {
    char text[9];
    std::snprintf(text, sizeof text, "%08lx", crc32(0, bytes.data(), uInt(bytes.size())));
    return text;
}

TEST_F(Walk, MultipartImagesAreJoinedInMemoryInListAndScanRuns) {
    Bytes first = vbImage(8192, 1);
    Bytes second = sampleBytes(1024 + 512, 2);
    writeBytes(path("game.1"), first);
    writeBytes(path("game.2"), second);
    writeBytes(path("game.3"), Bytes(300, 7));
    writeBytes(path("SFA.078"), first);
    writeBytes(path("SFB.078"), Bytes(2048, 9));
    writeBytes(path("XXA.078"), first);
    writeBytes(path("XXB.078"), Bytes(2048, 9));
    extList = ".vb.1.078";
    const auto before = snapshot(dir_);

    mode("scan");
    std::string out = walk();
    EXPECT_NE(out.find("Scanning Multipart file game.2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Scanning Multipart file SFB.078\n"), std::string::npos);
    EXPECT_EQ(out.find("Multipart file XXB.078"), std::string::npos);
    EXPECT_EQ(out.find("len:"), std::string::npos); // no debugging lines
    closeScanListing();
    const std::string listing = readText(path("VBoyScan.txt"));
    Bytes joined = first;
    joined.insert(joined.end(), second.begin() + 512, second.end());
    EXPECT_EQ(listedCrc(listing, "game"), crcText(joined)) << listing;
    Bytes letters = first;
    letters.resize(first.size() + 2048, 9);
    EXPECT_EQ(listedCrc(listing, "SFA"), crcText(letters));
    EXPECT_EQ(listedCrc(listing, "XXA"), crcText(first));

    // Report-only runs write nothing but their reports: no joined file appears.
    std::filesystem::remove(path("VBoyScan.txt"));
    mode("list");
    walk();
    EXPECT_EQ(snapshot(dir_), before);

    // Rename runs leave parts alone.
    mode("rename");
    out = walk();
    EXPECT_EQ(out.find("Multipart"), std::string::npos);
}

TEST_F(Walk, OversizedMultipartImageIsNotJoined) {
    // A sparse second part of 3 GiB: the sizes alone turn it away, nothing is read.
    writeBytes(path("g.1"), vbImage(8192, 3));
    {
        std::ofstream part(path("g.2"), std::ios::binary);
        part.seekp((std::streamoff(3) << 30) - 1);
        part.put('\0');
    }
    extList = ".vb.1";
    mode("list");
    const std::string out = walk();
    EXPECT_NE(out.find("Scanning Multipart file g.2\n"
                       "Multipart file g.1 would join to 3221233664 bytes, more than any known "
                       "image: not joined\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("len:"), std::string::npos);
    EXPECT_LE(imageCapacity, std::size_t(2163712)); // nothing was allocated for it
}

} // namespace
