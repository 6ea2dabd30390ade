// Draws every picture the game reads (title and pause screens, sprite strips) and its icon.
// Usage: makepictures <outdir>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Colour {
    uint8_t r, g, b;
};

bool operator==(Colour a, Colour b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// The game keys sprite strips on exact magenta, so picture pixels never use it.
const Colour kTransparent{255, 0, 255};

const int kScreenW = 640;
const int kScreenH = 480;
const int kFrameSize = 64;
const int kPlayerFrames = 3;
const int kExplosionFrames = 16;
const int kBulletW = 8;
const int kBulletH = 14;
const int kIconUnits = kFrameSize;  // the icon is laid out on the plane's frame
// The sizes desktops ask for, and 192 and 512 for the browser's installed app. Every one is drawn
// from one large master that each divides, so all show the same picture.
const int kIconSizes[] = {32, 48, 64, 128, 192, 256, 512};
// Must be a multiple of 64, the plane's frame, and of each entry in kIconSizes, because main
// divides it by both with integer division. 1536 / 64 gives 24 pixels a unit, and 1536 / 192 gives
// a shrink factor of 8.
const int kIconMasterSize = 1536;
const int kPixelsPerMetre = 2835;  // 72 dpi
const double kPi = 3.14159265358979323846;

const Colour kInk{14, 8, 28};
const Colour kShadow{0, 0, 8};
const Colour kWhite{250, 250, 245};
const Colour kGold{255, 236, 120};
const Colour kEmber{236, 104, 28};

// Pixels are stored row by row from the top left. The product is widened to size_t before
// multiplying, so a large width times height does not overflow int.
struct Image {
    int w, h;
    std::vector<Colour> px;

    Image(int width, int height, Colour fill) : w(width), h(height), px(size_t(width) * height, fill) {}
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    // Unlike set, this does no bounds check, so the caller must keep x and y inside the picture.
    Colour get(int x, int y) const { return px[size_t(y) * w + x]; }
    // Writes off the picture are dropped. The shape, text and blit routines rely on this clipping
    // and loop over their full extent without trimming it first.
    void set(int x, int y, Colour c) {
        if (inside(x, y)) px[size_t(y) * w + x] = c;
    }
};

struct Point {
    double x, y;
};

// Clamping t lets callers pass a fraction outside 0 to 1 and get one of the end colours. The
// difference q - p is taken in int, so it may be negative; halfway from 0 to 255 is 127.5 and
// rounds to 128.
Colour mix(Colour a, Colour b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    auto channel = [t](uint8_t p, uint8_t q) { return uint8_t(std::lround(p + (q - p) * t)); };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)};
}

// Fixed seeds keep every run byte-identical.
class Random {
public:
    explicit Random(uint32_t seed) : state_(seed) {}
    // The state wraps modulo 2^32 by unsigned arithmetic. The low bits of such a generator repeat
    // after short cycles, so they are shifted away and a 24-bit value is returned, which is why
    // unit divides by 2^24 and stays below 1.
    uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    double unit() { return next() / double(1u << 24); }
    // Both ends are included, hence the + 1, and hi must not be less than lo. Each call advances
    // the state, so adding, removing or reordering calls changes all that is drawn from the same
    // generator afterwards.
    int range(int lo, int hi) { return lo + int(next() % uint32_t(hi - lo + 1)); }

private:
    uint32_t state_;
};

// Per-pixel noise that does not depend on drawing order.
double hashNoise(int x, int y, int salt) {
    // Mixes the coordinates and the salt into 32 bits and keeps 16 of them, giving a value from 0
    // up to but not including 1. The same pixel and salt give the same noise again; another salt
    // gives a different grain.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(salt) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xFFFF) / 65536.0;
}

// Shapes cover the pixels whose centres they contain.
void fillRect(Image& img, int x, int y, int w, int h, Colour c) {
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) img.set(i, j, c);
}

// The radii must not be zero, since the offsets are divided by them. The box is widened by a pixel
// on each side because int() truncates; the distance test then decides which pixels belong.
void fillEllipse(Image& img, double cx, double cy, double rx, double ry, Colour c) {
    for (int y = int(cy - ry) - 1; y <= int(cy + ry) + 1; ++y)
        for (int x = int(cx - rx) - 1; x <= int(cx + rx) + 1; ++x) {
            double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 1.0) img.set(x, y, c);
        }
}

// Even-odd scanline fill: for each row it collects where the edges cross the row's centre line,
// sorts those places and fills between successive pairs. The outline closes itself, so the first
// point need not be repeated.
void fillPolygon(Image& img, const std::vector<Point>& pts, Colour c) {
    for (int y = 0; y < img.h; ++y) {
        double yc = y + 0.5;
        std::vector<double> xs;
        for (size_t i = 0; i < pts.size(); ++i) {
            Point a = pts[i], b = pts[(i + 1) % pts.size()];
            // Counting an end as above when its y is at or before the line makes a shared corner
            // count once and skips level edges, so the division never meets a zero height. The
            // edge from (6, 27) to (11, 24) crosses y = 24.5 at x = 10.17, and filling starts at
            // pixel 10, whose centre is 10.5.
            if ((a.y <= yc) != (b.y <= yc)) xs.push_back(a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t i = 0; i + 1 < xs.size(); i += 2)
            for (int x = int(std::ceil(xs[i] - 0.5)); x + 0.5 < xs[i + 1]; ++x) img.set(x, y, c);
    }
}

// A pixel is painted when its centre lies within half the width of the nearest point on the
// segment. The tiny floor on len2 avoids dividing by zero when both ends coincide, in which case a
// round dot is drawn.
void drawLine(Image& img, Point a, Point b, double width, Colour c) {
    double dx = b.x - a.x, dy = b.y - a.y, len2 = std::max(dx * dx + dy * dy, 1e-9);
    double half = width / 2;
    for (int y = int(std::min(a.y, b.y) - half) - 1; y <= int(std::max(a.y, b.y) + half) + 1; ++y)
        for (int x = int(std::min(a.x, b.x) - half) - 1; x <= int(std::max(a.x, b.x) + half) + 1; ++x) {
            double px = x + 0.5, py = y + 0.5;
            // t is the position of the nearest point along the segment, from 0 at a to 1 at b.
            // Clamping it gives the line rounded ends instead of letting it run on.
            double t = std::clamp(((px - a.x) * dx + (py - a.y) * dy) / len2, 0.0, 1.0);
            double ex = px - (a.x + t * dx), ey = py - (a.y + t * dy);
            if (ex * ex + ey * ey <= half * half) img.set(x, y, c);
        }
}

// Copies src onto dst at (x, y), enlarged by an integer factor, leaving out magenta.
void blitKeyed(Image& dst, const Image& src, int x, int y, int scale) {
    // Walks the enlarged size and divides back to the source pixel, so with scale 2 the targets 0
    // and 1 both read source column 0. Skipped pixels keep what dst already had there.
    for (int j = 0; j < src.h * scale; ++j)
        for (int i = 0; i < src.w * scale; ++i) {
            Colour c = src.get(i / scale, j / scale);
            if (!(c == kTransparent)) dst.set(x + i, y + j, c);
        }
}

// --- Text: a blocky 5 x 7 font, each row of a glyph written as five '#' or '.' ---

const int kGlyphW = 5;
const int kGlyphH = 7;
const int kGlyphAdvance = kGlyphW + 1;

struct Glyph {
    char ch;
    const char* rows;
};

// Rows are parted by one space, so a row takes kGlyphW + 1 characters and drawText finds a cell at
// r * 6 + col. A new glyph must keep seven rows of five with single separators.
const Glyph kFont[] = {
    {'A', ".###. #...# #...# ##### #...# #...# #...#"}, {'B', "####. #...# #...# ####. #...# #...# ####."},
    {'C', ".###. #...# #.... #.... #.... #...# .###."}, {'D', "####. #...# #...# #...# #...# #...# ####."},
    {'E', "##### #.... #.... ####. #.... #.... #####"}, {'F', "##### #.... #.... ####. #.... #.... #...."},
    {'G', ".###. #...# #.... #.### #...# #...# .####"}, {'H', "#...# #...# #...# ##### #...# #...# #...#"},
    {'I', ".###. ..#.. ..#.. ..#.. ..#.. ..#.. .###."}, {'J', "..### ...#. ...#. ...#. ...#. #..#. .##.."},
    {'K', "#...# #..#. #.#.. ##... #.#.. #..#. #...#"}, {'L', "#.... #.... #.... #.... #.... #.... #####"},
    {'M', "#...# ##.## #.#.# #.#.# #...# #...# #...#"}, {'N', "#...# #...# ##..# #.#.# #..## #...# #...#"},
    {'O', ".###. #...# #...# #...# #...# #...# .###."}, {'P', "####. #...# #...# ####. #.... #.... #...."},
    {'Q', ".###. #...# #...# #...# #.#.# #..#. .##.#"}, {'R', "####. #...# #...# ####. #.#.. #..#. #...#"},
    {'S', ".#### #.... #.... .###. ....# ....# ####."}, {'T', "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#.."},
    {'U', "#...# #...# #...# #...# #...# #...# .###."}, {'V', "#...# #...# #...# #...# #...# .#.#. ..#.."},
    {'W', "#...# #...# #...# #.#.# #.#.# #.#.# .#.#."}, {'X', "#...# #...# .#.#. ..#.. .#.#. #...# #...#"},
    {'Y', "#...# #...# .#.#. ..#.. ..#.. ..#.. ..#.."}, {'Z', "##### ....# ...#. ..#.. .#... #.... #####"},
};

const char* glyphRows(char ch) {
    for (const Glyph& g : kFont)
        if (g.ch == ch) return g.rows;
    return nullptr;  // a space, or a character the font lacks
}

// The gap after the last letter is not counted, so centring is exact. "PAUSED" at scale 12 is (6 *
// 6 - 1) * 12 = 420 pixels wide, and drawBanner starts it at (640 - 420) / 2 = 110.
int textWidth(const std::string& text, int scale) { return (int(text.size()) * kGlyphAdvance - 1) * scale; }

// Each glyph row gets its own shade, from top to bottom, for a banded arcade look.
void drawText(Image& img, const std::string& text, int x, int y, int scale, Colour top, Colour bottom) {
    for (size_t n = 0; n < text.size(); ++n) {
        const char* rows = glyphRows(text[n]);
        // A character without a glyph draws nothing but still takes up its advance, since x is
        // worked out from n. That is how spaces come about.
        if (!rows) continue;
        for (int r = 0; r < kGlyphH; ++r) {
            Colour c = mix(top, bottom, double(r) / (kGlyphH - 1));
            for (int col = 0; col < kGlyphW; ++col)
                if (rows[r * (kGlyphW + 1) + col] == '#')
                    fillRect(img, x + (int(n) * kGlyphAdvance + col) * scale, y + r * scale, scale, scale, c);
        }
    }
}

// Centred text with a dark outline and a drop shadow, so it reads over any part of the backdrop.
void drawBanner(Image& img, const std::string& text, int y, int scale, int border, Colour top, Colour bottom) {
    int x = (img.w - textWidth(text, scale)) / 2;
    // The three passes must stay in this order, as each paints over the one before: shadow,
    // outline, then face. Outline and shadow are the text stamped at each offset in a square of
    // side 2 * border + 1, so border 4 means 81 stamps apiece, and the shadow reaches 3 * border
    // to the right and below.
    int drop = border * 2;
    for (int dy = -border; dy <= border; ++dy)
        for (int dx = -border; dx <= border; ++dx)
            drawText(img, text, x + dx + drop, y + dy + drop, scale, kShadow, kShadow);
    for (int dy = -border; dy <= border; ++dy)
        for (int dx = -border; dx <= border; ++dx) drawText(img, text, x + dx, y + dy, scale, kInk, kInk);
    drawText(img, text, x, y, scale, top, bottom);
}

// --- Sprites ---

// Darkens the rim of whatever is drawn, so a sprite stands out on any background.
void outlineEdges(Image& img) {
    Image src = img;
    // Outside the image counts as transparent, so a shape touching the frame's edge gets its rim
    // there too. Only the four direct neighbours are looked at, not the diagonal ones. The plane's
    // blue {72, 122, 190} darkens to {37, 54, 93} on the rim.
    auto clear = [&src](int x, int y) { return !src.inside(x, y) || src.get(x, y) == kTransparent; };
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x)
            if (!clear(x, y) && (clear(x - 1, y) || clear(x + 1, y) || clear(x, y - 1) || clear(x, y + 1)))
                img.set(x, y, mix(src.get(x, y), kInk, 0.6));
}

// Drawn nose up on a 64 x 64 frame; the propeller turns 40 degrees per frame,
// and with three blades 120 degrees brings it back to the first picture.
Image playerFrame(int frame) {
    const Colour body{72, 122, 190}, light{150, 190, 236}, dark{34, 60, 112}, tip{244, 204, 46}, glass{20, 36, 70};
    Image img(kFrameSize, kFrameSize, kTransparent);
    fillPolygon(img, {{6, 27}, {11, 24}, {53, 24}, {58, 27}, {59, 31}, {56, 34}, {8, 34}, {5, 31}}, body);
    fillRect(img, 5, 32, 54, 2, dark);
    fillRect(img, 11, 25, 42, 1, light);
    fillPolygon(img, {{5, 27}, {10, 24}, {13, 24}, {13, 34}, {8, 34}, {5, 31}}, tip);
    fillPolygon(img, {{59, 27}, {54, 24}, {51, 24}, {51, 34}, {56, 34}, {59, 31}}, tip);
    fillPolygon(img, {{21, 51}, {43, 51}, {45, 55}, {42, 58}, {22, 58}, {19, 55}}, body);
    fillRect(img, 20, 56, 24, 2, dark);
    fillEllipse(img, 32, 33, 5.5, 24, body);
    fillEllipse(img, 32, 15, 5, 6.5, body);
    fillRect(img, 31, 11, 2, 45, light);
    fillRect(img, 31, 50, 2, 12, dark);
    fillEllipse(img, 20, 29, 3, 3, kWhite);
    fillEllipse(img, 44, 29, 3, 3, kWhite);
    fillEllipse(img, 20, 29, 1.5, 1.5, dark);
    fillEllipse(img, 44, 29, 1.5, 1.5, dark);
    // The rim is added once the airframe is complete. The canopy, guns and propeller come
    // afterwards, so these small details keep their full colours and the propeller is not
    // outlined.
    outlineEdges(img);
    fillEllipse(img, 32, 23, 2.8, 6, glass);
    fillRect(img, 31, 19, 1, 3, light);
    fillRect(img, 17, 21, 1, 3, kInk);
    fillRect(img, 46, 21, 1, 3, kInk);

    const Point hub{32, 8};
    const double bladeLength = 12;
    for (int k = 0; k < 3; ++k) {
        // Frame 1, blade 0 stands at 40 degrees: its tip is at x = 32 + 12 * cos 40 = 41.2 and y =
        // 8 - 3.6 * sin 40 = 5.7. The sine is subtracted because y grows downwards, and the tips
        // stay between y = 4.4 and 11.6, inside the frame.
        double a = (frame * 40 + k * 120) * kPi / 180;
        // The blade disc is seen almost edge-on from above, hence the flattened y.
        Point tipEnd{hub.x + bladeLength * std::cos(a), hub.y - 0.3 * bladeLength * std::sin(a)};
        Point mid{hub.x + 0.7 * (tipEnd.x - hub.x), hub.y + 0.7 * (tipEnd.y - hub.y)};
        drawLine(img, hub, mid, 2.2, Colour{52, 52, 60});
        drawLine(img, mid, tipEnd, 2.2, tip);
    }
    fillEllipse(img, hub.x, hub.y, 2.6, 3, Colour{220, 60, 50});
    img.set(31, 7, kWhite);
    return img;
}

Image playerStrip() {
    // The frames lie side by side from left to right, making a 192 x 64 strip. It starts out
    // magenta, so the pixels that blitKeyed skips remain transparent for the game.
    Image strip(kFrameSize * kPlayerFrames, kFrameSize, kTransparent);
    for (int f = 0; f < kPlayerFrames; ++f) blitKeyed(strip, playerFrame(f), f * kFrameSize, 0, 1);
    return strip;
}

// A twin-engine bomber with swept wings, drawn nose up and then flipped to face down the screen.
Image enemyPlane() {
    const Colour body{168, 34, 32}, light{226, 92, 70}, dark{104, 18, 24}, band{240, 222, 170}, glass{40, 96, 84};
    Image img(kFrameSize, kFrameSize, kTransparent);
    // Cream wing tips: the whole wing in cream, then all but its outer ends in red.
    fillPolygon(img, {{32, 16}, {60, 32}, {59, 38}, {32, 31}, {5, 38}, {4, 32}}, band);
    // This follows the edges of the cream wing but stops at x = 10 and x = 54, which leaves the
    // outer five or six units cream on each side. If the wing's corners move, these points must
    // move along the same slopes.
    fillPolygon(img, {{32, 16}, {54, 28.6}, {54, 36.6}, {32, 31}, {10, 36.6}, {10, 28.6}}, body);
    fillPolygon(img, {{24, 51}, {40, 51}, {43, 56}, {21, 56}}, body);
    fillEllipse(img, 22.5, 54, 1.8, 5, dark);
    fillEllipse(img, 41.5, 54, 1.8, 5, dark);
    // The engines sit 14 units either side of the centre line at x = 32. The later loop over the
    // same two values places the propellers, so both lists must agree.
    for (double x : {18.0, 46.0}) {
        fillEllipse(img, x, 24, 3.6, 9, dark);
        fillRect(img, int(x) - 1, 17, 1, 12, body);
    }
    fillEllipse(img, 32, 33, 5.5, 22, body);
    fillEllipse(img, 32, 16, 5, 6.5, body);
    fillRect(img, 31, 14, 2, 36, light);
    fillRect(img, 26, 44, 12, 2, band);
    outlineEdges(img);
    fillEllipse(img, 32, 13, 2.6, 2.4, glass);
    fillEllipse(img, 32, 22, 2.6, 3.5, glass);
    img.set(31, 21, light);
    for (double x : {18.0, 46.0}) {
        // Engines running: the props show only as a grey blur line.
        drawLine(img, {x - 7, 15}, {x + 7, 15}, 1.6, Colour{128, 124, 128});
        fillEllipse(img, x, 15.5, 1.6, 1.6, Colour{60, 60, 64});
    }

    // Row y moves to row 63 - y. A second image takes the result, because writing into the source
    // would overwrite rows still to be read.
    Image flipped(kFrameSize, kFrameSize, kTransparent);
    for (int y = 0; y < kFrameSize; ++y)
        for (int x = 0; x < kFrameSize; ++x) flipped.set(x, kFrameSize - 1 - y, img.get(x, y));
    return flipped;
}

Image bullet() {
    Image img(kBulletW, kBulletH, kTransparent);
    // The three ellipses go from the largest to the smallest, each painted over the last, and the
    // inner ones sit slightly higher so the bright core leans towards the nose.
    const double cx = kBulletW / 2.0, cy = kBulletH / 2.0;
    fillEllipse(img, cx, cy, 3.8, 6.9, Colour{250, 120, 20});
    fillEllipse(img, cx, cy - 0.5, 2.6, 5.4, Colour{255, 214, 50});
    fillEllipse(img, cx, cy - 1, 1.3, 3.6, Colour{255, 255, 210});
    return img;
}

// White-hot at the core, cooling through yellow, orange and red to smoke.
Colour fireColour(double heat) {
    struct Stop {
        double at;
        Colour c;
    };
    // The stops must rise in `at`, since the search takes the first one not below the heat and
    // blends from its predecessor. A heat of 0.5 falls midway between 0.4 and 0.6 and gives {225,
    // 92, 25}.
    const Stop ramp[] = {{0.0, {86, 80, 82}}, {0.2, {124, 56, 40}}, {0.4, {200, 48, 22}},
                         {0.6, {250, 136, 28}}, {0.8, {255, 226, 90}}, {1.0, {255, 252, 230}}};
    if (heat <= 0) return ramp[0].c;
    for (size_t i = 1; i < std::size(ramp); ++i)
        if (heat <= ramp[i].at)
            return mix(ramp[i - 1].c, ramp[i].c, (heat - ramp[i - 1].at) / (ramp[i].at - ramp[i - 1].at));
    return ramp[std::size(ramp) - 1].c;
}

// A cluster of puffs that swell and drift outwards; as the blast cools, noise eats the thinning edges.
Image explosionStrip() {
    struct Puff {
        double angle, travel, radius;
    };
    Random rng(0xB1A57);
    // The first puff has no travel and stays in the middle, while the ones added below drift away
    // from it.
    std::vector<Puff> puffs{{0, 0, 17}};
    // Each puff gets its own eighth of the circle, shifted by up to 0.6 of that step so the ring
    // looks uneven without two directions coinciding. The braced values are evaluated left to
    // right, which fixes the order of the random draws as angle, travel, radius.
    for (int i = 0; i < 8; ++i)
        puffs.push_back({(i + rng.unit() * 0.6) * 2 * kPi / 8, 10 + rng.unit() * 10, 8 + rng.unit() * 6});

    Image strip(kFrameSize * kExplosionFrames, kFrameSize, kTransparent);
    const double centre = kFrameSize / 2.0;
    for (int f = 0; f < kExplosionFrames; ++f) {
        double t = double(f) / (kExplosionFrames - 1);
        // Puffs start at 0.4 of their radius, reach full growth after about a sixth of the time
        // and then shrink to 0.65, while spread moves them out quickly at first and slowly at the
        // end. With travel below 20 and radius below 14 the cluster stays within about 30 pixels
        // of the centre, inside the 64-pixel frame.
        double swell = std::min(1.0, 0.4 + t * 3.5) * (1 - 0.35 * t);
        double spread = 1 - std::pow(1 - t, 2);
        // Heat starts above 1 so that even the thinner parts of a young puff look white-hot, and
        // ends at -0.2, where fireColour gives smoke.
        double heat = 1.7 - 1.9 * t;
        // Nothing is eaten away until t = 0.35; from there erosion climbs evenly to 0.75. In the
        // last frame the limit below runs from 0.375 to 1.125, and density is at most 1, so noise
        // can open holes even in the core.
        double erosion = t < 0.35 ? 0 : (t - 0.35) / 0.65 * 0.75;
        for (int y = 0; y < kFrameSize; ++y)
            for (int x = 0; x < kFrameSize; ++x) {
                double density = 0;
                for (const Puff& p : puffs) {
                    double px = centre + std::cos(p.angle) * p.travel * spread;
                    double py = centre + std::sin(p.angle) * p.travel * spread;
                    double d = std::hypot(x + 0.5 - px, y + 0.5 - py) / (p.radius * swell);
                    // Density is 1 at a puff's centre and 0 at its edge. Taking the largest rather
                    // than the sum keeps it within 1 where puffs overlap.
                    density = std::max(density, 1 - d);
                }
                // The frame number is the salt, so the grain changes from frame to frame. One
                // value serves both the erosion test and the small shift in heat.
                double noise = hashNoise(x, y, f);
                if (density <= 0 || density < erosion * (0.5 + noise)) continue;
                Colour c = fireColour(density * heat + (noise - 0.5) * 0.15);
                strip.set(f * kFrameSize + x, y, c);
            }
        if (f >= 1 && f <= 4) {  // the shock ring of the first moments
            // The radius grows from 13.5 to 30, which still fits the half frame of 32. The noise
            // test drops about 15 percent of the ring in frame 1 and 60 percent in frame 4, and
            // only transparent pixels are painted, so the ring appears behind the fire.
            double r = 8 + f * 5.5;
            for (int y = 0; y < kFrameSize; ++y)
                for (int x = 0; x < kFrameSize; ++x) {
                    double d = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
                    if (std::abs(d - r) < 1.2 && hashNoise(x, y, 99 + f) > 0.15 * f &&
                        strip.get(f * kFrameSize + x, y) == kTransparent)
                        strip.set(f * kFrameSize + x, y, mix(Colour{255, 244, 180}, Colour{240, 150, 60}, f / 4.0));
                }
        }
    }
    return strip;
}

// --- Full-screen pictures ---

const int kHorizonY = 330;
const Point kMoon{548, 196};
const double kMoonRadius = 26;

// Night sky over a calm sea, moonlit; shared by the title and pause screens.
Image nightBackdrop() {
    Image img(kScreenW, kScreenH, kShadow);
    const Colour skyTop{4, 6, 26}, skyMid{22, 28, 78}, skyLow{104, 66, 118};
    const Colour seaNear{3, 7, 24}, seaFar{22, 32, 74}, moonGlow{170, 160, 200}, moonlight{236, 232, 206};
    for (int y = 0; y < kScreenH; ++y)
        for (int x = 0; x < kScreenW; ++x) {
            Colour c;
            if (y < kHorizonY) {
                double t = double(y) / kHorizonY;
                // Both blends give skyMid at t = 0.6, so no seam shows where they meet.
                c = t < 0.6 ? mix(skyTop, skyMid, t / 0.6) : mix(skyMid, skyLow, (t - 0.6) / 0.4);
                // Distance from the moon's rim, negative inside the disc. The glow is 0.4 at the
                // rim, 0.1 at 45 pixels and gone at 90.
                double d = std::hypot(x + 0.5 - kMoon.x, y + 0.5 - kMoon.y) - kMoonRadius;
                if (d > 0) c = mix(c, moonGlow, 0.4 * std::pow(std::max(0.0, 1 - d / 90), 2));
            } else {
                c = mix(seaFar, seaNear, double(y - kHorizonY) / (kScreenH - kHorizonY));
            }
            img.set(x, y, c);
        }

    Random rng(0x5EED5);
    for (int i = 0; i < 260; ++i) {
        // Stars stop 20 rows above the horizon, and fade makes them fainter the lower they are.
        // The sky has to be painted first, because a star is blended with the colour already at
        // its place.
        int x = rng.range(0, kScreenW - 1), y = rng.range(0, kHorizonY - 20);
        double fade = 1 - double(y) / kHorizonY;
        Colour star = mix(img.get(x, y), kWhite, fade * (0.4 + 0.6 * rng.unit()));
        img.set(x, y, star);
        if (rng.unit() < 0.12) {  // a few bright ones twinkle as small crosses
            img.set(x - 1, y, mix(img.get(x, y), star, 0.5));
            img.set(x + 1, y, star);
            img.set(x, y - 1, star);
            img.set(x, y + 1, star);
        }
    }

    // Painted after the stars so that none shines through the disc. The three smaller ellipses are
    // faint darker patches on its face.
    fillEllipse(img, kMoon.x, kMoon.y, kMoonRadius, kMoonRadius, moonlight);
    fillEllipse(img, kMoon.x - 8, kMoon.y - 6, 6, 5, mix(moonlight, skyLow, 0.18));
    fillEllipse(img, kMoon.x + 9, kMoon.y + 8, 4, 4, mix(moonlight, skyLow, 0.15));
    fillEllipse(img, kMoon.x + 4, kMoon.y - 12, 3, 2.5, mix(moonlight, skyLow, 0.12));

    // Moonlight breaks into dashes on the water; farther rows are thinner and tighter.
    for (int y = kHorizonY + 2; y < kScreenH; y += 3) {
        // Runs from near 0 at the horizon to near 1 at the bottom edge and drives the spread,
        // length, thickness and strength of the dashes.
        double depth = double(y - kHorizonY) / (kScreenH - kHorizonY);
        int spread = int(12 + depth * 70);
        for (int k = 0; k < 3; ++k) {
            int len = rng.range(4, int(8 + depth * 30));
            int x = int(kMoon.x) + rng.range(-spread, spread) - len / 2;
            // get does not check its bounds, so the sampled column is clamped. The dash itself may
            // run past the right edge, where set drops the excess.
            Colour water = img.get(std::clamp(x, 0, kScreenW - 1), y);
            fillRect(img, x, y, len, 1 + int(depth * 1.5), mix(water, moonlight, 0.55 - depth * 0.25));
        }
        for (int k = 0; k < 4; ++k) {
            int len = rng.range(6, int(10 + depth * 40));
            int x = rng.range(0, kScreenW - 1);
            fillRect(img, x, y, len, 1, mix(img.get(x, y), seaFar, 0.7));
        }
    }
    return img;
}

Image titleScreen() {
    Image img = nightBackdrop();
    blitKeyed(img, enemyPlane(), 96, 168, 1);
    blitKeyed(img, enemyPlane(), 168, 214, 1);
    // Doubled, the plane is 128 pixels wide, so x = 256 puts its middle at 320, the centre of the
    // screen.
    blitKeyed(img, playerFrame(0), 256, 166, 2);
    drawBanner(img, "SKIRMORA", 40, 11, 4, kGold, kEmber);
    drawBanner(img, "SPACE TO START", 350, 4, 2, kWhite, kGold);
    drawBanner(img, "ESC TO QUIT", 398, 3, 2, kWhite, Colour{200, 205, 230});
    drawBanner(img, "ARROWS FLY  SPACE FIRES  M PAUSES", 446, 2, 1, Colour{170, 190, 230}, Colour{140, 160, 210});
    return img;
}

Image pauseScreen() {
    Image img = nightBackdrop();
    // Dimmed so the screen reads as "on hold" rather than a new scene.
    for (Colour& c : img.px) c = mix(kShadow, c, 0.38);
    // The panel's width follows from its margin and its height is fixed. The longest line of text
    // on it is 537 pixels wide, against a panel of 580, so longer wording or a larger scale needs
    // checking against both.
    const int panelX = 30, panelY = 128, panelW = kScreenW - 2 * panelX, panelH = 220;
    for (int y = panelY; y < panelY + panelH; ++y)
        for (int x = panelX; x < panelX + panelW; ++x) img.set(x, y, mix(img.get(x, y), Colour{8, 10, 34}, 0.8));
    const Colour frame{150, 160, 210};
    fillRect(img, panelX, panelY, panelW, 3, frame);
    fillRect(img, panelX, panelY + panelH - 3, panelW, 3, frame);
    fillRect(img, panelX, panelY, 3, panelH, frame);
    fillRect(img, panelX + panelW - 3, panelY, 3, panelH, frame);
    drawBanner(img, "PAUSED", 162, 12, 4, kGold, kEmber);
    drawBanner(img, "PRESS ESCAPE TO RETURN TO PLAY", 290, 3, 2, kWhite, Colour{200, 205, 230});
    return img;
}

// --- Icon ---

// An image with a coverage value per pixel, for the icon, whose corners are cut away.
struct AlphaImage {
    // Alpha holds one byte per pixel of img, in the same row order, so both must keep the same
    // size.
    Image img;
    std::vector<uint8_t> alpha;
};

// Sky-blue rounded tile with the player's plane, drawn on the 64-unit grid of the plane's frame
// with each unit `scale` pixels wide; alpha cuts the corners.
AlphaImage iconTile(int scale) {
    const int size = kIconUnits * scale;
    AlphaImage out{Image(size, size, kShadow), std::vector<uint8_t>(size_t(size) * size, 0)};
    const double radius = 12, rim = 2;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double u = (x + 0.5) / scale, v = (y + 0.5) / scale;
            // The nearest point of the inner square from 12 to 52 units. Comparing the distance to
            // it with the radius rounds the corners: the tile's very corner is 17 units away and
            // is cut, while the middle of a side is just 12 away. The same distance picks out the
            // darker rim.
            const double cu = std::clamp(u, radius, kIconUnits - radius), cv = std::clamp(v, radius, kIconUnits - radius);
            const double d = std::hypot(u - cu, v - cv);
            if (d > radius) continue;
            // Coverage is all or nothing here; soft edges arise when shrink averages it. The
            // clouds and the plane drawn later change only the colour, so they show only where the
            // tile is opaque.
            out.alpha[size_t(y) * size + x] = 255;
            Colour c = mix(Colour{136, 200, 246}, Colour{52, 120, 206}, v / kIconUnits);
            out.img.set(x, y, d > radius - rim ? mix(c, Colour{20, 50, 110}, 0.6) : c);
        }
    fillEllipse(out.img, 16.0 * scale, 50.0 * scale, 9.0 * scale, 4.0 * scale, Colour{226, 238, 250});
    fillEllipse(out.img, 24.0 * scale, 47.0 * scale, 7.0 * scale, 5.0 * scale, Colour{226, 238, 250});
    fillEllipse(out.img, 50.0 * scale, 14.0 * scale, 7.0 * scale, 3.0 * scale, Colour{210, 230, 250});
    blitKeyed(out.img, playerFrame(0), 0, 0, scale);
    return out;
}

// Averages square blocks of `factor` pixels, weighting colour by coverage so the cut corners
// leave no dark fringe.
AlphaImage shrink(const AlphaImage& big, int factor) {
    // factor has to divide the side exactly, or the remaining columns and rows would be left out.
    const int size = big.img.w / factor;
    AlphaImage out{Image(size, size, kShadow), std::vector<uint8_t>(size_t(size) * size, 0)};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double r = 0, g = 0, b = 0, cover = 0;
            for (int j = y * factor; j < (y + 1) * factor; ++j)
                for (int i = x * factor; i < (x + 1) * factor; ++i) {
                    const double a = big.alpha[size_t(j) * big.img.w + i];
                    const Colour c = big.img.get(i, j);
                    r += c.r * a, g += c.g * a, b += c.b * a, cover += a;
                }
            // A block cut away entirely keeps alpha 0 and its fill colour, which also avoids
            // dividing by zero.
            if (cover == 0) continue;
            auto channel = [cover](double sum) { return uint8_t(std::lround(sum / cover)); };
            out.img.set(x, y, {channel(r), channel(g), channel(b)});
            // With a factor of 3 and six of nine pixels covered, cover is 6 * 255 = 1530 and alpha
            // becomes 170, while the colour is the mean of those six alone.
            out.alpha[size_t(y) * size + x] = uint8_t(std::lround(cover / (factor * factor)));
        }
    return out;
}

// --- File formats ---
// --- File formats ---

using Bytes = std::vector<uint8_t>;

void putLE(Bytes& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void putBE32(Bytes& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}

// Uncompressed 24-bit, bottom-up, rows padded to four bytes: the plainest bitmap every reader takes.
Bytes encodeBmp(const Image& img) {
    // Rounds the row up to a multiple of four: five pixels take 15 bytes and are stored as 16. The
    // pictures written today have widths that need no padding.
    const uint32_t rowBytes = (uint32_t(img.w) * 3 + 3) & ~3u;
    const uint32_t pixelBytes = rowBytes * uint32_t(img.h);
    const uint32_t headerBytes = 14 + 40;
    Bytes out;
    out.push_back('B');
    out.push_back('M');
    putLE(out, headerBytes + pixelBytes, 4);
    putLE(out, 0, 4);
    putLE(out, headerBytes, 4);
    putLE(out, 40, 4);
    putLE(out, uint32_t(img.w), 4);
    // A positive height tells readers that the bottom row comes first, which is why the pixel loop
    // below runs from the last row up. Each pixel is stored blue, green, red.
    putLE(out, uint32_t(img.h), 4);
    putLE(out, 1, 2);
    putLE(out, 24, 2);
    putLE(out, 0, 4);
    putLE(out, pixelBytes, 4);
    putLE(out, kPixelsPerMetre, 4);
    putLE(out, kPixelsPerMetre, 4);
    putLE(out, 0, 4);
    putLE(out, 0, 4);
    for (int y = img.h - 1; y >= 0; --y) {
        for (int x = 0; x < img.w; ++x) {
            Colour c = img.get(x, y);
            out.insert(out.end(), {c.b, c.g, c.r});
        }
        out.resize(out.size() + (rowBytes - uint32_t(img.w) * 3), 0);
    }
    return out;
}

uint32_t crc32(const uint8_t* data, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is applied only when the bit shifted out is 1.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

uint32_t adler32(const Bytes& data) {
    uint32_t a = 1, b = 0;
    for (uint8_t v : data) {
        // Reducing at each byte keeps both sums far below the 32-bit limit whatever the length of
        // the data. A single byte of 1 gives a = 2 and b = 2, hence 0x00020002.
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void putChunk(Bytes& out, const char* type, const Bytes& data) {
    putBE32(out, uint32_t(data.size()));
    // The length counts the data alone, but the checksum covers the type and the data, so the two
    // are joined before crc32 is run. type must have at least four characters.
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    putBE32(out, crc32(body.data(), body.size()));
}

// Deflate bits go out least significant first; Huffman codes are read most significant first.
class BitWriter {
public:
    void bits(uint32_t value, int count) {
        for (int i = 0; i < count; ++i) put((value >> i) & 1);
    }
    void code(uint32_t value, int length) {
        for (int i = length - 1; i >= 0; --i) put((value >> i) & 1);
    }
    // Writes out a last byte that is only partly filled, its unused high bits zero. Call it once,
    // at the end: used_ is not reset, so a second call would append that byte again.
    Bytes finish() {
        if (used_) bytes_.push_back(current_);
        return bytes_;
    }

private:
    void put(uint32_t bit) {
        current_ |= uint8_t(bit << used_);
        if (++used_ == 8) {
            bytes_.push_back(current_);
            current_ = 0;
            used_ = 0;
        }
    }
    Bytes bytes_;
    uint8_t current_ = 0;
    int used_ = 0;
};

// One deflate symbol class: the base value of each code and how many extra bits follow it.
struct CodeRange {
    int base, extra;
};
const CodeRange kLengthCodes[] = {{3, 0},   {4, 0},   {5, 0},   {6, 0},   {7, 0},   {8, 0},   {9, 0},   {10, 0},
                                  {11, 1},  {13, 1},  {15, 1},  {17, 1},  {19, 2},  {23, 2},  {27, 2},  {31, 2},
                                  {35, 3},  {43, 3},  {51, 3},  {59, 3},  {67, 4},  {83, 4},  {99, 4},  {115, 4},
                                  {131, 5}, {163, 5}, {195, 5}, {227, 5}, {258, 0}};
const CodeRange kDistanceCodes[] = {
    {1, 0},     {2, 0},     {3, 0},     {4, 0},     {5, 1},     {7, 1},     {9, 2},     {13, 2},
    {17, 3},    {25, 3},    {33, 4},    {49, 4},    {65, 5},    {97, 5},    {129, 6},   {193, 6},
    {257, 7},   {385, 7},   {513, 8},   {769, 8},   {1025, 9},  {1537, 9},  {2049, 10}, {3073, 10},
    {4097, 11}, {6145, 11}, {8193, 12}, {12289, 12}, {16385, 13}, {24577, 13}};
const int kFirstLengthSymbol = 257;
const int kEndOfBlock = 256;
const int kMinMatch = 3;
const int kMaxMatch = 258;
const int kWindow = 32768;
const int kMaxChain = 128;  // how many earlier places a match is looked for in
const int kHashBits = 15;

// The fixed literal/length code of deflate.
void putSymbol(BitWriter& out, int symbol) {
    // The four ranges have code lengths of 8, 9, 7 and 8 bits, and the first code of each is fixed
    // by the format. The end-of-block symbol, 256, comes out as seven zero bits.
    if (symbol < 144) out.code(0x30 + symbol, 8);
    else if (symbol < 256) out.code(0x190 + symbol - 144, 9);
    else if (symbol < 280) out.code(symbol - 256, 7);
    else out.code(0xC0 + symbol - 280, 8);
}

// The last code whose base does not exceed the value.
template <size_t N>
int rangeOf(const CodeRange (&codes)[N], int value) {
    int i = 0;
    while (i + 1 < int(N) && codes[i + 1].base <= value) ++i;
    return i;
}

void putMatch(BitWriter& out, int length, int distance) {
    // A length of 20 falls in the range starting at 19, entry 12, so symbol 269 is sent and then 1
    // in two extra bits. A distance of 1000 uses entry 19, base 769, with 231 in eight extra bits.
    // The reader expects exactly this order: length, its extra bits, distance, its extra bits.
    const int l = rangeOf(kLengthCodes, length);
    putSymbol(out, kFirstLengthSymbol + l);
    out.bits(uint32_t(length - kLengthCodes[l].base), kLengthCodes[l].extra);
    const int d = rangeOf(kDistanceCodes, distance);
    out.code(uint32_t(d), 5);
    out.bits(uint32_t(distance - kDistanceCodes[d].base), kDistanceCodes[d].extra);
}

// One fixed-code deflate block: greedy matches found through chains of earlier places with the
// same three bytes. Small, deterministic, and plenty for flat-coloured icons.
Bytes deflate(const Bytes& data) {
    BitWriter out;
    out.bits(1, 1);  // the last block
    out.bits(1, 2);  // fixed codes
    const int n = int(data.size());
    // head holds the latest place for each hash and previous links each place to the one before it
    // with the same hash; -1 ends a chain.
    std::vector<int> head(size_t(1) << kHashBits, -1), previous(size_t(n), -1);
    auto hash = [&data](int at) {
        // Reads three bytes, so callers first check that at + 3 does not pass the end. The top 15
        // bits of the product index head, whose size must stay 2^kHashBits.
        const uint32_t v = uint32_t(data[at]) << 16 | uint32_t(data[at + 1]) << 8 | data[at + 2];
        return (v * 2654435761u) >> (32 - kHashBits);
    };
    auto remember = [&](int at) {
        if (at + kMinMatch > n) return;
        const uint32_t h = hash(at);
        previous[at] = head[h];
        head[h] = at;
    };
    int at = 0;
    while (at < n) {
        int bestLength = 0, bestDistance = 0;
        if (at + kMinMatch <= n) {
            // Keeps the comparison inside the data and the match within the longest length the
            // format can express.
            const int limit = std::min(kMaxMatch, n - at);
            int chain = 0;
            // Starts with the nearest place and stops at the window's edge, the farthest distance
            // a code can state. Different bytes may share a hash, which does no harm, because the
            // bytes themselves are compared from the start.
            for (int from = head[hash(at)]; from >= 0 && at - from <= kWindow && chain < kMaxChain;
                 from = previous[from], ++chain) {
                int length = 0;
                while (length < limit && data[from + length] == data[at + length]) ++length;
                // Only a strictly longer match replaces the best, so among equals the nearest
                // wins, which never needs more distance bits. A match may overlap the place it
                // copies to: 300 equal bytes become one literal, a match of 258 at distance 1 and
                // another of 41.
                if (length > bestLength) bestLength = length, bestDistance = at - from;
                if (length == limit) break;
            }
        }
        if (bestLength >= kMinMatch) {
            putMatch(out, bestLength, bestDistance);
            // Places inside the match are recorded too, so later matches can begin in the middle
            // of it.
            for (int k = 0; k < bestLength; ++k) remember(at + k);
            at += bestLength;
        } else {
            putSymbol(out, data[at]);
            remember(at);
            ++at;
        }
    }
    putSymbol(out, kEndOfBlock);
    return out.finish();
}

// 8-bit RGBA, each row stored as its difference from the pixel to the left, which turns flat
// colour and gentle gradients into runs that deflate shrinks well.
Bytes encodePng(const AlphaImage& picture) {
    const Image& img = picture.img;
    const int bytesPerPixel = 4;
    Bytes raw;
    for (int y = 0; y < img.h; ++y) {
        raw.push_back(1);  // filter type: sub
        const size_t rowStart = raw.size();
        for (int x = 0; x < img.w; ++x) {
            Colour c = img.get(x, y);
            raw.insert(raw.end(), {c.r, c.g, c.b, picture.alpha[size_t(y) * img.w + x]});
        }
        // Goes from right to left so that the byte subtracted is still the original. The row's
        // first pixel is left as it is, and differences wrap modulo 256, so 10 - 20 is stored as
        // 246. A flat row becomes one pixel followed by zeros.
        for (size_t i = raw.size() - 1; i >= rowStart + bytesPerPixel; --i) raw[i] = uint8_t(raw[i] - raw[i - bytesPerPixel]);
    }
    Bytes zlib{0x78, 0x01};
    const Bytes compressed = deflate(raw);
    zlib.insert(zlib.end(), compressed.begin(), compressed.end());
    // The checksum is taken over the filtered bytes before compression, since a reader verifies it
    // after inflating, and it is stored high byte first.
    putBE32(zlib, adler32(raw));

    Bytes header;
    putBE32(header, uint32_t(img.w));
    putBE32(header, uint32_t(img.h));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // depth 8, RGBA, deflate, adaptive filters, no interlace
    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    putChunk(out, "IHDR", header);
    putChunk(out, "IDAT", zlib);
    putChunk(out, "IEND", {});
    return out;
}

bool writeFile(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "makepictures: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    int error = 0;
    // The error is saved at once because fclose may change errno, and EIO stands in if none was
    // set. fclose is checked as well, since buffered bytes may not be written until then; the
    // first error is the one reported.
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) error = errno ? errno : EIO;
    if (std::fclose(f) != 0 && !error) error = errno;
    if (error) std::fprintf(stderr, "makepictures: cannot write %s: %s\n", path.c_str(), std::strerror(error));
    return !error;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makepictures <outdir>\n");
        return 1;
    }
    const std::string dir = argv[1];
    // All six pictures are drawn and encoded in memory before the first is written. The output
    // directory must already exist, and if a write fails the files written before it remain.
    const std::pair<const char*, Bytes> files[] = {
        {"intro.bmp", encodeBmp(titleScreen())},
        {"menu.bmp", encodeBmp(pauseScreen())},
        {"playerplane.bmp", encodeBmp(playerStrip())},
        {"enemyplane1.bmp", encodeBmp(enemyPlane())},
        {"bullets.bmp", encodeBmp(bullet())},
        {"explode_7.bmp", encodeBmp(explosionStrip())},
    };
    for (const auto& [name, bytes] : files)
        if (!writeFile(dir + "/" + name, bytes)) return 1;
    // 1536 / 64 draws the tile at 24 pixels a unit. The master is drawn once and reduced for each
    // size, with factors from 48 for the 32-pixel icon down to 3 for the 512-pixel one.
    const AlphaImage master = iconTile(kIconMasterSize / kIconUnits);
    for (int size : kIconSizes)
        if (!writeFile(dir + "/skirmora-" + std::to_string(size) + ".png", encodePng(shrink(master, kIconMasterSize / size))))
            return 1;
    return 0;
}
