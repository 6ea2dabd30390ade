#include "imagemanager.h"

#include "SDL.h"

#include "picture.h"
#include "spritepicture.h"

namespace {
const Uint8 kKeyRed = 255, kKeyGreen = 0, kKeyBlue = 255;  // magenta is see-through
}  // namespace

void CImageManager::Init()
{
    for (const SpritePicture& picture : kSpritePictures)
        LoadImage(picture.file);
}

// A failed load leaves a null entry; a name loaded again gets the newer image, and the
// older one is kept until Cleanup because sprites may still be drawing from it.
void CImageManager::LoadImage(std::string filename)
{
    std::string problem;
    SDL_Surface* optimizedImage = ReadPicture(filename, problem);
    if (optimizedImage != nullptr) {
        const Uint32 colorkey = SDL_MapRGB(optimizedImage->format, kKeyRed, kKeyGreen, kKeyBlue);
        SDL_SetColorKey(optimizedImage, SDL_SRCCOLORKEY, colorkey);
        m_LoadErrors.erase(filename);
    } else {
        m_LoadErrors[filename] = problem;
    }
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
