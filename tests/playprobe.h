#ifndef SKIRMORA_TESTS_PLAYPROBE_H
#define SKIRMORA_TESTS_PLAYPROBE_H

#include "playstate.h"

// Lets tests and tools see (and seed) the objects of play without widening the game's interface.
class PlayStateProbe {
public:
    static CPlayState& State() { return *CPlayState::Instance(); }
    static CPlayer& Player() { return State().m_Player; }
    static CBulletManager& Bullets() { return State().BulletManager; }
    static CEnemyManager& Enemies() { return State().EnemyManager; }
    static CExplosionManager& Explosions() { return State().ExplosionManager; }
    static CFactory& Factory() { return State().m_Factory; }
    static CImageManager& Images() { return State().m_ImageManager; }
    static int FireCountdown() { return State().firerate; }
    static bool KeyHeld(int index) { return State().KeyState[index]; }
};

#endif
