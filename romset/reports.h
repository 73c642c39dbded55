// End-of-run reports, the scan listing, the audits and the MESS CRC export.
#pragma once

#include <cstdint>
#include <string>

void writeMissingReport();
void writeHaveReport();
// The scan listing holds one scan: begun at the start of a scan run (so that a scan that
// finds nothing still replaces the listing before), put in place whole at its close.
void beginScanListing();
// One line of the scan listing for the image last identified; the file it lies in (place,
// "sub/x.zip (a.vb)") and a note (for example why a known CRC-32 was not taken) follow the
// line as a comment.
void writeScanLine(const char* name, std::uint32_t crc, const char* note = nullptr,
                   const std::string& place = "");
// Puts the listing in place (end of the run).
void closeScanListing();
void runAudits();
void exportMessCrc();
