#ifndef SKIRMORA_IMAGEMANAGER_H
#define SKIRMORA_IMAGEMANAGER_H

#include <map>
#include <string>
#include <vector>

struct SDL_Surface;

// The sprite pictures, loaded once, converted for the screen with magenta made
// transparent, and shared by every sprite of a kind.
class CImageManager {
public:
    CImageManager() = default;
    virtual ~CImageManager() = default;
    CImageManager(const CImageManager&) = delete;
    CImageManager& operator=(const CImageManager&) = delete;

    void Init();
    void LoadImage(std::string filename);
    SDL_Surface* GetImage(std::string name);
    // Frees every stored image; sprites drawing from them must be gone first.
    void Cleanup();

    std::map<std::string, SDL_Surface*> m_ImageMap;
    std::map<std::string, SDL_Surface*>::iterator m_Itor;
    // Why each picture whose entry is null could not be used.
    std::map<std::string, std::string> m_LoadErrors;
    // Images a reload replaced; sprites made before it may still draw from them.
    std::vector<SDL_Surface*> m_Replaced;
};

#endif
