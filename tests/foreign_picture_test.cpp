// Pictures of the other formats SDL_image recognises by their contents, saved under the
// game's names: each is turned down as not a Windows bitmap before any decoder sees it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "SDL_image.h"

#include "pictureroles.h"

namespace {

void Append(Bytes& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
}

void Little(Bytes& out, Uint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<Uint8>(value >> (8 * i)));
}

void Big(Bytes& out, Uint32 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<Uint8>(value >> (8 * i)));
}

Bytes Text(const std::string& text)
{
    return {text.begin(), text.end()};
}

// A one-pixel red GIF: a two-colour table and the LZW codes clear, 0, end.
Bytes Gif()
{
    Bytes gif = Text("GIF89a");
    Little(gif, 1, 2);
    Little(gif, 1, 2);
    for (const Uint8 b : {0x80, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0x00,
                          0x02, 0x02, 0x44, 0x01, 0x00, 0x3b})
        gif.push_back(b);
    return gif;
}

Uint32 Crc32(const Bytes& data, size_t from)
{
    Uint32 crc = 0xffffffff;
    for (size_t i = from; i < data.size(); ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ 0xedb88320 : crc >> 1;
    }
    return ~crc;
}

void PngChunk(Bytes& png, const std::string& type, const Bytes& data)
{
    Big(png, static_cast<Uint32>(data.size()), 4);
    Bytes chunk = Text(type);
    chunk.insert(chunk.end(), data.begin(), data.end());
    png.insert(png.end(), chunk.begin(), chunk.end());
    Big(png, Crc32(chunk, 0), 4);
}

// A one-pixel red PNG whose image data is one stored (uncompressed) deflate block.
Bytes Png()
{
    Bytes png = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    Bytes header;
    Big(header, 1, 4);
    Big(header, 1, 4);
    for (const Uint8 b : {8, 2, 0, 0, 0})  // 8 bits, red-green-blue
        header.push_back(b);
    PngChunk(png, "IHDR", header);
    const Bytes row = {0, 0xff, 0, 0};  // no filter, then the pixel
    Bytes zlib = {0x78, 0x01, 0x01};
    Little(zlib, static_cast<Uint32>(row.size()), 2);
    Little(zlib, static_cast<Uint32>(~row.size()) & 0xffff, 2);
    zlib.insert(zlib.end(), row.begin(), row.end());
    Uint32 a = 1, b = 0;
    for (const Uint8 byte : row) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    Big(zlib, b << 16 | a, 4);
    PngChunk(png, "IDAT", zlib);
    PngChunk(png, "IEND", {});
    return png;
}

// An 8 x 8 grey baseline JPEG: one Huffman code each for "no difference" and "end of block".
Bytes Jpeg()
{
    Bytes jpeg = {0xff, 0xd8, 0xff, 0xdb, 0x00, 0x43, 0x00};
    jpeg.insert(jpeg.end(), 64, 1);
    for (const Uint8 b : {0xff, 0xc0, 0x00, 0x0b, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00})
        jpeg.push_back(b);
    for (const Uint8 tableClass : {0x00, 0x10}) {
        for (const Uint8 b : {0xff, 0xc4, 0x00, 0x14})
            jpeg.push_back(b);
        jpeg.push_back(tableClass);
        jpeg.push_back(1);  // one code of one bit
        jpeg.insert(jpeg.end(), 15, 0);
        jpeg.push_back(0);  // its symbol
    }
    for (const Uint8 b : {0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3f, 0x00, 0x3f, 0xff, 0xd9})
        jpeg.push_back(b);
    return jpeg;
}

// A one-pixel 8-bit grey TIFF with a single uncompressed strip.
Bytes Tiff()
{
    struct Entry {
        Uint16 tag, type;
        Uint32 value;
    };
    const Uint16 kShort = 3, kLong = 4;
    const Uint32 kData = 8 + 2 + 9 * 12 + 4;
    const Entry entries[] = {{256, kShort, 1}, {257, kShort, 1},    {258, kShort, 8},
                             {259, kShort, 1}, {262, kShort, 1},    {273, kLong, kData},
                             {277, kShort, 1}, {278, kShort, 1},    {279, kLong, 1}};
    Bytes tiff = Text("II*");
    tiff.push_back(0);
    Little(tiff, 8, 4);
    Little(tiff, 9, 2);
    for (const Entry& e : entries) {
        Little(tiff, e.tag, 2);
        Little(tiff, e.type, 2);
        Little(tiff, 1, 4);
        Little(tiff, e.value, 4);
    }
    Little(tiff, 0, 4);
    tiff.push_back(0x80);
    return tiff;
}

// A one-pixel lossy WebP, as ImageMagick writes `-size 1x1 xc:red` (SDL_image 1.2 knows
// lossy WebP only); its coefficients are arithmetic-coded, so the bytes stand here as written.
Bytes Webp()
{
    return {0x52, 0x49, 0x46, 0x46, 0x3c, 0x00, 0x00, 0x00, 0x57, 0x45, 0x42, 0x50, 0x56, 0x50, 0x38, 0x20, 0x30,
            0x00, 0x00, 0x00, 0xd0, 0x01, 0x00, 0x9d, 0x01, 0x2a, 0x01, 0x00, 0x01, 0x00, 0x02, 0x00, 0x34, 0x25,
            0xa0, 0x02, 0x74, 0xba, 0x01, 0xf8, 0x00, 0x03, 0xb0, 0x00, 0xfe, 0xf0, 0xc4, 0x0b, 0xff, 0x20, 0xb9,
            0x61, 0x75, 0xc8, 0xd7, 0xff, 0x20, 0x3f, 0xe4, 0x07, 0xfc, 0x80, 0xff, 0xf8, 0xf2, 0x00, 0x00, 0x00};
}

// A GIMP picture of one pixel and no layers.
Bytes Xcf()
{
    Bytes xcf = Text("gimp xcf file");
    xcf.push_back(0);
    Big(xcf, 1, 4);  // width
    Big(xcf, 1, 4);  // height
    Big(xcf, 0, 4);  // colour
    Big(xcf, 0, 4);  // end of the properties
    Big(xcf, 0, 4);
    Big(xcf, 0, 4);  // no layers
    Big(xcf, 0, 4);  // no channels
    return xcf;
}

// A one-pixel 24-bit PCX: three planes of one run-length-coded line each.
Bytes Pcx()
{
    Bytes pcx = {0x0a, 5, 1, 8};
    Little(pcx, 0, 8);  // the window 0,0 - 0,0
    Little(pcx, 72, 2);
    Little(pcx, 72, 2);
    pcx.insert(pcx.end(), 48 + 1, 0);
    pcx.push_back(3);   // planes
    Little(pcx, 2, 2);  // bytes per line
    Little(pcx, 1, 2);
    pcx.resize(128, 0);
    for (const Uint8 b : {0xb0, 0x00, 0x20, 0x00, 0x10, 0x00})
        pcx.push_back(b);
    return pcx;
}

// A one-pixel ILBM of one plane, with its two-colour map.
Bytes Lbm()
{
    Bytes body;
    Append(body, "ILBMBMHD");
    Big(body, 20, 4);
    Big(body, 1, 2);  // width
    Big(body, 1, 2);  // height
    Big(body, 0, 4);  // position
    for (const Uint8 b : {1, 0, 0, 0})  // planes, masking, compression, pad
        body.push_back(b);
    Big(body, 0, 2);
    body.push_back(1);
    body.push_back(1);
    Big(body, 1, 2);
    Big(body, 1, 2);
    Append(body, "CMAP");
    Big(body, 6, 4);
    for (const Uint8 b : {0, 0, 0, 255, 0, 0})
        body.push_back(b);
    Append(body, "BODY");
    Big(body, 2, 4);
    body.push_back(0x80);
    body.push_back(0x00);
    Bytes lbm = Text("FORM");
    Big(lbm, static_cast<Uint32>(body.size()), 4);
    lbm.insert(lbm.end(), body.begin(), body.end());
    return lbm;
}

// An icon (or cursor, whose type is 2) of one 32-bit pixel and its transparency mask.
Bytes Icon(Uint16 type)
{
    Bytes icon;
    Little(icon, 0, 2);
    Little(icon, type, 2);
    Little(icon, 1, 2);
    for (const Uint8 b : {1, 1, 0, 0})
        icon.push_back(b);
    Little(icon, 1, 2);   // planes, or the cursor's hot spot
    Little(icon, 32, 2);  // bits, or the hot spot
    Little(icon, 40 + 4 + 4, 4);
    Little(icon, 6 + 16, 4);
    Little(icon, 40, 4);
    Little(icon, 1, 4);
    Little(icon, 2, 4);  // the picture and its mask
    Little(icon, 1, 2);
    Little(icon, 32, 2);
    icon.insert(icon.end(), 24, 0);
    for (const Uint8 b : {0x00, 0x00, 0xff, 0xff, 0, 0, 0, 0})
        icon.push_back(b);
    return icon;
}

struct Format {
    const char* name;
    Bytes wellFormed;
    Bytes malformed;  // the start of such a file with nonsense after it
};

const Format kFormats[] = {
    // Like the one reported: 34 bytes of width 8 and height 0, on which SDL_image's decoder crashes.
    {"GIF", Gif(), {'G', 'I', 'F', '8', '9', 'a', 8, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0xff, 0xff,
                    0xff, 0x2c, 0, 0, 0, 0, 8, 0, 0, 0, 0, 2, 2, 0x44, 1, 0}},
    {"PNG", Png(),
     {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0xff, 0xff, 0xff, 0xff}},
    {"JPEG", Jpeg(), {0xff, 0xd8, 0xff, 0xc0, 0x00, 0x0b, 0x08, 0xff, 0xff, 0xff, 0xff, 0x03}},
    {"TIFF", Tiff(), {'I', 'I', '*', 0, 0xf0, 0xff, 0xff, 0x7f}},
    {"WEBP", Webp(), {'R', 'I', 'F', 'F', 0xff, 0xff, 0xff, 0x7f, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' ', 0xff, 0xff}},
    {"XCF", Xcf(), {'g', 'i', 'm', 'p', ' ', 'x', 'c', 'f', ' ', 'f', 'i', 'l', 'e', 0, 0x7f, 0xff, 0xff, 0xff, 0x7f,
                    0xff, 0xff, 0xff}},
    {"PCX", Pcx(), {0x0a, 5, 1, 8, 0, 0, 0, 0, 0xff, 0x7f, 0xff, 0x7f}},
    {"PNM", Text("P6\n1 1\n255\n\xff\x01\x01"), Text("P6\n2147483647 2147483647\n255\n")},
    {"LBM", Lbm(), Text("FORM\x7f\xff\xff\xff" "ILBMBMHD")},
    {"XPM", Text("/* XPM */\nstatic char *p[] = {\n\"1 1 1 1\",\n\"a c #FF0000\",\n\"a\"\n};\n"),
     Text("/* XPM */\nstatic char *p[] = {\n\"99999 99999 99 99\",\n")},
    {"XV", Text("P7 332\n#END_OF_COMMENTS\n1 1 255\n\xe0"), Text("P7 332\n#END_OF_COMMENTS\n99999 99999 255\n")},
    {"ICO", Icon(1), {0, 0, 1, 0, 1, 0, 0xff, 0xff, 0, 0, 1, 0, 32, 0, 0xff, 0xff, 0xff, 0x7f, 0xff, 0xff, 0xff, 0x7f}},
    {"CUR", Icon(2), {0, 0, 2, 0, 1, 0, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f, 0xff, 0xff, 0xff, 0x7f}},
};

using ForeignPictureTest = PictureRoleTest;

// SDL_image tries its content detectors before the name, so each of these would reach its
// own decoder under a ".bmp" name; the reason shows that the game stopped it first.
TEST_F(ForeignPictureTest, EveryOtherFormatIsRefusedAsNotABitmapInEveryRole)
{
    for (const Format& format : kFormats) {
        for (const bool wellFormed : {true, false}) {
            const Bytes& bytes = wellFormed ? format.wellFormed : format.malformed;
            for (const PictureRole& role : kPictureRoles) {
                SCOPED_TRACE(std::string(wellFormed ? "well-formed " : "malformed ") + format.name + " as " +
                             role.file);
                Place(role, bytes);
                ExpectRefused(role, "not a Windows bitmap");
            }
        }
    }
}

// The well-formed files are what they claim: SDL_image itself decodes each of them.
TEST_F(ForeignPictureTest, TheWellFormedOnesArePicturesSdlImageReads)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        Place({Role::kSprite, "picture"}, format.wellFormed);
        SDL_Surface* decoded = IMG_Load("picture");
        EXPECT_NE(decoded, nullptr) << IMG_GetError();
        SDL_FreeSurface(decoded);
    }
    SDL_Quit();
}

}  // namespace
