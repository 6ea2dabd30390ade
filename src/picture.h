#ifndef SKIRMORA_PICTURE_H
#define SKIRMORA_PICTURE_H

#include <string>

struct SDL_Surface;

// The one line a player sees when a picture cannot be used: the file, the directory
// it was looked for in (pictures are read from the working directory) and why.
void ReportPictureProblem(const std::string& file, const std::string& reason);

// Why a picture the loaders handed back must not be converted or drawn, or null when it
// may: they can return a paletted picture without its palette, a size that is not
// positive, or rows and pixels whose sizes contradict the depth, all read far beyond.
const char* UnusablePicture(const SDL_Surface* loaded);

// Reads a Windows bitmap and converts it to the screen's format. Null, after reporting
// why, when it cannot.
SDL_Surface* LoadScreenPicture(const std::string& file);

#endif
