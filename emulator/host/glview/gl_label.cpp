#include "host/glview/gl_label.h"

#include <GL/gl.h>

CGLLabel::~CGLLabel() {
    if (base_ != 0) glDeleteLists(base_, 128);
}

void CGLLabel::buildFont() {
    if (base_ != 0) glDeleteLists(base_, 128);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    base_ = glGenLists(128);
    if (base_ == 0) return;
    for (int c = kFirstGlyph; c < kFirstGlyph + kGlyphCount; ++c) {
        // glBitmap takes the bottom row first.
        GLubyte rows[kGlyphHeight];
        for (int r = 0; r < kGlyphHeight; ++r)
            rows[r] = glyphTable[c - kFirstGlyph][kGlyphHeight - 1 - r];
        glNewList(base_ + c, GL_COMPILE);
        glBitmap(kGlyphWidth, kGlyphHeight, 0.0f, 2.0f, 10.0f, 0.0f, rows);
        glEndList();
    }
}

void CGLLabel::draw() {
    if (base_ == 0) return;
    glPushMatrix();
    glColor4f(colour[0], colour[1], colour[2], colour[3]);
    glRasterPos3f(position[0], position[1], position[2]);
    glPushAttrib(GL_LIST_BIT);
    glListBase(base_);
    // Only the codes that have a glyph: the lists above them are not this label's.
    std::string shown;
    for (char c : text_)
        if (static_cast<unsigned char>(c) >= kFirstGlyph &&
            static_cast<unsigned char>(c) < kFirstGlyph + kGlyphCount)
            shown += c;
    glCallLists(GLsizei(shown.size()), GL_UNSIGNED_BYTE, shown.data());
    glPopAttrib();
    glPopMatrix();
}
