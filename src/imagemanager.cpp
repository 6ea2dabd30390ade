#include "imagemanager.h"

#include "SDL.h"
#include "SDL_image.h"

namespace {
const char* const kSpritePictures[] = {"enemyplane1.bmp", "playerplane.bmp", "bullets.bmp",
                                       "explode_7.bmp"};
const Uint8 kKeyRed = 255, kKeyGreen = 0, kKeyBlue = 255;  // magenta is see-through

// SDL_image can hand back surfaces that the conversion or the blits would read far
// beyond: a paletted picture without its palette, a size that is not positive, or rows
// and pixels whose sizes contradict the depth.
const char* Unusable(const SDL_Surface* image)
{
    const SDL_PixelFormat* format = image->format;
    if (image->w <= 0 || image->h <= 0)
        return "its size is not positive";
    if (format->BitsPerPixel <= 8 && format->palette == nullptr)
        return "its colour table is missing";
    const long long rowBytes = (static_cast<long long>(image->w) * format->BitsPerPixel + 7) / 8;
    if (format->BytesPerPixel != (format->BitsPerPixel + 7) / 8 || image->pitch < rowBytes)
        return "its pixel layout contradicts its depth";
    return nullptr;
}
}  // namespace

void CImageManager::Init()
{
    for (const char* file : kSpritePictures)
        LoadImage(file);
}

// A failed load leaves a null entry; a name loaded again gets the newer image, and the
// older one is kept until Cleanup because sprites may still be drawing from it.
void CImageManager::LoadImage(std::string filename)
{
    SDL_Surface* optimizedImage = nullptr;
    SDL_Surface* loadedImage = IMG_Load(filename.c_str());
    const char* unusable = loadedImage != nullptr ? Unusable(loadedImage) : nullptr;
    if (unusable != nullptr) {
        SDL_FreeSurface(loadedImage);
        loadedImage = nullptr;
        SDL_SetError("%s", unusable);
    }
    if (loadedImage != nullptr) {
        optimizedImage = SDL_DisplayFormat(loadedImage);
        SDL_FreeSurface(loadedImage);
        if (optimizedImage != nullptr) {
            const Uint32 colorkey = SDL_MapRGB(optimizedImage->format, kKeyRed, kKeyGreen, kKeyBlue);
            SDL_SetColorKey(optimizedImage, SDL_SRCCOLORKEY, colorkey);
        }
    }

    if (optimizedImage == nullptr)
        m_LoadErrors[filename] = SDL_GetError();
    else
        m_LoadErrors.erase(filename);
    SDL_Surface*& entry = m_ImageMap[filename];
    if (entry != nullptr)
        m_Replaced.push_back(entry);
    entry = optimizedImage;
}

SDL_Surface* CImageManager::GetImage(std::string name)
{
    m_Itor = m_ImageMap.find(name);
    return m_Itor != m_ImageMap.end() ? m_Itor->second : nullptr;
}

void CImageManager::Cleanup()
{
    for (auto& entry : m_ImageMap)
        SDL_FreeSurface(entry.second);
    m_ImageMap.clear();
    for (SDL_Surface* image : m_Replaced)
        SDL_FreeSurface(image);
    m_Replaced.clear();
    m_LoadErrors.clear();
}
