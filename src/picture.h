#ifndef SKIRMORA_PICTURE_H
#define SKIRMORA_PICTURE_H

#include <string>

struct SDL_Surface;

// The one line a player sees when a picture cannot be used: the file, the directory
// it was looked for in (pictures are read from the working directory) and why.
void ReportPictureProblem(const std::string& file, const std::string& reason);

// Why a picture the loader handed back must not be converted or drawn, or null when it
// may: it can return a paletted picture without its palette, a size that is not
// positive, or rows and pixels whose sizes contradict the depth, all read far beyond.
const char* UnusablePicture(const SDL_Surface* loaded);

// The one reader of every picture: a Windows bitmap converted to the screen's format.
// Null when it cannot be used, with the reason in `problem`.
SDL_Surface* ReadPicture(const std::string& file, std::string& problem);

// ReadPicture for the title and pause screens, which report a problem themselves.
SDL_Surface* LoadScreenPicture(const std::string& file);

#endif
