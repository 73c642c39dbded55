#include "app/artwork_bitmaps.h"

#include <cstring>

#include "resources/artwork.h"

bool loadArtwork(int id, wxImage& out) {
    artwork::Picture picture;
    if (!artwork::decode(id, picture)) return false;
    out.Create(picture.width, picture.height, false);
    std::memcpy(out.GetData(), picture.rgb.data(), picture.rgb.size());
    return true;
}

wxBitmap artworkBitmap(int id) {
    wxImage image;
    if (!loadArtwork(id, image)) return wxBitmap();
    return wxBitmap(image);
}

namespace {
wxImage keyedImage(int id) {
    wxImage image;
    if (!loadArtwork(id, image)) return image;
    image.SetMaskColour(artwork::kKeyRed, artwork::kKeyGreen, artwork::kKeyBlue);
    return image;
}
} // namespace

wxCursor applicationCursor() {
    wxImage image = keyedImage(artwork::kCursor);
    if (!image.IsOk()) return *wxSTANDARD_CURSOR;
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, artwork::kCursorHotX);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, artwork::kCursorHotY);
    return wxCursor(image);
}

wxIconBundle applicationIcons() {
    wxIconBundle icons;
    for (int id : {artwork::kIcon32, artwork::kIcon16}) {
        const wxImage image = keyedImage(id);
        if (!image.IsOk()) continue;
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(image));
        icons.AddIcon(icon);
    }
    return icons;
}
