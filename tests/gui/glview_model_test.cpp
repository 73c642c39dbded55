// The controller picture's data and pure rules: meshes, label places, the tumble steps,
// the palette of colour-index visuals and the glyph table.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

#include "host/glview/gl_label.h"
#include "host/glview/gl_view.h"
#include "host/glview/pad_model.h"
#include "host/glview/pad_view.h"

namespace {

struct Box {
    float lo[3] = {1e9f, 1e9f, 1e9f};
    float hi[3] = {-1e9f, -1e9f, -1e9f};
};

Box bounds(const Mesh& mesh) {
    Box box;
    for (int v = 0; v < mesh.vertexCount; ++v)
        for (int k = 0; k < 3; ++k) {
            box.lo[k] = std::min(box.lo[k], mesh.vertices[v][k]);
            box.hi[k] = std::max(box.hi[k], mesh.vertices[v][k]);
        }
    return box;
}

// Every face a triangle of vertices in range; every edge shared by exactly two faces that
// run it in opposite directions (a closed surface wound one way throughout).
void expectClosedTriangles(const Mesh& mesh, const char* what) {
    std::map<std::pair<int, int>, int> edges;
    int inFace = 0;
    int start = 0;
    for (int i = 0; i < mesh.faceListLength; ++i) {
        const int v = mesh.faces[i];
        if (v >= 0) {
            ASSERT_LT(v, mesh.vertexCount) << what;
            ++inFace;
            continue;
        }
        ASSERT_EQ(inFace, 3) << what << " face ending at " << i;
        for (int k = 0; k < 3; ++k)
            ++edges[{mesh.faces[start + k], mesh.faces[start + (k + 1) % 3]}];
        inFace = 0;
        start = i + 1;
    }
    EXPECT_EQ(inFace, 0) << what << ": last face not ended";
    for (const auto& [edge, count] : edges) {
        EXPECT_EQ(count, 1) << what << ": edge " << edge.first << "-" << edge.second;
        EXPECT_EQ(edges.count({edge.second, edge.first}), 1u)
            << what << ": edge " << edge.first << "-" << edge.second << " open or flipped";
    }
}

// Counter-clockwise seen from outside: each face's normal points away from the centre.
void expectOutward(const Mesh& mesh, const char* what) {
    double c[3] = {0, 0, 0};
    for (int v = 0; v < mesh.vertexCount; ++v)
        for (int k = 0; k < 3; ++k)
            c[k] += mesh.vertices[v][k] / mesh.vertexCount;
    for (int i = 0; i + 3 < mesh.faceListLength; i += 4) {
        const float* a = mesh.vertices[mesh.faces[i]];
        const float* b = mesh.vertices[mesh.faces[i + 1]];
        const float* d = mesh.vertices[mesh.faces[i + 2]];
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
        const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                             u[0] * w[1] - u[1] * w[0]};
        double dot = 0;
        for (int k = 0; k < 3; ++k)
            dot += n[k] * ((a[k] + b[k] + d[k]) / 3.0 - c[k]);
        EXPECT_GT(dot, 0.0) << what << " face " << i / 4;
    }
}

TEST(GlViewModel, MeshSizesAndClosedOutwardSurfaces) {
    struct Case {
        const Mesh* mesh;
        const char* name;
        int vertices, faces;
    };
    std::vector<Case> cases = {{&bodyLeft, "left half", 93, 182},
                               {&bodyRight, "right half", 93, 182},
                               {&bodyCentre, "centre", 24, 44}};
    for (const auto& button : buttonMeshes)
        cases.push_back({&button, "button", 8, 12});
    for (const auto& c : cases) {
        EXPECT_EQ(c.mesh->vertexCount, c.vertices) << c.name;
        EXPECT_EQ(faceCount(*c.mesh), c.faces) << c.name;
        expectClosedTriangles(*c.mesh, c.name);
        expectOutward(*c.mesh, c.name);
    }
}

TEST(GlViewModel, ControllerExtentAndButtonsBesideTheirLabels) {
    Box all;
    auto grow = [&](const Mesh& m) {
        const Box b = bounds(m);
        for (int k = 0; k < 3; ++k) {
            all.lo[k] = std::min(all.lo[k], b.lo[k]);
            all.hi[k] = std::max(all.hi[k], b.hi[k]);
        }
    };
    grow(bodyLeft);
    grow(bodyRight);
    grow(bodyCentre);
    EXPECT_NEAR(all.lo[0], -11.5f, 0.5f);
    EXPECT_NEAR(all.hi[0], 11.0f, 1.0f);
    EXPECT_NEAR(all.lo[1], -10.0f, 0.3f);
    EXPECT_NEAR(all.hi[1], 7.2f, 0.3f);
    EXPECT_NEAR(all.lo[2], -3.8f, 0.3f);
    EXPECT_NEAR(all.hi[2], 2.3f, 0.3f);

    for (size_t i = 0; i < padButtons.size(); ++i) {
        const auto at = labelPosition(padButtons[i].bit);
        const Box b = bounds(buttonMeshes[i]);
        // The name's place lies over the button (x, y inside its face) just off its face.
        EXPECT_GE(at[0], b.lo[0]) << padButtons[i].name;
        EXPECT_LE(at[0], b.hi[0]) << padButtons[i].name;
        EXPECT_GE(at[1], b.lo[1]) << padButtons[i].name;
        EXPECT_LE(at[1], b.hi[1]) << padButtons[i].name;
        const float gap = at[2] > 0 ? at[2] - b.hi[2] : b.lo[2] - at[2];
        EXPECT_GT(std::fabs(at[2] - (b.lo[2] + b.hi[2]) / 2), 0.0f);
        EXPECT_LT(std::fabs(gap), 1.5f) << padButtons[i].name;
        // No other button holds that place.
        for (size_t j = 0; j < padButtons.size(); ++j) {
            if (j == i) continue;
            const Box o = bounds(buttonMeshes[j]);
            EXPECT_FALSE(at[0] > o.lo[0] && at[0] < o.hi[0] && at[1] > o.lo[1] && at[1] < o.hi[1] &&
                         (at[2] > 0) == (o.hi[2] > 0))
                << padButtons[i].name << " over " << padButtons[j].name;
        }
    }
}

TEST(GlViewModel, LabelPlacesAndDrawingOrder) {
    const uint16_t order[14] = {0x2000, 0x1000, 0x0020, 0x0010, 0x0008, 0x0004, 0x0800,
                                0x0200, 0x0400, 0x0100, 0x0040, 0x4000, 0x8000, 0x0080};
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(padButtons[i].bit, order[i]) << i;
    EXPECT_EQ(labelPosition(0x0008), (std::array<float, 3>{4.0f, 1.5f, 2.5f}));
    EXPECT_EQ(labelPosition(0x0020), (std::array<float, 3>{-10.0f, 3.0f, -2.5f}));
    EXPECT_EQ(labelPosition(0x8000), (std::array<float, 3>{8.0f, 2.7f, 2.5f}));
    EXPECT_EQ(labelPosition(0x0001), (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(labelPosition(0x000C), (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
}

TEST(GlViewModel, GeodesicSphereOfRadius20) {
    EXPECT_EQ(sphereMesh.vertexCount, 960);
    EXPECT_EQ(faceCount(sphereMesh), 320);
    for (int v = 0; v < sphereMesh.vertexCount; ++v) {
        const float* p = sphereMesh.vertices[v];
        EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 20.0, 1e-3) << v;
    }
    for (int i = 0; i < sphereMesh.faceListLength; ++i)
        EXPECT_EQ(sphereMesh.faces[i], i % 4 == 3 ? -1 : (i / 4) * 3 + i % 4);
}

TEST(GlViewModel, TumbleAngleWrapsOnFrame1001AndZoomSettlesAfterFrame121) {
    TumbleState state;
    int wrapFrame = 0;
    float before = 0;
    for (int frame = 1; frame <= 1100 && wrapFrame == 0; ++frame) {
        before = state.angle;
        advanceTumble(state);
        if (state.angle == 0.0f) wrapFrame = frame;
    }
    EXPECT_EQ(wrapFrame, 1001);
    // Nearly a full turn (3.6 degrees per unit) about x and z just before.
    EXPECT_NEAR(3.6f * before, 360.0f, 1.0f);

    TumbleState zoom;
    int settled = 0;
    for (int frame = 1; frame <= 200; ++frame) {
        const float scale = advanceTumble(zoom);
        if (settled == 0 && zoom.zoom >= 1.5f) {
            settled = frame;
            EXPECT_NEAR(scale, 1.0f / zoom.zoom, 1e-6f);
        } else if (settled != 0) {
            EXPECT_EQ(scale, 0.666f) << frame;
        } else {
            EXPECT_NEAR(scale, 1.0f / zoom.zoom, 1e-6f);
            EXPECT_GT(scale, 0.666f);
        }
    }
    EXPECT_EQ(settled, 121);
}

TEST(GlViewModel, PaletteOfA332FormatWithTheFixedColours) {
    const auto p = buildLogicalPalette(8, 3, 0, 3, 3, 2, 6);
    ASSERT_EQ(p.size(), 256u);
    EXPECT_EQ(p[0], (PaletteColour{0, 0, 0}));
    EXPECT_EQ(p[255], (PaletteColour{255, 255, 255}));
    EXPECT_EQ(p[0x07], (PaletteColour{255, 0, 0}));
    EXPECT_EQ(p[0x38], (PaletteColour{0, 255, 0}));
    EXPECT_EQ(p[0xC0], (PaletteColour{0, 0, 255}));
    EXPECT_EQ(p[0x01 | (0x02 << 3) | (0x01 << 6)], (PaletteColour{36, 73, 85}));
    const std::pair<int, PaletteColour> fixed[12] = {
        {3, {0x80, 0, 0}},         {24, {0, 0x80, 0}},        {27, {0x80, 0x80, 0}},
        {64, {0, 0, 0x80}},        {67, {0x80, 0, 0x80}},     {88, {0, 0x80, 0x80}},
        {173, {0xC0, 0xC0, 0xC0}}, {181, {0xC0, 0xDC, 0xC0}}, {236, {0xA6, 0xCA, 0xF0}},
        {247, {0xFF, 0xFB, 0xF0}}, {164, {0xA0, 0xA0, 0xA4}}, {91, {0x80, 0x80, 0x80}},
    };
    for (const auto& [entry, colour] : fixed)
        EXPECT_EQ(p[entry], colour) << entry;
    // Entry 4 keeps its computed colour: red 4 of 7.
    EXPECT_EQ(p[4], (PaletteColour{146, 0, 0}));
}

TEST(GlViewModel, PaletteOfOtherFormats) {
    // 8 bits laid out otherwise: computed colours only.
    const auto other = buildLogicalPalette(8, 3, 5, 3, 2, 2, 0);
    ASSERT_EQ(other.size(), 256u);
    EXPECT_EQ(other[3], (PaletteColour{0, 0, 255}));
    EXPECT_EQ(other[0xE0], (PaletteColour{255, 0, 0}));
    EXPECT_EQ(other[173], (PaletteColour{182, 109, 85})); // red 5, green 3, blue 1
    // 4 bits: 1 red, 2 green, 1 blue.
    const auto small = buildLogicalPalette(4, 1, 0, 2, 1, 1, 3);
    ASSERT_EQ(small.size(), 16u);
    EXPECT_EQ(small[1], (PaletteColour{255, 0, 0}));
    EXPECT_EQ(small[2], (PaletteColour{0, 85, 0}));
    EXPECT_EQ(small[4], (PaletteColour{0, 170, 0}));
    EXPECT_EQ(small[8], (PaletteColour{0, 0, 255}));
    EXPECT_EQ(small[15], (PaletteColour{255, 255, 255}));
    // No palette for what no colour-index format has.
    EXPECT_TRUE(buildLogicalPalette(16, 5, 0, 6, 5, 5, 11).empty());
    EXPECT_TRUE(buildLogicalPalette(0, 1, 0, 1, 1, 1, 2).empty());
    EXPECT_TRUE(buildLogicalPalette(8, 4, 0, 3, 4, 1, 7).empty());
}

TEST(GlViewModel, GlyphsOfTheFixedFont) {
    // The space is empty; every other printable character has ink inside the cell.
    for (int r = 0; r < kGlyphHeight; ++r)
        EXPECT_EQ(glyphTable[0][r], 0);
    for (int c = 33; c < 127; ++c) {
        int ink = 0;
        for (int r = 0; r < kGlyphHeight; ++r)
            ink += __builtin_popcount(glyphTable[c - 32][r]);
        EXPECT_GT(ink, 0) << char(c);
    }
    // "I" is symmetric; "L" has its foot on the baseline (two rows above the bottom).
    const uint8_t* L = glyphTable['L' - 32];
    EXPECT_NE(L[kGlyphHeight - 3], 0);
    EXPECT_EQ(L[kGlyphHeight - 2], 0);
    EXPECT_GT(__builtin_popcount(L[kGlyphHeight - 3]), 3);
}

} // namespace
