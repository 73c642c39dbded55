// Draws the emulator's artwork (skins, pressed-state images, cursor, icon, about animation)
// and writes it as a C++ source of 8-bit, run-length coded images.
//
//   generate_artwork OUTPUT.cpp [--ppm DIR]
//
// --ppm also writes every image as a PPM file, to look at while drawing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "resources/artwork.h"

namespace {

using Colour = uint32_t; // 0xRRGGBB

constexpr Colour kGreen = 0x00FF00;
constexpr Colour kBlack = 0x000000;
constexpr Colour kWhite = 0xFFFFFF;
constexpr Colour kBody = 0x2A2A2E;
constexpr Colour kBodyLight = 0x55555C;
constexpr Colour kBodyDark = 0x141416;
constexpr Colour kBand = 0x1C1C20;
constexpr Colour kRed = 0xD00000;
constexpr Colour kDarkRed = 0x5A0000;
constexpr Colour kDeepRed = 0x700000;
constexpr Colour kBrightRed = 0xFF3030;
constexpr Colour kPaleRed = 0xFFD0D0;
constexpr Colour kPanelRed = 0xB40000;
constexpr Colour kLabelRed = 0x8C0000;
constexpr Colour kBlue = 0x1030E0;

struct Canvas {
    int w, h;
    std::vector<Colour> px;
    Canvas(int width, int height, Colour c) : w(width), h(height), px(size_t(width) * height, c) {}

    void set(int x, int y, Colour c) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * w + x] = c;
    }
    Colour get(int x, int y) const { return px[size_t(y) * w + x]; }
    // Right and bottom exclusive.
    void fill(int x0, int y0, int x1, int y1, Colour c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                set(x, y, c);
    }
    void roundRect(int x0, int y0, int x1, int y1, int r, Colour c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const int cx = std::clamp(x, x0 + r, x1 - 1 - r);
                const int cy = std::clamp(y, y0 + r, y1 - 1 - r);
                const int dx = x - cx, dy = y - cy;
                if (dx * dx + dy * dy <= r * r) set(x, y, c);
            }
    }
    void disc(int cx, int cy, int r, Colour c) {
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) set(x, y, c);
    }
    // Raised (or, pressed, sunken) one-pixel frame just inside the rectangle.
    void bevel(int x0, int y0, int x1, int y1, Colour light, Colour dark) {
        fill(x0, y0, x1, y0 + 1, light);
        fill(x0, y0, x0 + 1, y1, light);
        fill(x0, y1 - 1, x1, y1, dark);
        fill(x1 - 1, y0, x1, y1, dark);
    }
    void line(double x0, double y0, double x1, double y1, Colour c, int thick = 1) {
        const int steps = int(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
        for (int i = 0; i <= steps; ++i) {
            const double t = double(i) / steps;
            const int x = int(std::lround(x0 + (x1 - x0) * t));
            const int y = int(std::lround(y0 + (y1 - y0) * t));
            fill(x - thick / 2, y - thick / 2, x - thick / 2 + thick, y - thick / 2 + thick, c);
        }
    }
    void polygon(const std::vector<std::pair<double, double>>& p, Colour c) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                bool inside = false;
                const double px_ = x + 0.5, py = y + 0.5;
                for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
                    if ((p[i].second > py) != (p[j].second > py) &&
                        px_ < (p[j].first - p[i].first) * (py - p[i].second) /
                                      (p[j].second - p[i].second) +
                                  p[i].first)
                        inside = !inside;
                }
                if (inside) set(x, y, c);
            }
    }
    void blit(const Canvas& from, int x, int y) {
        for (int j = 0; j < from.h; ++j)
            for (int i = 0; i < from.w; ++i)
                set(x + i, y + j, from.get(i, j));
    }
    Canvas crop(int x0, int y0, int x1, int y1) const {
        Canvas out(x1 - x0, y1 - y0, kGreen);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                out.set(x - x0, y - y0, get(x, y));
        return out;
    }
};

// A 5 x 7 pixel font, one string of 35 cells a glyph.
const std::map<char, const char*> glyphs = {
    {'A', ".###.#...##...##...#######...##...#"}, {'B', "####.#...##...#####.#...##...#####."},
    {'C', ".###.#...##....#....#....#...#.###."}, {'D', "####.#...##...##...##...##...#####."},
    {'E', "######....#....####.#....#....#####"}, {'F', "######....#....####.#....#....#...."},
    {'G', ".###.#...##....#.####...##...#.####"}, {'H', "#...##...##...#######...##...##...#"},
    {'I', ".###...#....#....#....#....#...###."}, {'J', "..###...#....#....#....##..#..##..."},
    {'K', "#...##..#.#.#..##...#.#..#..#.#...#"}, {'L', "#....#....#....#....#....#....#####"},
    {'M', "#...###.###.#.##...##...##...##...#"}, {'N', "#...###..##.#.##..###...##...##...#"},
    {'O', ".###.#...##...##...##...##...#.###."}, {'P', "####.#...##...#####.#....#....#...."},
    {'Q', ".###.#...##...##...##.#.##..#..##.#"}, {'R', "####.#...##...#####.#.#..#..#.#...#"},
    {'S', ".#####....#.....###.....#....#####."}, {'T', "#####..#....#....#....#....#....#.."},
    {'U', "#...##...##...##...##...##...#.###."}, {'V', "#...##...##...##...##...#.#.#...#.."},
    {'W', "#...##...##...##.#.##.#.##.#.#.#.#."}, {'X', "#...##...#.#.#...#...#.#.#...##...#"},
    {'Y', "#...##...#.#.#...#....#....#....#.."}, {'Z', "#####....#...#...#...#...#....#####"},
    {'0', ".###.#...##..###.#.###..##...#.###."}, {'1', "..#...##....#....#....#....#...###."},
    {'2', ".###.#...#....#..##..#...#....#####"}, {'3', ".###.#...#....#..##.....##...#.###."},
    {'4', "...#...##..#.#.#..#.#####...#....#."}, {'5', "######....####.....#....##...#.###."},
    {'6', "..##..#...#....####.#...##...#.###."}, {'7', "#####....#...#...#...#....#....#..."},
    {'8', ".###.#...##...#.###.#...##...#.###."}, {'9', ".###.#...##...#.####....#...#..##.."},
    {'?', ".###.#...#....#...#...#.........#.."}, {'.', "..............................##..."},
    {'-', "................###................"}, {' ', "..................................."},
};

int textWidth(const std::string& s, int sx) {
    return s.empty() ? 0 : int(s.size()) * 6 * sx - sx;
}

void text(Canvas& c, int x, int y, const std::string& s, Colour colour, int sx = 1, int sy = 1) {
    for (char ch : s) {
        auto it = glyphs.find(ch);
        if (it != glyphs.end()) {
            const std::string g = it->second;
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col) {
                    const size_t k = size_t(row) * 5 + col;
                    if (k < g.size() && g[k] == '#')
                        c.fill(x + col * sx, y + row * sy, x + (col + 1) * sx, y + (row + 1) * sy,
                               colour);
                }
        }
        x += 6 * sx;
    }
}

void centredText(Canvas& c, int x0, int y0, int x1, int y1, const std::string& s, Colour colour,
                 int sx = 1, int sy = 1) {
    text(c, x0 + (x1 - x0 - textWidth(s, sx)) / 2, y0 + (y1 - y0 - 7 * sy) / 2, s, colour, sx, sy);
}

// Text running from the bottom up, as on the spine of a box.
void verticalText(Canvas& c, int x, int y, const std::string& s, Colour colour, int sx, int sy) {
    Canvas tmp(textWidth(s, sx), 7 * sy, kGreen);
    text(tmp, 0, 0, s, colour, sx, sy);
    for (int j = 0; j < tmp.h; ++j)
        for (int i = 0; i < tmp.w; ++i)
            if (tmp.get(i, j) != kGreen) c.set(x + j, y + tmp.w - 1 - i, tmp.get(i, j));
}

enum class Icon { Minimize, Switch, Quit, Menu, Bar, SwitchVertical };

// A small square button with a drawn sign; pressed, it sinks and its sign moves by one.
void button(Canvas& c, int x0, int y0, int x1, int y1, Icon icon, bool pressed) {
    c.fill(x0, y0, x1, y1, pressed ? kBodyDark : 0x3A3A40);
    if (pressed)
        c.bevel(x0, y0, x1, y1, kBlack, kBodyLight);
    else
        c.bevel(x0, y0, x1, y1, 0x70707A, kBodyDark);
    const int d = pressed ? 1 : 0;
    const Colour sign = pressed ? kBrightRed : kRed;
    const double cx = (x0 + x1) / 2.0 - 0.5 + d, cy = (y0 + y1) / 2.0 - 0.5 + d;
    switch (icon) {
    case Icon::Minimize:
        c.polygon({{cx - 5, cy - 3}, {cx + 6, cy - 3}, {cx + 0.5, cy + 4}}, sign);
        break;
    case Icon::Switch:
        c.polygon({{cx - 6, cy - 2}, {cx - 2, cy - 6}, {cx - 2, cy + 2}}, sign);
        c.polygon({{cx + 7, cy + 3}, {cx + 3, cy - 1}, {cx + 3, cy + 7}}, sign);
        c.fill(int(cx) - 2, int(cy) - 3, int(cx) + 4, int(cy) - 1, sign);
        c.fill(int(cx) - 2, int(cy) + 2, int(cx) + 4, int(cy) + 4, sign);
        break;
    case Icon::SwitchVertical:
        c.polygon({{cx - 4, cy - 1}, {cx + 0.5, cy - 5}, {cx + 5, cy - 1}}, sign);
        c.polygon({{cx - 4, cy + 2}, {cx + 0.5, cy + 6}, {cx + 5, cy + 2}}, sign);
        break;
    case Icon::Quit:
        c.line(cx - 3.5, cy - 3.5, cx + 3.5, cy + 3.5, sign, 2);
        c.line(cx - 3.5, cy + 3.5, cx + 3.5, cy - 3.5, sign, 2);
        break;
    case Icon::Menu: text(c, int(cx) - 2, int(cy) - 3, "?", sign); break;
    case Icon::Bar: c.fill(x0 + 2 + d, int(cy), x1 - 2 + d, int(cy) + 2, sign); break;
    }
}

// A text label on a red ground; pressed, the ground goes dark and the text moves by one.
void label(Canvas& c, int x0, int y0, int x1, int y1, const std::string& s, bool pressed,
           Colour ground, int sx, int sy) {
    c.fill(x0, y0, x1, y1, pressed ? kBlack : ground);
    if (pressed)
        c.bevel(x0, y0, x1, y1, kBlack, kBrightRed);
    else
        c.bevel(x0, y0, x1, y1, 0xFF6060, kDeepRed);
    const int d = pressed ? 1 : 0;
    centredText(c, x0 + d, y0 + d, x1 + d, y1 + d, s, pressed ? kBrightRed : kPaleRed, sx, sy);
}

struct Image {
    int id;
    Canvas canvas;
};

// Style 1: a console-like frame around the display, title strip at the top left, three
// buttons at the top right and the options label below them.
void drawLarge(std::vector<Image>& out) {
    Canvas c(455, 339, kGreen);
    c.roundRect(0, 0, 455, 339, 28, kBodyLight);
    c.roundRect(2, 2, 453, 337, 26, kBody);
    c.roundRect(170, 320, 285, 360, 12, kGreen); // the stand's cut-out
    c.roundRect(12, 6, 443, 54, 10, kBand);

    // Title strip (drag zone 25,10 - 331,47).
    c.fill(25, 10, 331, 47, kDarkRed);
    c.bevel(25, 10, 331, 47, 0xA02020, 0x2A0000);
    text(c, 36, 18, "KORRIN", kBrightRed, 2, 3);
    text(c, 128, 19, "VIRTUAL BOY", 0xE04040, 1, 2);
    text(c, 128, 37, "EMULATOR", 0xA03030, 1, 1);
    c.fill(210, 27, 322, 29, 0x902020);

    auto drawButtons = [&](Canvas& k, int dx, int dy, bool pressedMin, bool pressedSw,
                           bool pressedQuit, bool pressedMenu) {
        button(k, 343 - dx, 16 - dy, 361 - dx, 32 - dy, Icon::Minimize, pressedMin);
        button(k, 361 - dx, 16 - dy, 379 - dx, 32 - dy, Icon::Switch, pressedSw);
        button(k, 379 - dx, 16 - dy, 397 - dx, 32 - dy, Icon::Quit, pressedQuit);
        label(k, 334 - dx, 34 - dy, 400 - dx, 47 - dy, "OPTIONS", pressedMenu, kDarkRed, 1, 1);
    };
    drawButtons(c, 0, 0, false, false, false, false);

    // A red line across the front, as on the console's visor.
    c.fill(12, 64, 443, 67, kRed);
    c.fill(12, 69, 443, 70, kDeepRed);
    text(c, 18, 74, "VIRTUAL BOY", 0x803030);
    text(c, 380, 74, "32-BIT", 0x803030);

    // Display bay (display window 30,94 - 414,318).
    c.roundRect(20, 84, 424, 328, 6, kBodyDark);
    c.fill(26, 90, 418, 322, kDeepRed);
    c.fill(28, 92, 416, 320, 0x0A0A0A);
    c.fill(30, 94, 414, 318, kBlack);

    // Speaker grille and power light at the right.
    for (int y = 110; y < 300; y += 10)
        for (int x = 432; x < 446; x += 7)
            c.disc(x, y, 2, kBodyDark);
    c.disc(437, 316, 3, kRed);
    out.push_back({artwork::kSkinLarge, c});

    struct P {
        int id, x0, y0, x1, y1;
        int which;
    } pressed[] = {{artwork::kLargeMinimizePressed, 343, 16, 361, 32, 0},
                   {artwork::kLargeSwitchPressed, 361, 16, 379, 32, 1},
                   {artwork::kLargeQuitPressed, 379, 16, 397, 32, 2},
                   {artwork::kLargeMenuPressed, 334, 34, 400, 47, 3}};
    for (const P& p : pressed) {
        Canvas k = c.crop(0, 0, 455, 339);
        drawButtons(k, 0, 0, p.which == 0, p.which == 1, p.which == 2, p.which == 3);
        out.push_back({p.id, k.crop(p.x0, p.y0, p.x1, p.y1)});
    }
}

// Style 2: a vertical strip at the left of the half-size display.
void drawCompact(std::vector<Image>& out) {
    Canvas c(230, 112, kGreen);
    c.roundRect(0, 0, 34, 112, 9, kBody);
    c.fill(20, 0, 34, 112, kBody);
    c.fill(34, 0, 230, 112, kBlack);
    c.fill(226, 0, 230, 112, kBody);
    c.fill(227, 0, 228, 112, kDeepRed);
    c.fill(27, 0, 30, 112, kRed);
    c.fill(31, 0, 32, 112, kDeepRed);

    auto drawButtons = [&](Canvas& k, int which) {
        button(k, 5, 4, 17, 16, Icon::Menu, which == 3);
        button(k, 5, 19, 17, 31, Icon::Quit, which == 2);
        button(k, 5, 31, 17, 41, Icon::SwitchVertical, which == 1);
        button(k, 5, 41, 17, 48, Icon::Bar, which == 0);
    };
    drawButtons(c, -1);
    // Title written up the strip (drag zone 4,48 - 19,141; the window ends at 112).
    c.fill(4, 50, 19, 112, kDarkRed);
    c.fill(4, 50, 19, 51, 0xA02020);
    verticalText(c, 5, 62, "KORRIN", kBrightRed, 1, 2);
    out.push_back({artwork::kSkinCompact, c});

    struct P {
        int id, x0, y0, x1, y1, which;
    } pressed[] = {{artwork::kCompactMinimizePressed, 5, 41, 17, 48, 0},
                   {artwork::kCompactSwitchPressed, 5, 31, 17, 41, 1},
                   {artwork::kCompactQuitPressed, 5, 19, 17, 31, 2},
                   {artwork::kCompactMenuPressed, 5, 4, 17, 16, 3}};
    for (const P& p : pressed) {
        Canvas k = c.crop(0, 0, 230, 112);
        drawButtons(k, p.which);
        out.push_back({p.id, k.crop(p.x0, p.y0, p.x1, p.y1)});
    }
}

// Style 3: a red panel with the title at the top and four text labels.
void drawPanel(std::vector<Image>& out) {
    Canvas c(203, 232, kGreen);
    c.roundRect(0, 0, 203, 232, 22, kDeepRed);
    c.roundRect(3, 3, 200, 229, 19, kPanelRed);
    c.roundRect(80, 216, 124, 260, 10, kGreen); // the stand's cut-out

    c.fill(78, 22, 190, 50, kDarkRed);
    c.bevel(78, 22, 190, 50, 0xFF5050, 0x300000);
    centredText(c, 78, 22, 190, 50, "KORRIN", kPaleRed, 2, 3);

    // The console itself: visor with two lenses on its stand.
    c.roundRect(12, 62, 98, 112, 10, 0x101010);
    c.roundRect(16, 66, 94, 108, 8, 0x262626);
    c.disc(36, 87, 12, kBlack);
    c.disc(36, 87, 9, kDeepRed);
    c.disc(33, 84, 3, kBrightRed);
    c.disc(74, 87, 12, kBlack);
    c.disc(74, 87, 9, kDeepRed);
    c.disc(71, 84, 3, kBrightRed);
    c.fill(50, 112, 60, 150, 0x101010);
    c.fill(36, 150, 74, 158, 0x101010);
    text(c, 14, 120, "VIRTUAL", kPaleRed);
    text(c, 14, 130, "BOY", kPaleRed);

    auto drawLabels = [&](Canvas& k, int which) {
        label(k, 104, 63, 186, 79, "OPTIONS", which == 3, kLabelRed, 1, 2);
        label(k, 142, 128, 185, 144, "EXIT", which == 2, kLabelRed, 1, 2);
        label(k, 102, 149, 185, 165, "MINIMIZE", which == 0, kLabelRed, 1, 2);
        label(k, 43, 172, 184, 188, "CHANGE STYLE", which == 1, kLabelRed, 1, 2);
    };
    drawLabels(c, -1);
    out.push_back({artwork::kSkinFullScreen, c});

    struct P {
        int id, x0, y0, x1, y1, which;
    } pressed[] = {{artwork::kPanelMinimizePressed, 102, 149, 185, 165, 0},
                   {artwork::kPanelSwitchPressed, 43, 172, 184, 188, 1},
                   {artwork::kPanelQuitPressed, 142, 128, 185, 144, 2},
                   {artwork::kPanelMenuPressed, 104, 63, 186, 79, 3}};
    for (const P& p : pressed) {
        Canvas k = c.crop(0, 0, 203, 232);
        drawLabels(k, p.which);
        out.push_back({p.id, k.crop(p.x0, p.y0, p.x1, p.y1)});
    }
}

// The pointer: a red arrow with a blue edge, its tip at (1, 1).
void drawCursor(std::vector<Image>& out) {
    const std::vector<std::pair<double, double>> arrow = {
        {1, 1}, {1, 23}, {6.5, 18}, {10.5, 27}, {14, 25.5}, {10, 17}, {17, 17}};
    Canvas c(32, 32, kGreen);
    c.polygon(arrow, kBlue);
    // Shrink the arrow by a pixel for the red inside.
    Canvas inner(32, 32, kGreen);
    inner.polygon(arrow, kRed);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            bool edge = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= 32 || ny >= 32 || inner.get(nx, ny) != kRed)
                        edge = true;
                }
            if (!edge) c.set(x, y, kRed);
        }
    out.push_back({artwork::kCursor, c});
}

void drawIcon(std::vector<Image>& out, int id, int size) {
    Canvas c(size, size, kGreen);
    c.roundRect(0, 0, size, size, size / 6, kRed);
    c.roundRect(1, 1, size - 1, size - 1, size / 6, kBlack);
    const int s = size >= 32 ? 4 : 2;
    centredText(c, 0, 0, size, size, "K", kBrightRed, s - (s > 2 ? 1 : 0), s);
    out.push_back({id, c});
}

// The about animation: a red wire cube turning once over the 33 frames.
void drawAnimation(std::vector<Image>& out) {
    const int frames = artwork::kAboutFrameCount;
    const double pi = std::acos(-1.0);
    for (int f = 0; f < frames; ++f) {
        Canvas c(80, 60, kBlack);
        const double a = 2 * pi * f / frames;
        const double tilt = 0.45;
        double px[8], py[8], pz[8];
        for (int i = 0; i < 8; ++i) {
            const double x = (i & 1) ? 1 : -1, y = (i & 2) ? 1 : -1, z = (i & 4) ? 1 : -1;
            const double x1 = x * std::cos(a) + z * std::sin(a);
            const double z1 = -x * std::sin(a) + z * std::cos(a);
            const double y1 = y * std::cos(tilt) - z1 * std::sin(tilt);
            const double z2 = y * std::sin(tilt) + z1 * std::cos(tilt);
            const double scale = 17.0 / (1.0 + 0.18 * (z2 + 2));
            px[i] = 40 + x1 * scale;
            py[i] = 30 + y1 * scale;
            pz[i] = z2;
        }
        for (int i = 0; i < 8; ++i)
            for (int b = 1; b < 8; b <<= 1) {
                const int j = i | b;
                if (j == i) continue;
                const double depth = (pz[i] + pz[j]) / 2; // -1.7 .. 1.7, far is positive
                const Colour shade = depth > 0.6 ? 0x600000 : depth > -0.6 ? 0xA00000 : 0xFF2020;
                c.line(px[i], py[i], px[j], py[j], shade, depth > -0.6 ? 1 : 2);
            }
        text(c, 2, 52, "KORRIN", 0x800000);
        out.push_back({artwork::kAboutFirstFrame + f, c});
    }
}

bool writeSource(const std::string& path, const std::vector<Image>& images) {
    std::ofstream f(path);
    if (!f) return false;
    f << "// Written by generate_artwork; do not edit.\n#include \"resources/artwork.h\"\n\n"
         "namespace artwork {\nnamespace {\n";
    std::string table;
    for (const Image& img : images) {
        std::vector<Colour> colours;
        std::map<Colour, int> index;
        std::vector<uint8_t> indices;
        indices.reserve(img.canvas.px.size());
        for (Colour c : img.canvas.px) {
            auto it = index.find(c);
            if (it == index.end()) {
                if (colours.size() == 256) {
                    std::fprintf(stderr, "image %d has more than 256 colours\n", img.id);
                    return false;
                }
                it = index.emplace(c, int(colours.size())).first;
                colours.push_back(c);
            }
            indices.push_back(uint8_t(it->second));
        }
        std::vector<uint8_t> runs;
        for (size_t i = 0; i < indices.size();) {
            size_t n = 1;
            while (i + n < indices.size() && n < 255 && indices[i + n] == indices[i])
                ++n;
            runs.push_back(uint8_t(n));
            runs.push_back(indices[i]);
            i += n;
        }
        const std::string name = std::to_string(img.id);
        f << "const uint8_t colours" << name << "[] = {";
        for (size_t i = 0; i < colours.size(); ++i)
            f << (i % 4 ? " " : "\n    ") << int(colours[i] >> 16) << ", "
              << int((colours[i] >> 8) & 0xFF) << ", " << int(colours[i] & 0xFF) << ",";
        f << "\n};\nconst uint8_t runs" << name << "[] = {";
        for (size_t i = 0; i < runs.size(); ++i)
            f << (i % 20 ? " " : "\n    ") << int(runs[i]) << ",";
        f << "\n};\n";
        table += "    {" + name + ", " + std::to_string(img.canvas.w) + ", " +
                 std::to_string(img.canvas.h) + ", " + std::to_string(colours.size()) +
                 ", colours" + name + ", runs" + name + ", sizeof runs" + name + "},\n";
    }
    f << "} // namespace\n\nextern const Entry entries[] = {\n"
      << table << "};\nextern const size_t entryCount = " << images.size()
      << ";\n\n} // namespace artwork\n";
    return bool(f);
}

void writePpm(const std::string& dir, const Image& img) {
    std::ofstream f(dir + "/" + std::to_string(img.id) + ".ppm", std::ios::binary);
    f << "P6\n" << img.canvas.w << " " << img.canvas.h << "\n255\n";
    for (Colour c : img.canvas.px) {
        const char rgb[3] = {char(c >> 16), char(c >> 8), char(c)};
        f.write(rgb, 3);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--ppm")) {
        std::fprintf(stderr, "usage: generate_artwork OUTPUT.cpp [--ppm DIR]\n");
        return 2;
    }
    std::vector<Image> images;
    drawLarge(images);
    drawCompact(images);
    drawPanel(images);
    drawCursor(images);
    drawIcon(images, artwork::kIcon32, 32);
    drawIcon(images, artwork::kIcon16, 16);
    drawAnimation(images);
    if (!writeSource(argv[1], images)) {
        std::fprintf(stderr, "generate_artwork: cannot write %s\n", argv[1]);
        return 1;
    }
    if (argc == 4)
        for (const Image& img : images)
            writePpm(argv[3], img);
    return 0;
}
