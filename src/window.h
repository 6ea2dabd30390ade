#ifndef SKIRMORA_WINDOW_H
#define SKIRMORA_WINDOW_H

// The play field is the whole window; entities keep to it with these fixed bounds.
constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;

#endif
