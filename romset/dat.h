// DAT files: the catalogues that preservation groups publish (Logiqx XML, MAME software
// lists, clrmamepro text), read into a list of images, and the store of the last import
// kept beside the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DatImage {
    std::string game; // the name the image is filed under
    std::string rom;  // the image's own name inside the DAT
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    bool hasSha1 = false;
    std::uint32_t sha1[5] = {};
    std::string md5; // 32 lowercase hexadecimal digits, or empty
    // The game's family: the parent it is a clone of ("cloneof"), else its own name in
    // the DAT. The images of one family are versions of one game (regions, revisions).
    std::string family;
    bool verified = false; // the DAT marks the dump verified (status="verified")
    bool badDump = false;  // the DAT marks it a bad dump (status="baddump")
};

struct DatImport {
    std::string source; // the file name given to "dat"
    std::string format; // "Logiqx XML", "MAME software list" or "clrmamepro"
    std::string name;   // the DAT's own name from its header, possibly empty
    int games = 0;      // games that gave at least one image
    std::vector<DatImage> images;
    int skippedNoCrc = 0;
    int skippedNoSize = 0;
    int skippedDuplicate = 0;
    int skippedNoName = 0;
};

// The store file beside the program, where one DAT was kept before each user had a store
// of several: still read when present.
constexpr const char* datStoreName = "QuorVBoy.dat.db";
// The user's store: one file per DAT, named after the DAT, in this folder.
constexpr const char* datStoreExtension = ".quordat";
// $XDG_DATA_HOME/QuorVBoy, else ~/.local/share/QuorVBoy ("" when neither is known).
std::string userDatStoreDirectory();
// The store file name of a DAT: its own name (else its file's), made a safe file name.
std::string datStoreFileName(const DatImport& dat);
// Every stored DAT, in the order a run adds them: the one beside the program (from
// programDir, with its trailing separator) first, then the user's, by name.
std::vector<std::string> storedDatFiles(const std::string& programDir);
// Larger files are refused before a byte is read: the largest published DATs of a whole
// platform are a few megabytes.
constexpr std::uint64_t datFileLimit = 64ull << 20;

// Parses DAT text of any of the three formats. false with a one-line reason in error.
bool parseDatText(std::string_view text, DatImport& out, std::string& error);
// Checks the file (regular, not above datFileLimit), reads and parses it.
bool parseDatFile(const std::string& path, DatImport& out, std::string& error);

// Writes the store through a temporary file renamed over the old one.
bool saveDatStore(const std::string& path, const DatImport& dat, std::string& error);
enum class DatStoreState { absent, loaded, damaged };
DatStoreState loadDatStore(const std::string& path, DatImport& out);

// "dat FILE" (adds, or replaces the DAT of the same name), "dat" (lists), "dat remove
// NAME" and "dat clear" (all); args are the words after "dat". Returns the exit status:
// 0, 1 when the import or removal failed, 2 for a usage error.
int runDatCommand(const std::vector<std::string>& args);

// Text with the five XML special characters escaped and control characters left out.
std::string xmlEscape(std::string_view text);
// A Logiqx DAT of the given images ("fixdat": what a collection still lacks); an image
// whose size is 0 (not known) is written without a size.
std::string fixdatText(const std::string& name, const std::vector<DatImage>& images);
