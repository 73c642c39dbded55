// The compiled-in artwork as wx images, bitmaps, the pointer and the icons.
#pragma once

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/iconbndl.h>
#include <wx/image.h>

// False when the image does not exist.
bool loadArtwork(int id, wxImage& out);
// An invalid bitmap when the image does not exist.
wxBitmap artworkBitmap(int id);
// The red and blue arrow, hot spot (1, 1); green pixels are transparent.
wxCursor applicationCursor();
// The 32 x 32 and 16 x 16 icons.
wxIconBundle applicationIcons();
