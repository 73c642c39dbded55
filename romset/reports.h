// End-of-run reports, the scan listing, the audits and the MESS CRC export.
#pragma once

#include <cstdint>

void writeMissingReport();
void writeHaveReport();
// One line of the scan listing for the image last identified.
void writeScanLine(const char* name, std::uint32_t crc);
void closeScanListing();
void runAudits();
void exportMessCrc();
