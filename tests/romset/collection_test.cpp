// The collection's record in its own folder: places that still hold their images come
// back, places that are gone or changed do not, and no record entry reaches outside.
#include <sys/stat.h>

#include "collection.h"
#include "quor_support.h"

using namespace quortest;

namespace {

using CollectionTest = QuorTest;

std::string loaded() {
    loadKnownImages();
    return stdoutOf([] { loadCollectionState(); });
}

int held() {
    int total = 0;
    for (const KnownImage& data : knownImageData)
        total += data.haveCount;
    return total;
}

TEST_F(CollectionTest, RecordBringsBackThePlacesThatStillHoldTheirImages) {
    fs::create_directories("VBoyRen");
    writeText("VBoyRen/golf.vb", "golf");
    writeText("pack.zip", "zip");
    writeText("odd\tname\n.vb", "odd");
    holdImage(9, "./VBoyRen/golf.vb");
    holdImage(3, "pack.zip", "a.vb");
    holdImage(40, "pack.zip", "b\\c.vb");
    holdImage(65, "odd\tname\n.vb");
    holdImage(34, "vanished.vb"); // held this run, gone before the record is written
    settleCounts();
    writeCollectionFile();

    EXPECT_EQ(loaded(), "Found QuorVBoy.db, Ignoring VBoyHave\n");
    for (int row = 0; row < knownImageCount; ++row) {
        const bool expected = row == 9 || row == 3 || row == 40 || row == 65;
        EXPECT_EQ(knownImageData[row].haveCount, expected ? 1 : 0) << row;
        EXPECT_EQ(knownImageData[row].runCount, 0) << row; // not found by this run
    }
    const auto places = heldPlaces(40);
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0].path, "pack.zip");
    EXPECT_EQ(places[0].member, "b\\c.vb");
    ASSERT_EQ(heldPlaces(65).size(), 1u);
    EXPECT_EQ(heldPlaces(65)[0].path, "odd\tname\n.vb");

    // Found again by a run: the same place, still one copy, now of this run.
    holdImage(9, "VBoyRen/golf.vb");
    EXPECT_EQ(knownImageData[9].haveCount, 1);
    EXPECT_EQ(knownImageData[9].runCount, 1);
    // The walk looks at a file again: what it held is forgotten until identified.
    forgetFile("./pack.zip");
    EXPECT_EQ(knownImageData[3].haveCount, 0);
    EXPECT_EQ(knownImageData[40].haveCount, 0);
}

TEST_F(CollectionTest, GoneAndChangedFilesLeaveTheReports) {
    writeText("gone.vb", "g");
    writeText("changed.zip", "c");
    writeText("kept.vb", "k");
    holdImage(9, "gone.vb");
    holdImage(3, "changed.zip", "m.vb");
    holdImage(12, "kept.vb");
    writeCollectionFile();
    fs::remove("gone.vb");
    writeText("changed.zip", "changed");
    const std::string out = loaded();
    EXPECT_NE(out.find("gone.vb (\"Golf (U) [!]\") is gone since the last run\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("changed.zip (m.vb) (\"Croach, The (PD)\") is gone since the last "
                       "run: the file has changed\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(held(), 1);
    EXPECT_EQ(knownImageData[12].haveCount, 1);

    // The next record forgets them.
    writeCollectionFile();
    EXPECT_EQ(loaded(), "Found QuorVBoy.db, Ignoring VBoyHave\n");
    EXPECT_EQ(held(), 1);
}

TEST_F(CollectionTest, OtherRecordsAndStrangeEntriesHoldNothing) {
    writeText("here.vb", "h");
    struct stat info;
    ASSERT_EQ(stat("here.vb", &info), 0);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%lld.%09ld", static_cast<long long>(info.st_mtim.tv_sec),
                  info.st_mtim.tv_nsec);
    const std::string good =
        std::string("2199af41\t23ce3c174789cdd306497d86cb2c4e76ba8b06e5\t0\t1\t") + stamp +
        "\there.vb\t\n";
    struct Case {
        const char* name;
        std::string text;
        int held;
    } cases[] = {
        {"the CRC list of older programs", std::string("QUOR\0\0\0\x13\x21\x99\xaf\x41", 12), 0},
        {"another magic", "QUOX 20\n" + good, 0},
        {"a good entry", "QUOR 20\n" + good, 1},
        {"listed twice", "QUOR 20\n" + good + good, 1},
        {"a torn last line", "QUOR 20\n" + good.substr(0, good.size() - 1), 0},
        {"an unknown image", "QUOR 20\n01020304\t-\t0\t1\t" + std::string(stamp) + "\there.vb\t\n",
         0},
        {"a SHA-1 of another image",
         "QUOR 20\n2199af41\t0000000000000000000000000000000000000000\t0\t1\t" +
             std::string(stamp) + "\there.vb\t\n",
         0},
        {"another size", "QUOR 20\n2199af41\t-\t0\t2\t" + std::string(stamp) + "\there.vb\t\n", 0},
        {"a path outside the folder",
         "QUOR 20\n2199af41\t-\t0\t1\t" + std::string(stamp) + "\t../here.vb\t\n", 0},
        {"an absolute path",
         "QUOR 20\n2199af41\t-\t0\t1\t" + std::string(stamp) + "\t" + (dir_ / "here.vb").string() +
             "\t\n",
         0},
        {"a bad escape", "QUOR 20\n2199af41\t-\t0\t1\t" + std::string(stamp) + "\there\\x.vb\t\n",
         0},
        {"too few fields", "QUOR 20\n2199af41\t-\t0\t1\there.vb\n", 0},
        {"a broken time", "QUOR 20\n2199af41\t-\t0\t1\t12x.5\there.vb\t\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeText("QuorVBoy.db", c.text);
        loaded();
        EXPECT_EQ(held(), c.held);
        if (c.held) {
            EXPECT_EQ(knownImageData[9].haveCount, 1);
        }
    }

    // NODB: no record is read, and none is written.
    settings.nodb = true;
    writeText("QuorVBoy.db", "QUOR 20\n" + good);
    EXPECT_EQ(loaded(), "NODB specified, ignoring QuorVBoy.db\n");
    EXPECT_EQ(held(), 0);
    holdImage(9, "here.vb");
    writeCollectionFile();
    EXPECT_EQ(readText("QuorVBoy.db"), "QUOR 20\n" + good);

    settings.nodb = false;
    fs::remove("QuorVBoy.db");
    EXPECT_EQ(loaded(), "Unable to open QuorVBoy.db\n");
    // A folder with nothing known gets no record.
    writeCollectionFile();
    EXPECT_FALSE(fs::exists("QuorVBoy.db"));
}

} // namespace

namespace {

// A record a run appended to as it went: later lines win, "-" forgets a file, "?" holds a
// place only while its file is there as described, and a cut-off last line or an
// unreadable one is said, not half taken.
TEST_F(CollectionTest, AnAppendedRecordIsReadInOrderAndItsDamageSaid) {
    writeText("kept.vb", "k");
    writeText("moved.vb", "m");
    holdImage(9, "kept.vb");
    holdImage(12, "moved.vb");
    holdImage(3, "forgotten.vb");
    writeText("forgotten.vb", "f");
    writeCollectionFile();
    std::string record = readText("QuorVBoy.db");
    const std::string keptLine = record.substr(record.find("2199af41")); // Golf's line
    // A move under way when the run stopped: the new place is not there yet.
    std::string intent = record.substr(record.find("efd0ac36"));
    intent = intent.substr(0, intent.find('\n') + 1);
    std::string elsewhere = intent;
    elsewhere.replace(elsewhere.find("moved.vb"), 8, "VBoyRen/x.vb");
    record += "?\t" + elsewhere + "-\tforgotten.vb\nnot a record line\n" +
              keptLine.substr(0, keptLine.find('\t'));
    writeText("QuorVBoy.db", record);

    const std::string out = loaded();
    EXPECT_NE(out.find("QuorVBoy.db ends in a cut-off line (a write was interrupted): that line "
                       "is left out\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("1 line of QuorVBoy.db cannot be read and is left out\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("is gone"), std::string::npos) << out; // the tentative place is silent
    EXPECT_EQ(knownImageData[9].haveCount, 1);
    EXPECT_EQ(knownImageData[12].haveCount, 1);
    EXPECT_EQ(knownImageData[3].haveCount, 0);
}

} // namespace
