#include "playstate.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <string>

#include "SDL.h"

#include "bullet.h"
#include "bulletmanufacturer.h"
#include "enemy.h"
#include "enemymanufacturer.h"
#include "explosion.h"
#include "explosionmanufacturer.h"
#include "gameengine.h"
#include "menustate.h"
#include "picture.h"
#include "spritepicture.h"

namespace {
const char* const kBulletKind = "Bullet";
const char* const kEnemyKind = "Enemy";
const char* const kExplosionKind = "Explosion";

const int kPlayerFrameMs = 50;
const int kBulletFrameMs = 0;
const int kExplosionFrameMs = 15;

const int kFireIntervalMs = 1000;
// Only "run out" matters for firing, so the countdown rests here instead of running
// on towards overflow in a long game.
const int kFireCountdownFloor = 0;

// Play counts in int milliseconds. A frame time beyond an int only comes from a clock that
// jumped (a machine woken from sleep); it counts as the longest int, which in play does the
// same as any frame of a few seconds: every step is refused or flies off, every countdown
// runs out.
int FrameMs(const CGameEngine* game)
{
    const Uint32 longest = static_cast<Uint32>(std::numeric_limits<int>::max());
    return static_cast<int>(std::min(game->deltaT, longest));
}
}  // namespace

CPlayState CPlayState::m_PlayState;

void CPlayState::Init()
{
    m_ImageManager.Init();
    m_PicturesUsable = SpritePicturesUsable();

    BulletManager.Init(&m_Factory);
    EnemyManager.Init(&m_Factory);
    ExplosionManager.Init(&m_Factory);

    if (m_PicturesUsable) {
        SDL_Surface* plane = m_ImageManager.GetImage(kPlayerPicture.file);
        m_Player.Init(new CSprite(plane, 0.0f, 0.0f, kPlayerFrameMs, kPlayerPicture.frames));
    }
    firerate = 0;

    m_Factory.Register(kBulletKind, new CBulletManufacturer);
    m_Factory.Register(kEnemyKind, new CEnemyManufacturer);
    m_Factory.Register(kExplosionKind, new CExplosionManufacturer);

    std::cout << "CPlayState Init" << std::endl;
}

// A sprite needs its picture loaded and at least one pixel of width per frame;
// every picture that falls short is reported, not just the first.
bool CPlayState::SpritePicturesUsable()
{
    bool usable = true;
    for (const SpritePicture& picture : kSpritePictures) {
        const SDL_Surface* image = m_ImageManager.GetImage(picture.file);
        if (image == nullptr) {
            ReportPictureProblem(picture.file, m_ImageManager.m_LoadErrors[picture.file]);
            usable = false;
        } else if (image->w < picture.frames) {
            ReportPictureProblem(picture.file, "it is " + std::to_string(image->w) +
                                                   " pixels wide, too narrow for its " +
                                                   std::to_string(picture.frames) + " frames");
            usable = false;
        }
    }
    return usable;
}

// Everything play made goes back before the images the sprites draw from.
void CPlayState::Cleanup()
{
    BulletManager.Cleanup();
    EnemyManager.Cleanup();
    ExplosionManager.Cleanup();
    m_Factory.Cleanup();
    m_Player.DropSprite();
    m_ImageManager.Cleanup();

    std::cout << "CPlayState Cleanup" << std::endl;
}

void CPlayState::Pause()
{
    std::cout << "CPlayState Pause" << std::endl;
}

void CPlayState::Resume()
{
    std::cout << "CPlayState Resume" << std::endl;
}

// One event at most; steering, the countdown and firing run on every call, also after
// the menu was pushed or a quit was asked for.
void CPlayState::HandleEvents(CGameEngine* game)
{
    // Init has said which pictures are unusable; there is nothing to play with.
    if (!m_PicturesUsable) {
        game->Fail();
        return;
    }

    SDL_Event event;
    if (SDL_PollEvent(&event))
        HandleEvent(event, game);

    Steer();
    CountDown(FrameMs(game));
    if (KeyState[kFire] && firerate <= 0)
        Fire();
}

void CPlayState::HandleEvent(const SDL_Event& event, CGameEngine* game)
{
    if (event.type == SDL_QUIT) {
        game->Quit();
        return;
    }
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP)
        return;

    const bool pressed = event.type == SDL_KEYDOWN;
    switch (event.key.keysym.sym) {
    case SDLK_UP: KeyState[kUp] = pressed; break;
    case SDLK_DOWN: KeyState[kDown] = pressed; break;
    case SDLK_LEFT: KeyState[kLeft] = pressed; break;
    case SDLK_RIGHT: KeyState[kRight] = pressed; break;
    case SDLK_SPACE: KeyState[kFire] = pressed; break;
    case SDLK_ESCAPE:
        if (pressed)
            game->Quit();
        break;
    case SDLK_m:
        if (pressed)
            game->PushState(CMenuState::Instance());
        break;
    default: break;
    }
}

// Opposite keys cancel; the axes are independent, so a diagonal is not slowed down.
void CPlayState::Steer()
{
    m_Player.StopX();
    m_Player.StopY();
    if (KeyState[kUp] && !KeyState[kDown])
        m_Player.MoveUp();
    if (KeyState[kDown] && !KeyState[kUp])
        m_Player.MoveDown();
    if (KeyState[kLeft] && !KeyState[kRight])
        m_Player.MoveLeft();
    if (KeyState[kRight] && !KeyState[kLeft])
        m_Player.MoveRight();
}

void CPlayState::CountDown(int frameMs)
{
    firerate = std::max(firerate - frameMs, kFireCountdownFloor);
}

// The countdown restarts at a whole interval, so shots are never closer than that and
// the overshoot of the last frame is dropped.
void CPlayState::Fire()
{
    firerate = kFireIntervalMs;

    CBullet* bullet = static_cast<CBullet*>(m_Factory.Create(kBulletKind));
    CSprite* sprite = new CSprite(m_ImageManager.GetImage(kBulletPicture.file), 0.0f, 0.0f, kBulletFrameMs,
                                  kBulletPicture.frames);
    bullet->Init(sprite);

    // Centred across the plane's frame, its bottom edge on the plane's top edge.
    const int planeWidth = m_Player.m_Sprite->m_DestRect.w;
    const int bulletWidth = sprite->m_DestRect.w;
    const int bulletHeight = sprite->m_DestRect.h;
    bullet->m_X = m_Player.m_X + (planeWidth / 2) - (bulletWidth / 2);
    bullet->m_Y = m_Player.m_Y - bulletHeight;
    bullet->m_Alive = true;

    BulletManager.Add(bullet);
}

void CPlayState::Update(CGameEngine* game)
{
    if (!m_PicturesUsable)
        return;

    const int frameMs = FrameMs(game);
    m_Player.Update(frameMs);
    BulletManager.Update(frameMs);
    EnemyManager.Update(frameMs);
    CheckCollisions();
    ExplosionManager.Update(frameMs);
}

// Every bullet against every enemy, alive or not: a shot that hits goes on through the
// enemies after it, and a hit enemy goes on catching later bullets. The dead stay
// listed until their managers' next update.
void CPlayState::CheckCollisions()
{
    std::list<CBullet*>& bullets = BulletManager.m_BulletList;
    std::list<CEnemy*>& enemies = EnemyManager.m_EnemyList;
    for (BulletManager.m_Itor = bullets.begin(); BulletManager.m_Itor != bullets.end(); ++BulletManager.m_Itor) {
        CBullet* bullet = *BulletManager.m_Itor;
        for (EnemyManager.m_Itor = enemies.begin(); EnemyManager.m_Itor != enemies.end(); ++EnemyManager.m_Itor) {
            CEnemy* enemy = *EnemyManager.m_Itor;
            if (bullet->m_Sprite->CheckCollision(enemy->m_Sprite)) {
                bullet->m_Alive = false;
                enemy->m_Alive = false;
                Explode(enemy);
            }
        }
    }
}

void CPlayState::Explode(CEnemy* enemy)
{
    CExplosion* blast = static_cast<CExplosion*>(m_Factory.Create(kExplosionKind));
    CSprite* sprite = new CSprite(m_ImageManager.GetImage(kExplosionPicture.file), 0.0f, 0.0f,
                                  kExplosionFrameMs, kExplosionPicture.frames);
    blast->Init(enemy, sprite);
    blast->m_Alive = true;
    ExplosionManager.Add(blast);
}

void CPlayState::Draw(CGameEngine* game)
{
    if (!m_PicturesUsable)
        return;

    SDL_Surface* screen = game->screen;
    SDL_FillRect(screen, &screen->clip_rect, SDL_MapRGB(screen->format, 0, 0, 0));
    m_Player.Draw(screen);
    BulletManager.Draw(screen);
    EnemyManager.Draw(screen);
    ExplosionManager.Draw(screen);
    SDL_UpdateRect(screen, 0, 0, 0, 0);
}
