#include "picture.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "SDL.h"
#include "SDL_image.h"

namespace {
// Where the fields the game checks lie, counted from the start of the file.
const std::size_t kBitmapHeadBytes = 70;  // up to the end of the alpha mask
const std::size_t kPixelsAt = 10;  // where the file says its pixels begin
const std::size_t kInfoSizeAt = 14;
const std::size_t kWidthAt = 18;
const std::size_t kCoreHeightAt = 20;
const std::size_t kHeightAt = 22;
const std::size_t kCoreBitsAt = 24;  // the 12-byte header of the oldest bitmaps
const std::size_t kBitsAt = 28;
const std::size_t kCompressionAt = 30;
const std::size_t kRedMaskAt = 54;  // inside the longer headers, or just after a 40-byte one
const std::size_t kAlphaMaskAt = 66;
const std::uint32_t kCoreInfoSize = 12;
const std::uint32_t kFirstInfoSizeWithAlphaMask = 56;
const std::uint32_t kInfoSizes[] = {kCoreInfoSize, 40, 52, 56, 64, 108, 124};
// Runs and skips cover any size in a few bytes, so a run-length picture's size is bounded outright.
const long long kMostRunLengthSide = 4096;

enum Compression : std::uint32_t { kUncompressed = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3 };
struct Layout {
    std::uint16_t bits;
    std::uint32_t compression;
    bool operator==(const Layout& other) const { return bits == other.bits && compression == other.compression; }
};
const Layout kStandardLayouts[] = {{1, kUncompressed},  {4, kUncompressed},  {4, kRle4},
                                   {8, kUncompressed},  {8, kRle8},          {16, kUncompressed},
                                   {16, kBitFields},    {24, kUncompressed}, {32, kUncompressed},
                                   {32, kBitFields}};

struct Masks {
    std::uint32_t red, green, blue, alpha;
    bool operator==(const Masks& other) const
    {
        return red == other.red && green == other.green && blue == other.blue && alpha == other.alpha;
    }
};
// The 16-bit layouts the libraries read right; any other one comes out in wrong colours.
const Masks kSixteenBitMasks[] = {{0x7c00, 0x03e0, 0x001f, 0},
                                  {0x7c00, 0x03e0, 0x001f, 0x8000},
                                  {0xf800, 0x07e0, 0x001f, 0}};
const std::uint32_t kByteMasks[] = {0x000000ff, 0x0000ff00, 0x00ff0000, 0xff000000};

template <typename T, std::size_t N>
bool OneOf(const T& value, const T (&list)[N])
{
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

std::uint32_t Little(const unsigned char* at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

// 32-bit pixels are drawn right when each colour has a byte of its own.
bool WholeByteMasks(const Masks& m)
{
    const bool distinct = m.red != m.green && m.green != m.blue && m.red != m.blue;
    const bool alphaFits = m.alpha == 0 || m.alpha == ~(m.red | m.green | m.blue);
    return OneOf(m.red, kByteMasks) && OneOf(m.green, kByteMasks) && OneOf(m.blue, kByteMasks) && distinct &&
           alphaFits;
}


// The first bytes of the file, as many as it has up to kBitmapHeadBytes, and its length.
bool ReadHead(const std::string& file, unsigned char* head, std::size_t& size, long long& length,
              std::string& problem)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        problem = "Couldn't open " + file;
        return false;
    }
    errno = 0;
    in.read(reinterpret_cast<char*>(head), static_cast<std::streamsize>(kBitmapHeadBytes));
    if (in.bad()) {
        problem = std::string("cannot read it: ") + (errno != 0 ? std::strerror(errno) : "read error");
        return false;
    }
    size = static_cast<std::size_t>(in.gcount());
    in.clear();
    in.seekg(0, std::ios::end);
    length = static_cast<long long>(in.tellg());
    if (length < 0) {
        problem = "cannot tell its length";
        return false;
    }
    return true;
}

// The colour of one pixel of a 16- or 32-bit picture.
void ReadRgb(const SDL_Surface* picture, const Uint8* at, Uint8& r, Uint8& g, Uint8& b)
{
    const Uint32 value = picture->format->BytesPerPixel == 2 ? *reinterpret_cast<const Uint16*>(at)
                                                             : *reinterpret_cast<const Uint32*>(at);
    SDL_GetRGB(value, picture->format, &r, &g, &b);
}

// SDL's conversions for the screen keep what is not colour in a pixel: the classic library
// widens 5:6:5 magenta to 248,0,248, SDL 1.2 over SDL2 leaves a set padding byte after 5:6:5,
// and SDL 1.2 over SDL2 over SDL3 leaves a 32-bit picture's alpha in the screen's padding byte.
// Either way magenta no longer matches the colour key. Such pictures are drawn colour by colour
// (SDL_GetRGB widens right) into an opaque picture that every library converts as it is.
bool KeepsMoreThanColour(const SDL_Surface* loaded)
{
    const SDL_PixelFormat* format = loaded->format;
    return format->palette == nullptr &&
           (format->BytesPerPixel == 2 || (format->BytesPerPixel == 4 && format->Amask != 0));
}

SDL_Surface* OpaqueCopy(SDL_Surface* loaded)
{
    SDL_Surface* opaque =
        SDL_CreateRGBSurface(SDL_SWSURFACE, loaded->w, loaded->h, 32, 0xff0000, 0x00ff00, 0x0000ff, 0);
    if (opaque == nullptr)
        return nullptr;
    SDL_LockSurface(loaded);
    SDL_LockSurface(opaque);
    const int bytes = loaded->format->BytesPerPixel;
    for (int y = 0; y < loaded->h; ++y) {
        const Uint8* from = static_cast<const Uint8*>(loaded->pixels) + y * loaded->pitch;
        Uint32* to = reinterpret_cast<Uint32*>(static_cast<Uint8*>(opaque->pixels) + y * opaque->pitch);
        for (int x = 0; x < loaded->w; ++x) {
            Uint8 r, g, b;
            ReadRgb(loaded, from + x * bytes, r, g, b);
            to[x] = SDL_MapRGB(opaque->format, r, g, b);
        }
    }
    SDL_UnlockSurface(opaque);
    SDL_UnlockSurface(loaded);
    return opaque;
}

SDL_Surface* ConvertForScreen(SDL_Surface* loaded, std::string& problem)
{
    const bool redraw = KeepsMoreThanColour(loaded);
    SDL_Surface* opaque = redraw ? OpaqueCopy(loaded) : nullptr;
    if (redraw && opaque == nullptr) {
        problem = std::string("cannot redraw its colours: ") + SDL_GetError();
        return nullptr;
    }
    SDL_Surface* converted = SDL_DisplayFormat(opaque != nullptr ? opaque : loaded);
    SDL_FreeSurface(opaque);
    if (converted == nullptr)
        problem = std::string("cannot convert it for the screen: ") + SDL_GetError();
    return converted;
}

// Why the bit-field masks of a 16- or 32-bit picture would show it wrong, or null.
const char* RefusedMasks(const unsigned char* head, std::size_t size, std::uint32_t infoSize, std::uint16_t bits)
{
    const bool hasAlphaMask = infoSize >= kFirstInfoSizeWithAlphaMask;
    if (size < (hasAlphaMask ? kAlphaMaskAt + 4 : kAlphaMaskAt))
        return "its bitmap header is cut short";
    const Masks masks = {Little(head + kRedMaskAt, 4), Little(head + kRedMaskAt + 4, 4),
                         Little(head + kRedMaskAt + 8, 4), hasAlphaMask ? Little(head + kAlphaMaskAt, 4) : 0};
    if (bits == 16 ? !OneOf(masks, kSixteenBitMasks) : !WholeByteMasks(masks))
        return "its colour masks are not 5:5:5, 5:6:5 or a byte each, so its colours would come out wrong";
    return nullptr;
}

// SDL makes and clears a picture's whole pixel buffer from its header before it reads a pixel,
// so a header of a few bytes could have it take gigabytes. Why the size a header claims cannot
// be the picture's, or null.
const char* RefusedSize(const unsigned char* head, long long length, bool core, std::uint16_t bits,
                        std::uint32_t compression)
{
    const long long width = core ? Little(head + kWidthAt, 2)
                                 : std::llabs(static_cast<std::int32_t>(Little(head + kWidthAt, 4)));
    const long long height = core ? Little(head + kCoreHeightAt, 2)
                                  : std::llabs(static_cast<std::int32_t>(Little(head + kHeightAt, 4)));
    if (compression == kRle8 || compression == kRle4)
        return width > kMostRunLengthSide || height > kMostRunLengthSide
                   ? "its run-length pixels claim a side longer than 4096"
                   : nullptr;
    const long long rowBytes = (width * bits + 31) / 32 * 4;
    const long long held = length - static_cast<long long>(Little(head + kPixelsAt, 4));
    const long long rows = rowBytes > 0 && held > 0 ? held / rowBytes : 0;
    return rowBytes > 0 && height > rows ? "its pixels are cut short" : nullptr;
}

// Why the start of a file keeps it from the decoder, or null when it is a bitmap that
// both libraries show as stored.
const char* RefusedBitmap(const unsigned char* head, std::size_t size, long long length)
{
    if (size < 2 || head[0] != 'B' || head[1] != 'M')
        return "not a Windows bitmap";
    if (size < kInfoSizeAt + 4)
        return "its bitmap header is cut short";
    const std::uint32_t infoSize = Little(head + kInfoSizeAt, 4);
    if (!OneOf(infoSize, kInfoSizes))
        return "its bitmap header is of no kind Windows writes";
    const bool core = infoSize == kCoreInfoSize;
    if (size < (core ? kCoreBitsAt + 2 : kCompressionAt + 4))
        return "its bitmap header is cut short";
    const std::uint16_t bits = static_cast<std::uint16_t>(Little(head + (core ? kCoreBitsAt : kBitsAt), 2));
    const std::uint32_t compression = core ? kUncompressed : Little(head + kCompressionAt, 4);
    if (!OneOf(Layout{bits, compression}, kStandardLayouts))
        return "its depth and compression are no standard bitmap layout";
    if (const char* size_refused = RefusedSize(head, length, core, bits, compression))
        return size_refused;
    return compression == kBitFields ? RefusedMasks(head, size, infoSize, bits) : nullptr;
}
}  // namespace

void ReportPictureProblem(const std::string& file, const std::string& reason)
{
    std::error_code error;
    const std::filesystem::path directory = std::filesystem::current_path(error);
    std::cerr << "skirmora: cannot use picture \"" << file << "\" in "
              << (error ? std::string("an unknown working directory") : directory.string())
              << ": " << reason << std::endl;
}

const char* UnusablePicture(const SDL_Surface* loaded)
{
    const SDL_PixelFormat* format = loaded->format;
    if (loaded->w <= 0 || loaded->h <= 0)
        return "its size is not positive";
    if (format->BitsPerPixel <= 8 && format->palette == nullptr)
        return "its colour table is missing";
    const long long rowBytes = (static_cast<long long>(loaded->w) * format->BitsPerPixel + 7) / 8;
    if (format->BytesPerPixel != (format->BitsPerPixel + 7) / 8 || loaded->pitch < rowBytes)
        return "its pixel layout contradicts its depth";
    return nullptr;
}

SDL_Surface* ReadPicture(const std::string& file, std::string& problem)
{
    unsigned char head[kBitmapHeadBytes];
    std::size_t size = 0;
    long long length = 0;
    if (!ReadHead(file, head, size, length, problem))
        return nullptr;
    // IMG_Load picks its decoder by content, whatever the name, and other decoders crash on broken files.
    if (const char* refused = RefusedBitmap(head, size, length)) {
        problem = refused;
        return nullptr;
    }
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (loaded == nullptr) {
        problem = SDL_GetError();
        return nullptr;
    }
    if (const char* unusable = UnusablePicture(loaded)) {
        SDL_FreeSurface(loaded);
        problem = unusable;
        return nullptr;
    }
    SDL_Surface* converted = ConvertForScreen(loaded, problem);
    SDL_FreeSurface(loaded);
    return converted;
}

SDL_Surface* LoadScreenPicture(const std::string& file)
{
    std::string problem;
    SDL_Surface* picture = ReadPicture(file, problem);
    if (picture == nullptr)
        ReportPictureProblem(file, problem);
    return picture;
}
