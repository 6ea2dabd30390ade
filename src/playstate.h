#ifndef SKIRMORA_PLAYSTATE_H
#define SKIRMORA_PLAYSTATE_H

#include "SDL_events.h"

#include "bulletmanager.h"
#include "enemymanager.h"
#include "explosionmanager.h"
#include "factory.h"
#include "gamestate.h"
#include "imagemanager.h"
#include "player.h"

struct SDL_Surface;
class CBullet;
class CEnemy;

// The game itself: the plane, its shots, the enemies and the explosions they leave.
class CPlayState : public CGameState {
public:
    void Init() override;
    void Cleanup() override;

    void Pause() override;
    void Resume() override;

    void HandleEvents(CGameEngine* game) override;
    void Update(CGameEngine* game) override;
    void Draw(CGameEngine* game) override;

    static CPlayState* Instance() { return &m_PlayState; }

protected:
    CPlayState() = default;

private:
    // Tests and tools that watch a session look inside through this.
    friend class PlayStateProbe;

    // Which of the play keys are held, by their place in KeyState.
    enum Key { kUp, kDown, kLeft, kRight, kFire, kNumKeys };

    bool SpritePicturesUsable();
    void HandleEvent(const SDL_Event& event, CGameEngine* game);
    void Steer();
    void CountDown(int frameMs);
    void Fire();
    void CheckCollisions();
    void Explode(CEnemy* enemy);

    static CPlayState m_PlayState;

    CBulletManager BulletManager;
    CEnemyManager EnemyManager;
    CExplosionManager ExplosionManager;
    CFactory m_Factory;
    CImageManager m_ImageManager;
    int firerate = 0;
    bool KeyState[kNumKeys] = {};
    CPlayer m_Player;
    bool m_PicturesUsable = false;
};

#endif
