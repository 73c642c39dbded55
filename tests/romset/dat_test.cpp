// DAT import: the three formats, the reasons entries are skipped, bad input that must
// leave the previous import in place, and the store beside the program.
#include "cartridge_id.h"
#include "dat.h"
#include "quor_support.h"

#include <cstring>
#include <sys/stat.h>

using namespace quortest;

namespace {

const char* const logiqx = R"DAT(<?xml version="1.0"?>
<!DOCTYPE datafile PUBLIC "-//Logiqx//DTD ROM Management Datafile//EN" "http://www.logiqx.com/Dats/datafile.dtd">
<datafile>
  <header><name>Nintendo - Virtual Boy</name><description>Test set</description></header>
  <game name="Alpha (World)">
    <description>Alpha (World)</description>
    <rom name="Alpha (World).vb" size="8192" crc="0A0B0C0D" sha1="00112233445566778899aabbccddeeff00112233" md5="00112233445566778899AABBCCDDEEFF"/>
  </game>
  <game name="Beta &amp; Co (Japan)">
    <rom name="Beta.vb" size="16384" crc="1234abcd"/>
  </game>
  <game name="No Dump (USA)"><rom name="x.vb" size="8192" status="nodump"/></game>
  <game name="No Size (USA)"><rom name="y.vb" crc="deadbeef"/></game>
  <game name="Alpha Again (World)">
    <rom name="Alpha.vb" size="8192" crc="0a0b0c0d" sha1="00112233445566778899aabbccddeeff00112233"/>
  </game>
  <game name="a/b\c"><rom name="z.vb" size="8192" crc="0000beef"/></game>
</datafile>
)DAT";

const char* const softwareList = R"DAT(<?xml version="1.0"?>
<!DOCTYPE softwarelist [
<!ELEMENT softwarelist (software+)>
<!ATTLIST softwarelist name CDATA #REQUIRED>
]>
<softwarelist name="vboy" description="Nintendo Virtual Boy cartridges">
  <software name="gamma">
    <description>Gamma Quest (USA)</description>
    <year>1995</year>
    <part name="cart" interface="vboy_cart">
      <dataarea name="rom" width="32" endianness="little" size="2097152">
        <rom name="gamma.bin" size="1048576" crc="11111111" sha1="1111111111111111111111111111111111111111" offset="000000"/>
        <rom size="1048576" offset="0x100000" loadflag="reload"/>
      </dataarea>
    </part>
  </software>
  <software name="delta" cloneof="gamma">
    <description>Delta (Japan)</description>
    <part name="cart" interface="vboy_cart">
      <dataarea name="rom" size="524288">
        <rom name="delta.bin" size="524288" crc="22222222" offset="0"/>
      </dataarea>
    </part>
  </software>
</softwarelist>
)DAT";

const char* const clrmamepro = R"DAT(clrmamepro (
	name "Nintendo - Virtual Boy"
	description "Nintendo - Virtual Boy (clrmamepro)"
	version 20240101
)

game (
	name "Epsilon (Europe)"
	description "Epsilon (Europe)"
	rom ( name "Epsilon (Europe).vb" size 8192 crc 33333333 md5 0123456789abcdef0123456789abcdef sha1 3333333333333333333333333333333333333333 )
)

game (
	name "Zeta (USA)"
	rom ( name "Zeta (USA).vb" size 16384 crc 44444444 )
	rom ( name "Zeta (USA) [b].vb" size 16384 crc 44444445 )
)

game (
	name "Missing (USA)"
	rom ( name "Missing (USA).vb" size 8192 flags nodump )
)
)DAT";

struct FormatCase {
    const char* text;
    const char* format;
    const char* name;
    int games;
    std::vector<std::string> titles;
    int noCrc, noSize, duplicate;
};

class DatTest : public QuorTest {
  protected:
    // The store file of the DAT named "Nintendo - Virtual Boy" in the user's store.
    std::string store(const std::string& name = "Nintendo - Virtual Boy") const {
        return (dir_ / "data" / "QuorVBoy" / (name + datStoreExtension)).string();
    }
    int dat(std::vector<std::string> args, std::string* out = nullptr) {
        int status = 0;
        std::string text = stdoutOf([&] { status = runDatCommand(args); });
        if (out) *out = text;
        return status;
    }
};

TEST_F(DatTest, EachFormatGivesItsGamesImagesAndSkipReasons) {
    const FormatCase cases[] = {
        {logiqx,
         "Logiqx XML",
         "Nintendo - Virtual Boy",
         3,
         {"Alpha (World)", "Beta & Co (Japan)", "a-b-c"},
         1,
         1,
         1},
        // The reload entry mirrors the first half: one image, not two.
        {softwareList,
         "MAME software list",
         "Nintendo Virtual Boy cartridges",
         2,
         {"Gamma Quest (USA)", "Delta (Japan)"},
         0,
         0,
         0},
        // A game of two images files each under its own name.
        {clrmamepro,
         "clrmamepro",
         "Nintendo - Virtual Boy",
         2,
         {"Epsilon (Europe)", "Zeta (USA)", "Zeta (USA) [b]"},
         1,
         0,
         0},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.format);
        DatImport dat;
        std::string error;
        ASSERT_TRUE(parseDatText(c.text, dat, error)) << error;
        EXPECT_EQ(dat.format, c.format);
        EXPECT_EQ(dat.name, c.name);
        EXPECT_EQ(dat.games, c.games);
        std::vector<std::string> titles;
        for (const DatImage& image : dat.images)
            titles.push_back(image.game);
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(dat.skippedNoCrc, c.noCrc);
        EXPECT_EQ(dat.skippedNoSize, c.noSize);
        EXPECT_EQ(dat.skippedDuplicate, c.duplicate);
    }
}

TEST_F(DatTest, FieldsAreReadExactly) {
    DatImport dat;
    std::string error;
    ASSERT_TRUE(parseDatText(logiqx, dat, error)) << error;
    const DatImage& alpha = dat.images[0];
    EXPECT_EQ(alpha.crc, 0x0a0b0c0du);
    EXPECT_EQ(alpha.size, 8192u);
    EXPECT_TRUE(alpha.hasSha1);
    EXPECT_EQ(alpha.sha1[0], 0x00112233u);
    EXPECT_EQ(alpha.sha1[4], 0x00112233u);
    EXPECT_EQ(alpha.md5, "00112233445566778899aabbccddeeff");
    EXPECT_EQ(alpha.rom, "Alpha (World).vb");
    EXPECT_FALSE(dat.images[1].hasSha1);

    ASSERT_TRUE(parseDatText(clrmamepro, dat, error)) << error;
    EXPECT_EQ(dat.images[0].crc, 0x33333333u);
    EXPECT_EQ(dat.images[0].md5, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(dat.images[0].sha1[2], 0x33333333u);
}

TEST_F(DatTest, ImportStoresBesideTheProgramAndShowsCounts) {
    writeText(dir_ / "set.dat", logiqx);
    std::string out;
    ASSERT_EQ(dat({"set.dat"}, &out), 0) << out;
    EXPECT_NE(out.find("Imported set.dat (Logiqx XML, \"Nintendo - Virtual Boy\"): 3 games, 3 "
                       "images; 3 skipped: 1 no CRC, 1 no size, 1 duplicate\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Stored in " + store()), std::string::npos) << out;

    DatImport stored;
    ASSERT_EQ(loadDatStore(store(), stored), DatStoreState::loaded);
    DatImport parsed;
    std::string error;
    ASSERT_TRUE(parseDatText(logiqx, parsed, error));
    ASSERT_EQ(stored.images.size(), parsed.images.size());
    for (std::size_t i = 0; i < parsed.images.size(); ++i) {
        EXPECT_EQ(stored.images[i].game, parsed.images[i].game);
        EXPECT_EQ(stored.images[i].rom, parsed.images[i].rom);
        EXPECT_EQ(stored.images[i].crc, parsed.images[i].crc);
        EXPECT_EQ(stored.images[i].size, parsed.images[i].size);
        EXPECT_EQ(stored.images[i].hasSha1, parsed.images[i].hasSha1);
        EXPECT_EQ(0, std::memcmp(stored.images[i].sha1, parsed.images[i].sha1, 20));
        EXPECT_EQ(stored.images[i].md5, parsed.images[i].md5);
    }

    ASSERT_EQ(dat({}, &out), 0);
    EXPECT_NE(out.find("Imported DAT: Nintendo - Virtual Boy: set.dat (Logiqx XML, \"Nintendo - "
                       "Virtual Boy\")\n3 games"),
              std::string::npos)
        << out;

    // Another DAT is added beside it; one of the same name replaces it.
    writeText(dir_ / "list.xml", softwareList);
    ASSERT_EQ(dat({"list.xml"}, &out), 0) << out;
    ASSERT_EQ(loadDatStore(store("Nintendo Virtual Boy cartridges"), stored),
              DatStoreState::loaded);
    EXPECT_EQ(stored.format, "MAME software list");
    EXPECT_EQ(stored.images.size(), 2u);
    ASSERT_EQ(loadDatStore(store(), stored), DatStoreState::loaded);
    EXPECT_EQ(stored.format, "Logiqx XML");
    ASSERT_EQ(dat({"set.dat"}, &out), 0) << out;
    EXPECT_NE(out.find("Imported (replacing the DAT of that name) set.dat"), std::string::npos)
        << out;
    ASSERT_EQ(dat({}, &out), 0);
    EXPECT_NE(out.find("Imported DAT: Nintendo - Virtual Boy: "), std::string::npos) << out;
    EXPECT_NE(out.find("Imported DAT: Nintendo Virtual Boy cartridges: "), std::string::npos);

    // Removed by name, in any case; an unknown name is said.
    ASSERT_EQ(dat({"remove", "nintendo virtual boy cartridges"}, &out), 0) << out;
    EXPECT_FALSE(fs::exists(store("Nintendo Virtual Boy cartridges")));
    EXPECT_TRUE(fs::exists(store()));
    EXPECT_EQ(dat({"remove", "Nowhere"}, &out), 1);
    EXPECT_NE(out.find("No imported DAT is named 'Nowhere'"), std::string::npos) << out;

    // The store beside the program of older installs is still read, and listed.
    fs::rename(store(), dir_ / datStoreName);
    writeText(dir_ / "old.dat", clrmamepro); // named alike, in the user's store
    ASSERT_EQ(dat({"old.dat"}, &out), 0);
    ASSERT_EQ(dat({}, &out), 0);
    EXPECT_NE(out.find("(beside the program, from an older install)"), std::string::npos) << out;
    CatalogueIndex withDats = builtInCatalogue();
    EXPECT_EQ(addStoredDats(withDats, programDir), 2);

    ASSERT_EQ(dat({"clear"}, &out), 0);
    EXPECT_NE(out.find("Removed the imported DAT"), std::string::npos);
    EXPECT_FALSE(fs::exists(store()));
    EXPECT_FALSE(fs::exists(dir_ / datStoreName));
    ASSERT_EQ(dat({}, &out), 0);
    EXPECT_NE(out.find("No DAT imported"), std::string::npos);
    EXPECT_EQ(dat({"a", "b"}), 2);
}

TEST_F(DatTest, BadInputIsRefusedAndKeepsThePreviousImport) {
    writeText(dir_ / "good.dat", clrmamepro);
    ASSERT_EQ(dat({"good.dat"}), 0);
    const std::string before = readText(store());

    std::string bomb =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [\n<!ENTITY a \"aaaaaaaaaa\">\n";
    for (char c = 'b'; c <= 'j'; ++c)
        bomb += std::string("<!ENTITY ") + c + " \"" + std::string(10, ' ') + "\">\n";
    for (char c = 'b'; c <= 'j'; ++c) {
        std::string refs;
        for (int i = 0; i < 10; ++i)
            refs += std::string("&") + char(c - 1) + ";";
        bomb += std::string("<!ENTITY ") + c + "2 \"" + refs + "\">\n";
    }
    bomb += "]>\n<datafile><game name=\"&j2;\"><rom name=\"x\" size=\"1\" "
            "crc=\"1\"/></game></datafile>\n";
    std::string truncated = logiqx;
    truncated.resize(truncated.size() / 2);
    std::string cmpTruncated = clrmamepro;
    cmpTruncated.resize(cmpTruncated.find("game (\n\tname \"Zeta") + 30);

    struct Bad {
        const char* name;
        std::string text;
        const char* reason;
    };
    const Bad cases[] = {
        {"plain text", "Just a shopping list.\nEggs\n", "not a DAT"},
        {"other XML", "<html><body>hello</body></html>", "not a DAT (its root element is <html>)"},
        {"truncated XML", truncated, "the XML ends too early"},
        {"entity bomb", bomb, "declares XML entities"},
        {"letters in a size",
         R"X(<datafile><game name="g"><rom name="r" size="12k" crc="12345678"/></game></datafile>)X",
         "line 1: size \"12k\" is not a size in bytes"},
        {"not hexadecimal CRC",
         R"X(<datafile><game name="g"><rom name="r" size="8192" crc="xyz"/></game></datafile>)X",
         "crc \"xyz\" is not a CRC-32"},
        {"short SHA-1",
         R"X(<datafile><game name="g"><rom name="r" size="8192" crc="1" sha1="abc"/></game></datafile>)X",
         "sha1 \"abc\" is not a SHA-1"},
        {"nothing importable", R"X(<datafile><game name="g"><rom name="r"/></game></datafile>)X",
         "lists no image"},
        {"truncated clrmamepro", cmpTruncated, "the text ends inside a block"},
        {"binary",
         std::string("\x7f"
                     "ELF\0\0junk",
                     10),
         "not a DAT"},
        {"damaged zip", std::string("PK\x03\x04\0\0junk", 10), "the archive cannot be read"},
        {"empty", "", "the file is empty"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(dir_ / "bad.dat", c.text);
        std::string out;
        EXPECT_EQ(dat({"bad.dat"}, &out), 1);
        EXPECT_NE(out.find("Cannot import bad.dat: "), std::string::npos) << out;
        EXPECT_NE(out.find(c.reason), std::string::npos) << out;
        EXPECT_EQ(readText(store()), before);
    }

    // A gigabyte file is refused by its size, before any of it is read (a sparse file
    // takes no room on disk).
    {
        std::FILE* big = std::fopen((dir_ / "big.dat").c_str(), "wb");
        ASSERT_NE(big, nullptr);
        ASSERT_EQ(ftruncate(fileno(big), 1ll << 30), 0);
        std::fclose(big);
        std::string out;
        EXPECT_EQ(dat({"big.dat"}, &out), 1);
        EXPECT_NE(out.find("larger than 64 MiB"), std::string::npos) << out;
    }
    // A FIFO must not block the import.
    ASSERT_EQ(mkfifo((dir_ / "pipe.dat").c_str(), 0600), 0);
    std::string out;
    EXPECT_EQ(dat({"pipe.dat"}, &out), 1);
    EXPECT_NE(out.find("not a regular file"), std::string::npos) << out;
    EXPECT_EQ(dat({"absent.dat"}, &out), 1);
    EXPECT_NE(out.find("No such file or directory"), std::string::npos) << out;
    EXPECT_EQ(readText(store()), before);
    // No temporary files were left beside the store.
    int files = 0;
    for ([[maybe_unused]] const auto& entry :
         fs::directory_iterator(fs::path(store()).parent_path()))
        files += 1;
    EXPECT_EQ(files, 1);
}

TEST_F(DatTest, ADamagedStoreIsReportedNotTrusted) {
    const std::string damaged[] = {
        "QUORDAT 1\nimage\tzz\t1\t-\t-\tg\tr\n",
        "QUORDAT 1\nimage\t12345678\t8192\t-\t-\tg\tr", // cut before its line end
        "QUORDAT 2\n",
        "QUORDAT 1\n", // no image
    };
    fs::create_directories(fs::path(store()).parent_path());
    for (const std::string& text : damaged) {
        writeText(store(), text);
        DatImport dat;
        EXPECT_EQ(loadDatStore(store(), dat), DatStoreState::damaged) << text;
    }
    std::string out;
    EXPECT_EQ(dat({}, &out), 1);
    EXPECT_NE(out.find("is damaged"), std::string::npos);
}

} // namespace

namespace {

// Text DATs carry names as bytes; the fixdat written of them must still be XML that reads
// back, with well-formed UTF-8 kept and anything else replaced.
TEST(DatFixdat, NamesThatAreNotUtf8StillGiveAFixdatThatReadsBack) {
    const char* const text =
        "clrmamepro ( name \"Set\" )\n"
        "game ( name \"Caf\xC3\xA9 \xFF\xFE Ku\xE0\x80\" rom ( name \"a\xC0.vb\" "
        "size 8192 crc 0a0b0c0d ) )\n";
    DatImport dat;
    std::string error;
    ASSERT_TRUE(parseDatText(text, dat, error)) << error;
    ASSERT_EQ(dat.images.size(), 1u);
    DatImport again;
    ASSERT_TRUE(parseDatText(fixdatText(dat.name, dat.images), again, error)) << error;
    ASSERT_EQ(again.images.size(), 1u);
    EXPECT_EQ(again.images[0].game,
              "Caf\xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD Ku\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(again.images[0].rom, "a\xEF\xBF\xBD.vb");
    EXPECT_EQ(again.images[0].crc, 0x0a0b0c0du);
}

} // namespace

namespace {

// Images of a game of several are filed under their own names' stems; a stem that is
// only dots is no name, and the game's title is used instead.
TEST(DatNames, AStemOfOnlyDotsFallsBackToTheGamesTitle) {
    const char* const text = "clrmamepro ( name \"Set\" )\n"
                             "game ( name \"Pair\" rom ( name \"...x\" size 8192 crc 0a0b0c0d )"
                             " rom ( name \"..vb\" size 8192 crc 01020304 )"
                             " rom ( name \"b.vb\" size 8192 crc 0f0f0f0f ) )\n";
    DatImport dat;
    std::string error;
    ASSERT_TRUE(parseDatText(text, dat, error)) << error;
    ASSERT_EQ(dat.images.size(), 3u);
    EXPECT_EQ(dat.images[0].game, "Pair");
    EXPECT_EQ(dat.images[1].game, "Pair");
    EXPECT_EQ(dat.images[2].game, "b");
}

} // namespace
