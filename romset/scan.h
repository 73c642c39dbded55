// The directory walk and the roads that bring candidate images into imageBuffer.
#pragma once

#include <cstddef>

// Walks the current directory; dirText ("." at the top) only names subdirectories in messages.
void scanDirectory(const char* dirText);
// Sends one file down the ZIP, RAR, gzip or plain road.
void examineFile(const char* name, std::size_t size);
// True when the current directory holds a "_noscan.Quor" or "_noscan.QuorVBoy" marker.
bool noScanMarker();
// Extension test over a list such as ".vb.bin" (see extList).
bool hasExtension(const char* list, const char* name);
// Joins the further parts of a multi-part image (name ends in ".1" or ".078") onto the
// image in imageBuffer; returns the new size (size unchanged when nothing was joined).
std::size_t joinMultipart(const char* name, std::size_t size);
