#ifndef SKIRMORA_SPRITE_H
#define SKIRMORA_SPRITE_H

#include "SDL_video.h"

// An animated strip of equally wide frames laid side by side in one borrowed image,
// with a position and an inclusive collision box.
class CSprite {
public:
    CSprite() = default;
    CSprite(SDL_Surface* img, float x, float y, int framerate, int maxframe);
    virtual ~CSprite() = default;
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    void Init(SDL_Surface* img, float x, float y, int framerate, int maxframe);
    void Update(int deltaT);
    void Draw(SDL_Surface* screen);
    bool CheckCollision(CSprite* spr);

    // A play-once strip that has run through stands still and draws nothing.
    bool Finished() const { return m_PlayOnce && m_NumOfLoops > 0; }

    SDL_Surface* m_Img = nullptr;
    float m_X = 0.0f;
    float m_Y = 0.0f;
    SDL_Rect m_DestRect = {0, 0, 0, 0};
    int m_FrameRate = 0;
    int m_CurrentFrame = 0;
    int m_MaxFrame = 0;
    int m_LastFrameTime = 0;
    int m_NumOfLoops = 0;
    bool m_PlayOnce = false;
    SDL_Rect m_FrameRect = {0, 0, 0, 0};
    SDL_Rect m_CollisionRect = {0, 0, 0, 0};
};

#endif
