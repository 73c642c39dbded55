// Text floating in a 3-D scene: bitmap glyphs drawn at a raster position in model space.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// A scene object with a place and a colour.
class CGLObject {
  public:
    CGLObject(float x, float y, float z, float r, float g, float b, float a)
        : position{x, y, z}, colour{r, g, b, a} {}
    virtual ~CGLObject() = default;
    virtual void draw() = 0;
    virtual void buildFont() = 0;

    std::array<float, 3> position;
    std::array<float, 4> colour;
};

// 95 glyphs of 8 x 13 pixels for the codes 32 to 126, one byte per row, top row first,
// the leftmost pixel in the high bit.
inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 13;
inline constexpr int kFirstGlyph = 32;
inline constexpr int kGlyphCount = 95;
extern const uint8_t glyphTable[kGlyphCount][kGlyphHeight];

class CGLLabel : public CGLObject {
  public:
    CGLLabel(std::string text, float x, float y, float z, float r, float g, float b, float a)
        : CGLObject(x, y, z, r, g, b, a), text_(std::move(text)) {}
    // Frees the display lists; the context must be current.
    ~CGLLabel() override;
    void draw() override;
    // Compiles the glyphs into 128 display lists; the context must be current.
    void buildFont() override;

    const std::string& text() const { return text_; }
    unsigned listBase() const { return base_; }
    // For a label whose context is gone: the destructor then frees nothing.
    void forgetLists() { base_ = 0; }

  private:
    std::string text_;
    unsigned base_ = 0;
};
