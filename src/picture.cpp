#include "picture.h"

#include <filesystem>
#include <iostream>

#include "SDL.h"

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

SDL_Surface* LoadScreenPicture(const std::string& file)
{
    // Opened here rather than through SDL_LoadBMP so that a missing file is reported as
    // such: SDL 1.2 over SDL2 would only say that the loader got no stream.
    SDL_RWops* stream = SDL_RWFromFile(file.c_str(), "rb");
    if (stream == nullptr) {
        ReportPictureProblem(file, SDL_GetError());
        return nullptr;
    }
    SDL_Surface* loaded = SDL_LoadBMP_RW(stream, 1);
    if (loaded == nullptr) {
        ReportPictureProblem(file, SDL_GetError());
        return nullptr;
    }
    if (const char* unusable = UnusablePicture(loaded)) {
        SDL_FreeSurface(loaded);
        ReportPictureProblem(file, unusable);
        return nullptr;
    }
    SDL_Surface* converted = SDL_DisplayFormat(loaded);
    SDL_FreeSurface(loaded);
    if (converted == nullptr)
        ReportPictureProblem(file, std::string("cannot convert it for the screen: ") + SDL_GetError());
    return converted;
}
