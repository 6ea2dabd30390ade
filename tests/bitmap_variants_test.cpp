// Windows bitmaps in every layout the format allows, as players' own tools write them, in
// each of the six roles: each shows as its file holds it, or is turned down with the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pictureroles.h"

namespace {

// Has to stay a multiple of three, because RunLengthRow writes even rows as whole runs of three
// pixels, and has to fit in a byte, because odd rows store it as the length of their literal run.
const int kWidth = 18;  // odd rows of every depth need padding
const int kHeight = 5;
// The order matters: a picture with fewer than eight colours uses the first ones, so at 1 bit a
// pixel is either magenta, the see-through colour of sprites, or the red after it.
const SDL_Color kColours[] = {kMagenta,          {200, 40, 40, 0},  {40, 180, 60, 0},  {30, 60, 220, 0},
                              {250, 250, 250, 0}, {0, 0, 0, 0},      {120, 200, 230, 0}, {255, 160, 0, 0}};
const int kColourCount = sizeof kColours / sizeof kColours[0];

// InfoHeader writes these numbers into the file as they stand, and Pixels picks the coding of the
// rows by them.
enum Compression : Uint32 { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4 };

// Where each channel lies in a pixel read as one little-endian number; a zero mask means the
// channel is absent.
struct Masks {
    Uint32 red, green, blue, alpha;
};
const Masks kNoMasks = {0, 0, 0, 0};

struct Variant {
    const char* name;
    Uint32 infoSize;  // 12 is the oldest header, whose colour table has 3-byte entries
    Uint16 bits;
    Uint32 compression;
    Masks masks;        // of the pixels at 16 and 32 bits; written into the header with bit fields
    bool topDown;
    int tableEntries;   // of the colour table; 0 writes all 2^bits
};

// Runs of three pixels, so that run-length coding has runs to code, and every colour in use.
int ColourIndex(const Variant& v, int x, int y)
{
    // Capping the depth at 8 keeps the shift in range for deeper pixels: 1 bit gives 2 colours, 2
    // bits give 4, and 4 bits or more give all eight.
    const int colours = std::min(1 << std::min<int>(v.bits, 8), kColourCount);
    // The pattern moves on by one colour per row, so with eight colours an upside-down picture
    // differs: row 0 starts 0,0,0,1,1,1 and row 1 starts 1,1,1,2,2,2.
    return (x / 3 + y) % colours;
}

// Without bit fields the format fixes the channels: 5:5:5 at 16 bits, one byte each at 24 and 32.
// Depths above 32 take the variant's own masks, which are empty for the 64-bit entry, so its
// pixels come out as zeros.
Masks PixelMasks(const Variant& v)
{
    if (v.compression == kBitFields || v.bits > 32)
        return v.masks;
    if (v.bits == 16)
        return {0x7c00, 0x03e0, 0x001f, 0};
    return {0xff0000, 0x00ff00, 0x0000ff, 0};
}

// Counts the set bits, so 0x07e0 gives 6 and an empty mask 0.
int Width(Uint32 mask)
{
    int width = 0;
    for (; mask != 0; mask >>= 1)
        width += mask & 1;
    return width;
}

// Counts the zero bits below the lowest set one, so 0x07e0 gives 5; the test for zero ends the
// loop on an empty mask.
int Shift(Uint32 mask)
{
    int shift = 0;
    for (; mask != 0 && (mask & 1) == 0; mask >>= 1)
        ++shift;
    return shift;
}

// A colour channel at the width its mask gives it: the top bits, or more bits than 8 by repeating them.
Uint32 Channel(Uint8 value, Uint32 mask)
{
    const int width = Width(mask);
    // 200 in a 5-bit channel becomes 200 >> 3 = 25; in a 10-bit one it becomes 800 | 3 = 803. An
    // empty mask yields 0. Masks may be at most 16 bits wide, or the last shift would be negative.
    const Uint32 stored = width <= 8 ? value >> (8 - width) : (Uint32(value) << (width - 8)) | (value >> (16 - width));
    return stored << Shift(mask);
}

// Writes the lowest byte first, as bitmaps store their numbers: 2835 in four bytes is 13 0b 00 00.
// The 64-bit value lets an 8-byte pixel be written without shifting past its width.
void Put(Bytes& out, Uint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<Uint8>(value >> (8 * i)));
}

// Bitmap rows fill whole groups of four bytes: 18 pixels at 24 bits take 54 bytes and get two
// more. Call it on one row at a time, since it goes by the length of what it is given.
void PadRow(Bytes& row)
{
    while (row.size() % 4 != 0)
        row.push_back(0);
}

Bytes IndexedRow(const Variant& v, int y)
{
    // Rounded up to whole bytes: 18 pixels at 1 bit need 3. The row starts as zeros because the
    // pixels are ORed in.
    Bytes row((kWidth * v.bits + 7) / 8, 0);
    for (int x = 0; x < kWidth; ++x) {
        const int bit = x * v.bits;
        // The leftmost pixel takes the highest bits of its byte: at 4 bits, pixel 0 is shifted by
        // 4 and pixel 1 by 0. This relies on a depth that divides 8, so that no pixel straddles
        // two bytes.
        row[bit / 8] |= static_cast<Uint8>(ColourIndex(v, x, y) << (8 - v.bits - bit % 8));
    }
    PadRow(row);
    return row;
}

Bytes TrueColourRow(const Variant& v, int y)
{
    const Masks m = PixelMasks(v);
    Bytes row;
    for (int x = 0; x < kWidth; ++x) {
        const SDL_Color c = kColours[ColourIndex(v, x, y)];
        // The alpha mask goes in whole, so a variant that has one stores fully opaque pixels.
        const Uint32 pixel = Channel(c.r, m.red) | Channel(c.g, m.green) | Channel(c.b, m.blue) | m.alpha;
        Put(row, pixel, v.bits / 8);
    }
    PadRow(row);
    return row;
}

// Even rows as runs of one colour, odd rows in the literal ("absolute") mode, each row closed.
Bytes RunLengthRow(const Variant& v, int y)
{
    const int perByte = v.bits == 4 ? 2 : 1;
    // At 4 bits the first pixel of a pair goes into the high half of the byte, and an odd last
    // pixel leaves the low half zero.
    const auto packed = [&](int from, int count) {
        Bytes bytes;
        for (int i = 0; i < count; i += perByte) {
            int value = ColourIndex(v, from + i, y);
            if (perByte == 2)
                value = value << 4 | (i + 1 < count ? ColourIndex(v, from + i + 1, y) : 0);
            bytes.push_back(static_cast<Uint8>(value));
        }
        return bytes;
    };
    Bytes row;
    if (y % 2 == 0) {
        for (int x = 0; x < kWidth; x += 3) {
            row.push_back(3);
            const int index = ColourIndex(v, x, y);
            // A 4-bit run alternates between the two halves of its colour byte, so both carry the
            // same index: 2 becomes 0x22.
            row.push_back(static_cast<Uint8>(perByte == 2 ? index << 4 | index : index));
        }
    } else {
        const Bytes literal = packed(0, kWidth);
        // The zero opens a literal run, and the byte after it counts pixels, not bytes: at 4 bits,
        // 18 pixels lie in 9 bytes. The count must be at least 3, since 0, 1 and 2 in that place
        // are codes for end of row, end of picture and a jump.
        row.push_back(0);
        row.push_back(kWidth);
        row.insert(row.end(), literal.begin(), literal.end());
        // A literal run is padded to an even number of bytes: the 9 bytes at 4 bits get one more,
        // the 18 at 8 bits none.
        if (literal.size() % 2 != 0)
            row.push_back(0);
    }
    row.push_back(0);  // end of the row
    row.push_back(0);
    return row;
}

Bytes Pixels(const Variant& v)
{
    Bytes pixels;
    if (v.bits == 0)
        return {0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 'J', 'F', 'I', 'F', 0};  // the start of a JPEG
    for (int i = 0; i < kHeight; ++i) {
        // Bitmaps store the bottom row first unless they are top-down, so i = 0 is picture row 4
        // or row 0. The row functions thus work in picture coordinates, the same ones the tests
        // compare by.
        const int y = v.topDown ? i : kHeight - 1 - i;
        Bytes row;
        // Compression is looked at before depth, so the RLE8 variant at 24 bits gets run-length
        // rows and not true-colour ones.
        if (v.compression == kRle8 || v.compression == kRle4)
            row = RunLengthRow(v, y);
        else if (v.bits <= 8)
            row = IndexedRow(v, y);
        else
            row = TrueColourRow(v, y);
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    if (v.compression == kRle8 || v.compression == kRle4) {
        pixels.push_back(0);  // end of the picture
        pixels.push_back(1);
    }
    return pixels;
}

Bytes ColourTable(const Variant& v)
{
    Bytes table;
    if (v.bits > 8)
        return table;
    // A count of 0 stands for the full table: 16 entries at 4 bits, 256 at 8.
    const int entries = v.tableEntries != 0 ? v.tableEntries : 1 << v.bits;
    for (int i = 0; i < entries; ++i) {
        // Entries past the eight test colours are filler that ColourIndex does not point to.
        const SDL_Color c = i < kColourCount ? kColours[i] : kBlack;
        table.push_back(c.b);
        table.push_back(c.g);
        table.push_back(c.r);
        if (v.infoSize != 12)
            table.push_back(0);
    }
    return table;
}

Bytes InfoHeader(const Variant& v, size_t pixelBytes)
{
    Bytes info;
    // A negative height is how the format marks a picture stored from the top down.
    const int height = v.topDown ? -kHeight : kHeight;
    Put(info, v.infoSize, 4);
    // This header ends after the depth. It has no field for a table count, so a variant that uses
    // it must carry the full table.
    if (v.infoSize == 12) {
        Put(info, kWidth, 2);
        Put(info, static_cast<Uint32>(height), 2);
        Put(info, 1, 2);
        Put(info, v.bits, 2);
        return info;
    }
    Put(info, kWidth, 4);
    Put(info, static_cast<Uint32>(height), 4);
    Put(info, 1, 2);
    Put(info, v.bits, 2);
    Put(info, v.compression, 4);
    Put(info, static_cast<Uint32>(pixelBytes), 4);
    Put(info, 2835, 4);  // 72 dpi
    Put(info, 2835, 4);
    Put(info, static_cast<Uint32>(v.tableEntries), 4);
    Put(info, 0, 4);
    // Bit-field masks follow a 40-byte header and lie inside the longer ones.
    if (v.compression == kBitFields) {
        Put(info, v.masks.red, 4);
        Put(info, v.masks.green, 4);
        Put(info, v.masks.blue, 4);
        if (v.infoSize >= 56)
            Put(info, v.masks.alpha, 4);
    }
    // The fields above make 40 bytes, 52 with three masks or 56 with four. Longer headers are
    // filled up with zeros, and the max keeps masks behind a 40-byte header from being cut off.
    // The 20-byte variant keeps all 40 bytes, so only its size field differs from a usual header.
    info.resize(std::max<size_t>(info.size(), v.infoSize), 0);
    return info;
}

Bytes Encode(const Variant& v)
{
    // The pixels are coded first because the header records their length, which for run-length
    // rows is known only afterwards.
    const Bytes pixels = Pixels(v);
    const Bytes table = ColourTable(v);
    const Bytes info = InfoHeader(v, pixels.size());
    // 14 is the length of the file header written below. An 8-bit picture with a 40-byte header
    // and 8 colours has its pixels at 14 + 40 + 32 = 86.
    const size_t offset = 14 + info.size() + table.size();
    Bytes file = {'B', 'M'};
    Put(file, static_cast<Uint32>(offset + pixels.size()), 4);
    Put(file, 0, 4);
    Put(file, static_cast<Uint32>(offset), 4);
    for (const Bytes* part : {&info, &table, &pixels})
        file.insert(file.end(), part->begin(), part->end());
    return file;
}

// Colour channels are compared at the file's own depth: a channel stored in 5 bits may be
// off by less than one of its 8-wide steps, however the writer rounded and the reader widened it.
struct Depth {
    int red, green, blue;
};

Depth DepthOf(const Variant& v)
{
    // Indexed pixels take their colours from the table, which holds 8 bits a channel whatever the
    // pixel depth.
    if (v.bits <= 8)
        return {8, 8, 8};
    const Masks m = PixelMasks(v);
    return {std::min(8, Width(m.red)), std::min(8, Width(m.green)), std::min(8, Width(m.blue))};
}

bool WithinStep(Uint8 seen, Uint8 held, int bits)
{
    // At 8 bits the difference must be below 1, so the values must be equal; at 5 bits it must be
    // below 8. 200 stored as 25 may come back as 206, which is 6 off and passes.
    return std::abs(int(seen) - int(held)) < 1 << (8 - bits);
}

bool SameAtDepth(SDL_Color seen, SDL_Color held, Depth depth)
{
    return WithinStep(seen.r, held.r, depth.red) && WithinStep(seen.g, held.g, depth.green) &&
           WithinStep(seen.b, held.b, depth.blue);
}

std::string Describe(SDL_Color c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// Compares what a role shows with what the file holds; magenta is see-through in sprites.
void ExpectShownAsHeld(const std::vector<SDL_Color>& shown, const std::function<SDL_Color(int, int)>& held,
                       Role role, Depth depth, int width = kWidth, int height = kHeight)
{
    // A wrong size ends this helper here, before the loops index past the end of what was shown.
    ASSERT_EQ(shown.size(), size_t(width * height));
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const SDL_Color stored = held(x, y);
            const bool seeThrough = role == Role::kSprite && SameColour(stored, kMagenta);
            const SDL_Color expected = seeThrough ? kBackdrop : stored;
            const SDL_Color seen = shown[size_t(y * width + x)];
            // A see-through pixel must show the backdrop exactly; the depth tolerance is for
            // stored colours. The count goes up on mismatches alone, and after the third they are
            // counted without a message.
            if (!(seeThrough ? SameColour(seen, expected) : SameAtDepth(seen, expected, depth)) && wrong++ < 3)
                ADD_FAILURE() << "(" << x << ", " << y << ") shows " << Describe(seen) << " where the file holds "
                              << Describe(stored);
        }
    }
    EXPECT_EQ(wrong, 0) << "pixels shown otherwise than the file holds them";
}

const Masks k555 = {0x7c00, 0x03e0, 0x001f, 0};
const Masks k565 = {0xf800, 0x07e0, 0x001f, 0};
// Red has the lowest byte, so in the file the bytes of a pixel run red, green, blue, unused.
const Masks kBgrx = {0x000000ff, 0x0000ff00, 0x00ff0000, 0};

// A table count of 0 means a full table up to 8 bits; deeper variants have no table, and the 0
// just goes into the header.
const Variant kShown[] = {
    {"1 bit, 40-byte header", 40, 1, kRgb, kNoMasks, false, 2},
    {"1 bit, 108-byte header", 108, 1, kRgb, kNoMasks, false, 2},
    {"4 bits, 40-byte header, full colour table", 40, 4, kRgb, kNoMasks, false, 0},
    {"4 bits, 124-byte header", 124, 4, kRgb, kNoMasks, false, 8},
    {"8 bits, 12-byte header, 3-byte colour table", 12, 8, kRgb, kNoMasks, false, 0},
    {"8 bits, 40-byte header, 8-colour table", 40, 8, kRgb, kNoMasks, false, 8},
    {"8 bits, 40-byte header, top-down", 40, 8, kRgb, kNoMasks, true, 8},
    {"8 bits, 108-byte header", 108, 8, kRgb, kNoMasks, false, 8},
    {"8 bits, 124-byte header", 124, 8, kRgb, kNoMasks, false, 8},
    {"RLE8, 40-byte header", 40, 8, kRle8, kNoMasks, false, 8},
    {"RLE8, 124-byte header", 124, 8, kRle8, kNoMasks, false, 8},
    {"RLE4, 40-byte header", 40, 4, kRle4, kNoMasks, false, 8},
    {"RLE4, 108-byte header", 108, 4, kRle4, kNoMasks, false, 0},
    {"16 bits 5:5:5, no masks", 40, 16, kRgb, kNoMasks, false, 0},
    {"16 bits 5:5:5, masks after a 40-byte header", 40, 16, kBitFields, k555, false, 0},
    {"16 bits 5:6:5, masks after a 40-byte header", 40, 16, kBitFields, k565, false, 0},
    {"16 bits 5:6:5, 56-byte header", 56, 16, kBitFields, k565, false, 0},
    {"16 bits 5:6:5, 124-byte header, top-down", 124, 16, kBitFields, k565, true, 0},
    {"16 bits 1:5:5:5 with its alpha bit set, 124-byte header", 124, 16, kBitFields, {0x7c00, 0x03e0, 0x001f, 0x8000},
     false, 0},
    {"24 bits, 40-byte header", 40, 24, kRgb, kNoMasks, false, 0},
    {"24 bits, 40-byte header, top-down", 40, 24, kRgb, kNoMasks, true, 0},
    {"24 bits, 124-byte header", 124, 24, kRgb, kNoMasks, false, 0},
    {"32 bits, no masks, fourth byte 0", 40, 32, kRgb, kNoMasks, false, 0},
    {"32 bits, blue-green-red masks after a 40-byte header", 40, 32, kBitFields, kBgrx, false, 0},
    {"32 bits with opaque alpha, 124-byte header", 124, 32, kBitFields, {0xff0000, 0xff00, 0xff, 0xff000000}, false, 0},
    {"32 bits red-green-blue-alpha, 108-byte header", 108, 32, kBitFields, {0xff000000, 0xff0000, 0xff00, 0xff},
     false, 0},
};

struct RefusedVariant {
    Variant variant;
    // Passed to ExpectRefused for each role, so a file turned down for another cause does not
    // count as the expected refusal.
    const char* reason;
};
// Layouts outside the standard ones, and standard ones that a library draws in wrong colours.
const RefusedVariant kRefused[] = {
    {{"16 bits 4:4:4:4 (wrong colours over SDL2)", 124, 16, kBitFields, {0x0f00, 0x00f0, 0x000f, 0xf000}, false, 0},
     "colour masks"},
    {{"32 bits 10:10:10 (wrong colours on both)", 124, 32, kBitFields, {0x3ff00000, 0x000ffc00, 0x000003ff, 0}, false,
      0},
     "colour masks"},
    {{"32 bits with two colours in one byte", 40, 32, kBitFields, {0xff0000, 0xff0000, 0xff, 0}, false, 0},
     "colour masks"},
    {{"2 bits a pixel", 40, 2, kRgb, kNoMasks, false, 4}, "no standard bitmap layout"},
    {{"64 bits a pixel", 40, 64, kRgb, kNoMasks, false, 0}, "no standard bitmap layout"},
    {{"RLE8 at 24 bits", 40, 24, kRle8, kNoMasks, false, 0}, "no standard bitmap layout"},
    {{"JPEG inside a bitmap", 40, 0, kJpeg, kNoMasks, false, 0}, "no standard bitmap layout"},
    {{"a 20-byte header", 20, 24, kRgb, kNoMasks, false, 0}, "bitmap header"},
};

using BitmapVariantTest = PictureRoleTest;

TEST_F(BitmapVariantTest, EachStandardLayoutShowsAsItsFileHoldsItInEveryRole)
{
    for (const Variant& v : kShown) {
        const Bytes file = Encode(v);
        for (const PictureRole& role : kPictureRoles) {
            SCOPED_TRACE(std::string(v.name) + " as " + role.file);
            // The file has to be in the role's place before Shown runs; each variant is encoded
            // once and reused for the roles.
            Place(role, file);
            ExpectShownAsHeld(Shown(role, kWidth, kHeight),
                              [&v](int x, int y) { return kColours[ColourIndex(v, x, y)]; }, role.role, DepthOf(v));
        }
    }
}

TEST_F(BitmapVariantTest, LayoutsThatWouldShowWrongAreRefusedWithTheLineInEveryRole)
{
    for (const RefusedVariant& r : kRefused) {
        const Bytes file = Encode(r.variant);
        for (const PictureRole& role : kPictureRoles) {
            SCOPED_TRACE(std::string(r.variant.name) + " as " + role.file);
            Place(role, file);
            ExpectRefused(role, r.reason);
        }
    }
}

// A few bytes of header can claim gigabytes, which SDL would make and clear before reading a
// pixel: a picture whose rows the file cannot hold is refused first, and so is a run-length one,
// whose runs and skips cover any size in a few bytes, with a side longer than 4096.
TEST_F(BitmapVariantTest, SizesTheFileCannotBeAreRefusedBeforeAnyRoomIsMadeForThem)
{
    const Variant truecolour = {"24 bits", 40, 24, kRgb, kNoMasks, false, 0};
    const auto claiming = [](Variant v, Uint32 width, Uint32 height) {
        Bytes file = Encode(v);
        for (int i = 0; i < 4; ++i) {
            file[size_t(18 + i)] = static_cast<Uint8>(width >> (8 * i));
            file[size_t(22 + i)] = static_cast<Uint8>(height >> (8 * i));
        }
        return file;
    };
    Bytes shortByOne = Encode(truecolour);
    shortByOne.pop_back();
    const Variant runs = {"RLE8", 40, 8, kRle8, kNoMasks, false, 8};
    struct Case {
        const char* name;
        Bytes file;
        const char* reason;
    };
    const Case cases[] = {
        {"its last byte missing", shortByOne, "cut short"},
        {"claiming 30000 x 30000", claiming(truecolour, 30000, 30000), "cut short"},
        {"claiming 30000 x 30000 top-down", claiming(truecolour, 30000, Uint32(-30000)), "cut short"},
        {"run-length, 4097 wide", claiming(runs, 4097, 1), "longer than 4096"},
        {"run-length, 4097 high", claiming(runs, 1, 4097), "longer than 4096"},
    };
    for (const Case& c : cases) {
        for (const PictureRole& role : kPictureRoles) {
            SCOPED_TRACE(std::string(c.name) + " as " + role.file);
            Place(role, c.file);
            ExpectRefused(role, c.reason);
        }
    }
    // At 4096 a side it is a picture: rows its runs leave out stay colour 0, magenta.
    const PictureRole& sprite = kPictureRoles[2];
    Place(sprite, claiming(runs, 4096, 4096));
    const std::vector<SDL_Color> shown = Shown(sprite, 1, 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(SameColour(shown[0], kBackdrop));
}

Bytes ReadFile(const std::string& file)
{
    // Opened as binary so that no byte is translated; a file that cannot be opened gives an empty
    // result.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A binary PPM as ImageMagick writes it: "P6", width, height, 255, then red-green-blue.
struct Ppm {
    int width = 0, height = 0;
    std::vector<SDL_Color> pixels;
    // Rows lie one after another from the top. The index is not checked, so x and y must be inside
    // the picture and the pixels complete.
    SDL_Color At(int x, int y) const { return pixels[size_t(y * width + x)]; }
};

Ppm ReadPpm(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maximum = 0;
    Ppm ppm;
    in >> magic >> ppm.width >> ppm.height >> maximum;
    // Takes the one whitespace byte after the maximum; left in, it would shift every colour by a
    // byte.
    in.get();
    // A missing file, another format or another maximum leaves the pixels empty, and a short file
    // leaves fewer than width times height, so callers can tell by the size.
    for (int i = 0; in && magic == "P6" && maximum == 255 && i < ppm.width * ppm.height; ++i) {
        char rgb[3];
        if (in.read(rgb, 3))
            ppm.pixels.push_back({Uint8(rgb[0]), Uint8(rgb[1]), Uint8(rgb[2]), 0});
    }
    return ppm;
}

bool ConvertInstalled()
{
    return std::system("command -v convert >/dev/null 2>&1") == 0;
}

// What ImageMagick itself reads back from a file it wrote.
Ppm HeldByImageMagick(const std::string& file)
{
    // Asking for depth 8 gives the maximum of 255 that ReadPpm insists on. EXPECT is used because
    // ASSERT cannot return from a function with a result. Each call overwrites held.ppm.
    EXPECT_EQ(std::system(("convert " + file + " -depth 8 held.ppm").c_str()), 0);
    return ReadPpm("held.ppm");
}

// Files written by a real tool, when it is installed: ImageMagick from a 24-bit picture,
// compared with what ImageMagick itself reads back from them.
TEST_F(BitmapVariantTest, BitmapsWrittenByImageMagickShowAsHeldInEveryRole)
{
    if (!ConvertInstalled())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    // The same pattern as ColourIndex draws with all eight colours.
    WriteBitmap("source.bmp", kWidth, kHeight, [](int x, int y) { return kColours[(x / 3 + y) % kColourCount]; });
    struct Written {
        const char* options;
        const char* format;  // BMP3 writes the 40-byte header
        Depth depth;
    };
    const Written kWritten[] = {
        {"-type Palette", "", {8, 8, 8}},
        {"-type Palette -compress RLE", "", {8, 8, 8}},
        {"-type Palette", "BMP3:", {8, 8, 8}},
        {"-define bmp:subtype=RGB565", "", {5, 6, 5}},
        {"-define bmp:subtype=RGB555", "", {5, 5, 5}},
        {"-type TrueColorAlpha", "", {8, 8, 8}},
    };
    for (const Written& w : kWritten) {
        // The format is a prefix of the output name, so BMP3: and written.bmp must join without a
        // space.
        const std::string command = "convert source.bmp " + std::string(w.options) + " " + w.format + "written.bmp";
        SCOPED_TRACE(command);
        ASSERT_EQ(std::system(command.c_str()), 0);
        // The expected colours come from the written file and not from kColours, so whatever the
        // tool changed in saving is not blamed on the game.
        const Ppm held = HeldByImageMagick("written.bmp");
        ASSERT_EQ(held.pixels.size(), size_t(kWidth * kHeight));
        const Bytes file = ReadFile("written.bmp");
        for (const PictureRole& role : kPictureRoles) {
            SCOPED_TRACE(role.file);
            Place(role, file);
            ExpectShownAsHeld(Shown(role, kWidth, kHeight), [&held](int x, int y) { return held.At(x, y); },
                              role.role, w.depth);
        }
    }
}

// The game's own pictures saved again as ImageMagick's palette bitmaps: a 124-byte header
// with a colour table, run-length coded at 8 bits, each shown whole in its own role.
TEST_F(BitmapVariantTest, TheGamesPicturesSavedAsPaletteBitmapsByImageMagickShowAsHeld)
{
    if (!ConvertInstalled())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    for (const PictureRole& role : kPictureRoles) {
        SCOPED_TRACE(role.file);
        const std::string original = std::string(SKIRMORA_PICTURE_DIR) + "/" + role.file;
        // Quoted for the shell: the tree may lie under a path with a space.
        ASSERT_EQ(std::system(("convert '" + original + "' -type Palette written.bmp").c_str()), 0);
        const Ppm held = HeldByImageMagick("written.bmp");
        ASSERT_GT(held.pixels.size(), 0u);
        Place(role, ReadFile("written.bmp"));
        ExpectShownAsHeld(Shown(role, held.width, held.height), [&held](int x, int y) { return held.At(x, y); },
                          role.role, {8, 8, 8}, held.width, held.height);
    }
}

}  // namespace
