// Outputs never replace a file they did not write: an output's name may be free, or hold
// an earlier output of the same kind, recognised by how it begins. Anything else there (an
// image, the DAT a fixdat was meant to complete, a folder, a link) is left alone.
#pragma once

#include <string>
#include <string_view>

enum class OutputKind {
    csv,     // --csv: the examined-files table
    fixdat,  // --fixdat: a Logiqx DAT of what is missing
    have,    // VBoyHave.txt
    missing, // VBoyMiss.txt
    dupes,   // VBoyDupesG.txt
    scan,    // VBoyScan.txt
    record,  // QuorVBoy.db
};

// Whether text is how an output of this kind begins (its first few kilobytes).
bool looksWrittenBy(OutputKind kind, std::string_view head);
// "" when the path may take the output; else why not, for a message ("it is a folder",
// "it holds something QuorVBoy did not write").
std::string refusalToReplace(const std::string& path, OutputKind kind);
