#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/surfaces/png_image.h"
#include "identify.h"
#include "support/catalogue_store.h"
#include "support/link_cartridge.h"
#include "support/tone.h"
#include "v810_assembler.h"

namespace {

namespace fs = std::filesystem;

// Writes a marker word and the latched keypad to work RAM, sets the brightness registers,
// draws an 8-pixel bar into both left frame buffers (the display shows them in turn) and
// switches the display on, the drawing process left off; then waits.
const char* const kProgram = R"(
        .image 0x1000
        .org 0x07000000
start:  movw 0x05000000, r10
        movw 0x12345678, r1
        st.w r1, 0[r10]
        movw 0x02000000, r11
        movea 0x84, r0, r1
        st.b r1, 0x28[r11]      ; latch the keypad
        ld.b 0x10[r11], r2
        st.b r2, 4[r10]
        ld.b 0x14[r11], r2
        st.b r2, 5[r10]
        movw 0x0005F800, r12
        movea 0x20, r0, r1
        st.h r1, 0x24[r12]      ; BRTA
        st.h r1, 0x26[r12]      ; BRTB
        st.h r1, 0x28[r12]      ; BRTC
        movea 0x0302, r0, r1
        st.h r1, 0x22[r12]      ; DPCTRL: DISP, RE, SYNCE
        movea -1, r0, r1
        st.h r1, 640[r0]        ; column 10, rows 0-7: shade 3
        movea 0x8000 + 640, r0, r2
        andi 0xFFFF, r2, r2
        st.h r1, 0[r2]          ; the same in frame buffer 1
wait:   br wait
        .org 0xFFFFFFF0
        movw start, r1
        jmp [r1]
)";

class KorrinRun : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("korrin-run-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        v810::AssemblyResult program = v810::assemble(kProgram);
        ASSERT_TRUE(program.ok()) << program.errorText();
        std::ofstream(dir_ / "test.vb", std::ios::binary)
            .write(reinterpret_cast<const char*>(program.bytes.data()),
                   static_cast<std::streamsize>(program.bytes.size()));
    }
    void TearDown() override { fs::remove_all(dir_); }
    int run(const std::string& args, const std::string& prefix = "") {
        const fs::path tool = fs::path(KORRIN_BINARY_DIR) / "emulator" / "tools" / "korrin-run";
        const std::string command = prefix + tool.string() + " " + args + " >" +
                                    path("stdout.txt") + " 2>" + path("stderr.txt");
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::string read(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path dir_;
};

TEST_F(KorrinRun, DumpShowsWhatTheProgramWrote) {
    ASSERT_EQ(run(path("test.vb") + " --frames 2 --dump 0x05000000:6:" + path("ram.bin")), 0)
        << read("stderr.txt");
    const std::string ram = read("ram.bin");
    ASSERT_EQ(ram.size(), 6u);
    EXPECT_EQ(ram.substr(0, 4), std::string("\x78\x56\x34\x12", 4));
    EXPECT_EQ(static_cast<uint8_t>(ram[4]), 0x02); // no button: only bit 1
    EXPECT_EQ(static_cast<uint8_t>(ram[5]), 0x00);

    ASSERT_EQ(run(path("test.vb") +
                  " --frames 1 --hold Start,A,DRP --dump 83886084:2:" + path("keys.bin")),
              0);
    const std::string keys = read("keys.bin");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(static_cast<uint8_t>(keys[0]), 0x06);
    EXPECT_EQ(static_cast<uint8_t>(keys[1]), 0x90);
}

TEST_F(KorrinRun, PngShowsTheFrameBuffer) {
    ASSERT_EQ(run(path("test.vb") + " --set Timing=1 --png " + path("frame.png") + " --bench"), 0)
        << read("stderr.txt");
    RgbImage picture;
    std::string error;
    ASSERT_TRUE(readPng(path("frame.png"), picture, &error)) << error;
    ASSERT_EQ(picture.width, 384);
    ASSERT_EQ(picture.height, 224);
    // The bar is lit red; everything around it is black.
    for (int y = 0; y < 8; ++y) {
        const uint32_t p = picture.pixel(10, y);
        EXPECT_GT((p >> 16) & 0xFF, 0u) << y;
        EXPECT_EQ(p & 0xFFFF, 0u) << y;
    }
    EXPECT_EQ(picture.pixel(10, 8), 0u);
    EXPECT_EQ(picture.pixel(9, 0), 0u);
    EXPECT_EQ(picture.pixel(11, 0), 0u);
    const std::string out = read("stdout.txt");
    EXPECT_NE(out.rfind("MIPS: "), std::string::npos) << out;
}

// Two cartridges joined by the cable trade their bytes; each console's picture and dumps
// go to its own files.
TEST_F(KorrinRun, LinkRunsTwoConsolesOverTheCable) {
    for (int id : {1, 2}) {
        const std::vector<uint8_t> image = link_cartridge::image(id);
        ASSERT_FALSE(image.empty());
        std::ofstream(path("link" + std::to_string(id) + ".vb"), std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()),
                   static_cast<std::streamsize>(image.size()));
    }
    ASSERT_EQ(run(path("link1.vb") + " --link " + path("link2.vb") + " --frames 10 --png " +
                  path("a.png") + " --link-png " + path("b.png") + " --dump 0x05000004:16:" +
                  path("a.bin") + " --link-dump 0x05000004:16:" + path("b.bin")),
              0)
        << read("stderr.txt");
    struct Console {
        const char* dump;
        const char* png;
        uint8_t role;
        uint8_t from; // the partner's first byte
    } consoles[] = {{"a.bin", "a.png", 2, 0x20}, {"b.bin", "b.png", 1, 0x10}};
    for (const Console& c : consoles) {
        SCOPED_TRACE(c.dump);
        const std::string ram = read(c.dump);
        ASSERT_EQ(ram.size(), 16u);
        EXPECT_EQ(static_cast<uint8_t>(ram[0]), c.role);
        EXPECT_EQ(static_cast<uint8_t>(ram[4]), 4); // bytes traded
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(static_cast<uint8_t>(ram[12 + i]), c.from + i) << i;
        RgbImage picture;
        std::string error;
        ASSERT_TRUE(readPng(path(c.png), picture, &error)) << error;
        for (int role : {1, 2})
            EXPECT_EQ(picture.pixel(10 * role, 0) != 0, role == c.role) << role;
    }

    EXPECT_EQ(run(path("link1.vb") + " --link-png " + path("b.png")), 2);
    EXPECT_EQ(run(path("link1.vb") + " --link " + path("missing.vb")), 1);
}

// Refused from the file's status alone: a FIFO nobody writes to and a sparse 2 GiB file
// end the run at once (the timeout only keeps a regression from hanging the suite).
TEST_F(KorrinRun, FifoAndHugeSparseFileAreRefusedUnread) {
    ASSERT_EQ(::mkfifo(path("pipe.vb").c_str(), 0600), 0);
    { std::ofstream sparse(path("huge.vb"), std::ios::binary); }
    fs::resize_file(path("huge.vb"), 2ull << 30);
    struct Case {
        const char* name;
        const char* reason;
    } cases[] = {{"pipe.vb", "not a regular file"},
                 {"huge.vb", "larger than the 16 MiB cartridge area"}};
    for (const Case& c : cases) {
        EXPECT_EQ(run(path(c.name), "timeout 20 "), 1) << c.name;
        EXPECT_EQ(read("stderr.txt"), "Dump Error: Invalid ROM, please check it.\nkorrin-run: " +
                                          path(c.name) + ": " + c.reason + "\n");
    }
}

TEST_F(KorrinRun, ErrorsAndExitStatus) {
    std::ofstream(dir_ / "bad.vb") << "too short";
    EXPECT_EQ(run(path("bad.vb")), 1);
    EXPECT_EQ(read("stderr.txt"),
              "Dump Error: Invalid ROM, please check it.\nkorrin-run: " + path("bad.vb") +
                  ": size not a whole number of 1024-byte blocks\n");
    EXPECT_EQ(run(path("missing.vb")), 1);
    const std::string usage[] = {"",
                                 "--frames",
                                 path("test.vb") + " --frames x",
                                 path("test.vb") + " --hold Z",
                                 path("test.vb") + " --set Nope=1",
                                 path("test.vb") + " --set Speed=-5",
                                 path("test.vb") + " --set Colour=0x1FFFFFF",
                                 path("test.vb") + " --set Stereo=6",
                                 path("test.vb") + " --set Timing=2",
                                 path("test.vb") + " --dump 12:x",
                                 path("test.vb") + " extra.vb"};
    for (const std::string& args : usage) {
        EXPECT_EQ(run(args), 2) << args;
        EXPECT_NE(read("stderr.txt").find("usage: korrin-run"), std::string::npos) << args;
    }
    // The reason comes first: the option, its value and what it takes.
    run(path("test.vb") + " --set Speed=-5");
    EXPECT_EQ(read("stderr.txt").rfind("korrin-run: --set Speed=-5: Speed takes 0 to 1000\n", 0),
              0u);
    // A file that cannot be made says why.
    EXPECT_EQ(run(path("test.vb") + " --frames 1 --wav " + path("no/such/folder.wav")), 1);
    EXPECT_NE(read("stderr.txt").find("folder.wav: No such file or directory"), std::string::npos)
        << read("stderr.txt");
}

// --realtime holds the frames to 50 a second (a lower bound only: a busy machine may run
// late, never early); the demo's own frame counter then has advanced by one per frame.
TEST_F(KorrinRun, RealtimeHoldsConsoleFramesToFiftyASecond) {
    const std::string demo = (fs::path(KORRIN_BINARY_DIR) / "demo.vb").string();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run(demo + " --set Timing=1 --realtime --frames 25 --dump 0x05000000:4:" +
                  path("frames.bin")),
              0)
        << read("stderr.txt");
    const auto took = std::chrono::steady_clock::now() - start;
    // Frame N ends N x 20 ms after the start, so 25 frames take at least 500 ms; the upper
    // bound leaves room for a loaded machine but not for a second of frames too many.
    EXPECT_GE(took, std::chrono::milliseconds(25 * 20));
    EXPECT_LT(took, std::chrono::milliseconds(25 * 20 + 1500));
    const std::string frames = read("frames.bin");
    ASSERT_EQ(frames.size(), 4u);
    uint32_t count = 0;
    std::memcpy(&count, frames.data(), 4);
    // The first video interrupt comes at the first frame step; each frame counts one.
    EXPECT_EQ(count, 25u);
}

} // namespace

// The save file at the end of the run: a short one is kept, the RAM goes beside it, and
// the run says so on standard error with exit status 1.
TEST_F(KorrinRun, SaveFileProblemsFailTheRun) {
    const std::string oldSave(100, '\x5C');
    std::ofstream(dir_ / "test.ram", std::ios::binary) << oldSave;
    EXPECT_EQ(run(path("test.vb") + " --frames 1 --set RAM=1"), 1);
    EXPECT_EQ(read("test.ram"), oldSave);
    ASSERT_EQ(fs::file_size(dir_ / "test.ram.new"), 0x7FFFu);
    EXPECT_EQ(read("test.ram.new").substr(0, 100), oldSave); // what the load brought in
    const std::string errors = read("stderr.txt");
    EXPECT_NE(errors.find("doesn't have a valid size"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Cartridge RAM was saved to " + path("test.ram.new")), std::string::npos)
        << errors;

    // A whole save is replaced, silently.
    fs::remove(dir_ / "test.ram.new");
    std::ofstream(dir_ / "test.ram", std::ios::binary) << std::string(0x7FFF, '\x11');
    EXPECT_EQ(run(path("test.vb") + " --frames 1 --set RAM=1"), 0) << read("stderr.txt");
    EXPECT_EQ(read("stderr.txt"), "");
    EXPECT_FALSE(fs::exists(dir_ / "test.ram.new"));
}

namespace {

// A 7z archive of the named members, written by libarchive (Debian's tools here make none).
void write7z(const fs::path& to, const std::vector<std::pair<std::string, std::string>>& files) {
    archive* a = archive_write_new();
    archive_write_set_format_7zip(a);
    ASSERT_EQ(archive_write_open_filename(a, to.c_str()), ARCHIVE_OK);
    for (const auto& [name, data] : files) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
        archive_write_header(a, entry);
        archive_write_data(a, data.data(), data.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

} // namespace

// Players keep their games zipped: the image inside a zip, 7z or gzip file runs exactly as
// the plain one, and keeps its save file beside the archive under the archive's name.
TEST_F(KorrinRun, ArchivedImagesRunLikeThePlainImage) {
    ASSERT_EQ(run(path("test.vb") + " --frames 2 --dump 0x05000000:6:" + path("plain.bin") +
                  " --png " + path("plain.png")),
              0)
        << read("stderr.txt");
    const std::string image = read("test.vb");
    fs::create_directories(dir_ / "in");
    fs::copy_file(dir_ / "test.vb", dir_ / "in" / "GAME.VB");
    std::ofstream(dir_ / "in" / "readme.txt") << "not an image";
    const std::string cd = "cd " + path("in") + " && ";
    ASSERT_EQ(std::system((cd + "zip -q " + path("zipped.zip") + " readme.txt GAME.VB").c_str()),
              0);
    ASSERT_EQ(std::system((cd + "gzip -c GAME.VB > " + path("gzipped.vb.gz")).c_str()), 0);
    write7z(dir_ / "packed.7z", {{"docs/readme.txt", "text"}, {"sub/game.vboy", image}});
    // A zip renamed .vb is still opened as the zip it is.
    fs::copy_file(dir_ / "zipped.zip", dir_ / "renamed.vb");

    struct Case {
        const char* file;
        const char* save;
    } cases[] = {{"zipped.zip", "zipped.ram"},
                 {"gzipped.vb.gz", "gzipped.ram"},
                 {"packed.7z", "packed.ram"},
                 {"renamed.vb", "renamed.ram"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(run(path(c.file) + " --frames 2 --set RAM=1 --dump 0x05000000:6:" +
                      path("archived.bin") + " --png " + path("archived.png")),
                  0)
            << read("stderr.txt");
        EXPECT_EQ(read("archived.bin"), read("plain.bin"));
        EXPECT_EQ(read("archived.png"), read("plain.png"));
        EXPECT_EQ(fs::file_size(dir_ / c.save), 0x7FFFu);
    }
}

// An archive that holds no image, several, a broken or an oversized one is refused with
// its reason; a gzip bomb is stopped at the cartridge area's size.
TEST_F(KorrinRun, ArchivesThatHoldNoSinglePlayableImageAreRefused) {
    const std::string image = read("test.vb");
    fs::create_directories(dir_ / "in");
    const auto put = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / "in" / name, std::ios::binary) << bytes;
    };
    put("a.vb", image);
    put("b.bin", image);
    put("odd.vb", image.substr(0, 1000));
    put("notes.txt", "hello");
    put("huge.vb", std::string(17 << 20, '\0'));
    const std::string cd = "cd " + path("in") + " && ";
    auto shell = [&](const std::string& command) {
        ASSERT_EQ(std::system((cd + command).c_str()), 0) << command;
    };
    shell("zip -q " + path("two.zip") + " a.vb b.bin");
    shell("zip -q " + path("none.zip") + " notes.txt");
    shell("zip -q " + path("odd.zip") + " odd.vb");
    shell("zip -q -P secret " + path("locked.zip") + " a.vb");
    shell("gzip -c huge.vb > " + path("bomb.vb.gz"));
    const std::string zipped = read("two.zip");
    std::ofstream(dir_ / "cut.zip", std::ios::binary) << zipped.substr(0, zipped.size() / 2);

    struct Case {
        const char* file;
        const char* reason;
    } cases[] = {
        {"two.zip", "the archive holds 2 images (a.vb, b.bin); open one of them on its own"},
        {"none.zip", "the archive holds no Virtual Boy image (.vb, .vboy or .bin)"},
        {"odd.zip", "size not a whole number of 1024-byte blocks"},
        {"locked.zip", "the image a.vb in the archive is encrypted"},
        {"bomb.vb.gz", "larger than the 16 MiB cartridge area"},
        {"cut.zip", "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(run(path(c.file) + " --frames 1"), 1);
        const std::string errors = read("stderr.txt");
        EXPECT_NE(errors.find("Dump Error: Invalid ROM, please check it."), std::string::npos);
        EXPECT_NE(errors.find(path(c.file) + ": "), std::string::npos) << errors;
        EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
    }
}

// --info names the image as QuorVBoy's catalogue does: by the DAT store given, whatever the
// header says; an image no catalogue knows and without a header is said to be one.
TEST_F(KorrinRun, InfoNamesTheImageByTheCatalogue) {
    ASSERT_EQ(run(path("test.vb") + " --info --dat " + path("none.dat.db")), 0);
    // A store --dat names that cannot be read is said; the built-in rows still name it.
    EXPECT_NE(read("stderr.txt")
                  .find("cannot read the DAT store " + path("none.dat.db") +
                        ": No such file or directory"),
              std::string::npos)
        << read("stderr.txt");
    std::string out = read("stdout.txt");
    EXPECT_NE(out.find("Size: 4096\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Catalogue: not catalogued (unknown, no cartridge header)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Warning: Unknown image: its header is not a cartridge's\n"),
              std::string::npos)
        << out;

    const std::string image = read("test.vb");
    const auto* bytes = reinterpret_cast<const unsigned char*>(image.data());
    std::string error;
    ASSERT_TRUE(writeCatalogueStore(path("test.dat.db"), "Korrin Test Cartridge (World)", bytes,
                                    image.size(), error))
        << error;
    const ImageChecksums sums = computeChecksums(bytes, image.size());
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", sums.crc);

    ASSERT_EQ(run(path("test.vb") + " --info --dat " + path("test.dat.db")), 0);
    out = read("stdout.txt");
    EXPECT_NE(out.find("Catalogue: Korrin Test Cartridge (World) (verified)\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find(std::string("CRC-32: ") + crc + "\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Warning:"), std::string::npos) << out;
    EXPECT_EQ(read("stderr.txt"), "");

    // Without --dat: the DATs the user imported into QuorVBoy's store of their own.
    fs::create_directories(dir_ / "data" / "QuorVBoy");
    fs::rename(path("test.dat.db"), dir_ / "data" / "QuorVBoy" / "test.quordat");
    ASSERT_EQ(run(path("test.vb") + " --info", "XDG_DATA_HOME=" + path("data") + " "), 0);
    out = read("stdout.txt");
    EXPECT_NE(out.find("Catalogue: Korrin Test Cartridge (World) (verified)\n"), std::string::npos)
        << out;
}

// A square on channel 1 at F = 0x700 (5 MHz / (256 x 32) = 610.35 Hz), left level 15 and
// right level 5, then waiting.
const char* const kToneProgram = R"(
        .image 0x1000
        .org 0x07000000
start:  movhi 0x0100, r0, r10
        mov 0, r12
fill:   movea 63, r0, r11
        cmp 15, r12
        ble high
        mov 0, r11
high:   mov r12, r13
        shl 2, r13
        add r10, r13
        st.b r11, 0[r13]
        add 1, r12
        movea 32, r0, r11
        cmp r11, r12
        blt fill
        movea 0xF5, r0, r11
        st.b r11, 0x404[r10]    ; S1LRV
        st.b r0, 0x408[r10]     ; S1FQL
        mov 7, r11
        st.b r11, 0x40C[r10]    ; S1FQH
        movea 0xF0, r0, r11
        st.b r11, 0x410[r10]    ; S1EV0: envelope 15, not stepping
        st.b r0, 0x418[r10]     ; S1RAM: waveform 1
        movea 0x80, r0, r11
        st.b r11, 0x400[r10]    ; S1INT: play
wait:   br wait
        .org 0xFFFFFFF0
        movw start, r1
        jmp [r1]
)";

// --wav writes a 16-bit stereo WAV at the unit's rate; the same run writes the same bytes,
// and the tone in it is the channel's.
TEST_F(KorrinRun, WavHoldsTheRunsSound) {
    v810::AssemblyResult program = v810::assemble(kToneProgram);
    ASSERT_TRUE(program.ok()) << program.errorText();
    std::ofstream(dir_ / "tone.vb", std::ios::binary)
        .write(reinterpret_cast<const char*>(program.bytes.data()),
               static_cast<std::streamsize>(program.bytes.size()));
    for (const char* timing : {"0", "1"}) {
        SCOPED_TRACE(std::string("Timing ") + timing);
        const std::string args = path("tone.vb") + " --frames 49 --set Timing=" + timing;
        ASSERT_EQ(run(args + " --wav " + path("a.wav")), 0) << read("stderr.txt");
        ASSERT_EQ(run(args + " --wav " + path("b.wav")), 0) << read("stderr.txt");
        const std::string wav = read("a.wav");
        EXPECT_EQ(wav, read("b.wav"));
        ASSERT_GT(wav.size(), 44u);
        auto u32 = [&](size_t at) {
            return uint32_t(uint8_t(wav[at])) | uint32_t(uint8_t(wav[at + 1])) << 8 |
                   uint32_t(uint8_t(wav[at + 2])) << 16 | uint32_t(uint8_t(wav[at + 3])) << 24;
        };
        auto u16 = [&](size_t at) {
            return uint16_t(uint8_t(wav[at]) | uint8_t(wav[at + 1]) << 8);
        };
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(u16(20), 1);      // PCM
        EXPECT_EQ(u16(22), 2);      // stereo
        EXPECT_EQ(u32(24), 41667u); // 5 MHz / 120, rounded
        EXPECT_EQ(u16(34), 16);     // bits
        EXPECT_EQ(wav.substr(36, 4), "data");
        const uint32_t dataBytes = u32(40);
        EXPECT_EQ(dataBytes, wav.size() - 44);
        EXPECT_EQ(u32(4), wav.size() - 8);
        // The start-up run and 49 frames: one second.
        EXPECT_NEAR(dataBytes / 4.0, 41667, 2);

        std::vector<int> left, right;
        for (size_t at = 44; at + 3 < wav.size(); at += 4) {
            left.push_back(int16_t(u16(at)));
            right.push_back(int16_t(u16(at + 2)));
        }
        // Over the last 0.8 s.
        const size_t from = left.size() / 5;
        const double hz = tone::frequency(left, from, left.size(), 5e6 / 120);
        EXPECT_NEAR(hz, 5e6 / (256 * 32), 5e6 / (256 * 32) * 0.005);
        const auto [lo, hi] = std::minmax_element(left.begin() + long(from), left.end());
        const auto [rlo, rhi] = std::minmax_element(right.begin() + long(from), right.end());
        // Left level 15 and right level 5 at envelope 15: volumes 29 and 10.
        EXPECT_NEAR(double(*hi - *lo) / (*rhi - *rlo), 2.9, 0.1);
    }
}
