// The cost of one play frame (HandleEvents, Update, Draw) at several numbers of live
// bullets and enemies, beside its floors: one fill of the whole screen and a memset of
// the same bytes. Speed on these machines swings within seconds, so every iteration
// times each of them once, in an order that rotates from one iteration to the next, and
// the ratios are formed within each repetition; report the medians of the repetitions.

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "SDL.h"

#include "benchscreen.h"
#include "bullet.h"
#include "enemy.h"
#include "gameengine.h"
#include "playprobe.h"

namespace {
const Uint32 kFrameMs = 16;
const char* const kBulletPicture = "bullets.bmp";
const char* const kEnemyPicture = "enemyplane1.bmp";

// Bullets live in the upper band and enemies in the lower one, so the collision pass
// tests every pair and no pair ever hits: the counts stay as placed.
const int kBulletColumns = 60, kBulletRows = 10, kBulletTop = 40, kBulletStepX = 10, kBulletStepY = 15;
const int kEnemyColumns = 9, kEnemyRows = 2, kEnemyTop = 300, kEnemyStepX = 64, kEnemyStepY = 50;

struct Scene {
    std::string name;
    int bullets;
    int enemies;
    std::list<CBullet*> bulletList;
    std::list<CEnemy*> enemyList;
};

float BulletHomeX(int i) { return static_cast<float>(10 + (i % kBulletColumns) * kBulletStepX); }
float BulletHomeY(int i) { return static_cast<float>(kBulletTop + (i / kBulletColumns % kBulletRows) * kBulletStepY); }

// Made as play makes them: from the factory, with a fresh sprite, alive.
void Populate(Scene& scene)
{
    CFactory& factory = PlayStateProbe::Factory();
    CImageManager& images = PlayStateProbe::Images();
    for (int i = 0; i < scene.bullets; ++i) {
        CBullet* bullet = static_cast<CBullet*>(factory.Create("Bullet"));
        bullet->Init(new CSprite(images.GetImage(kBulletPicture), 0.0f, 0.0f, 0, 1));
        scene.bulletList.push_back(bullet);
    }
    for (int i = 0; i < scene.enemies; ++i) {
        CEnemy* enemy = static_cast<CEnemy*>(factory.Create("Enemy"));
        enemy->m_X = static_cast<float>((i % kEnemyColumns) * kEnemyStepX);
        enemy->m_Y = static_cast<float>(kEnemyTop + (i / kEnemyColumns % kEnemyRows) * kEnemyStepY);
        enemy->m_Sprite = new CSprite(images.GetImage(kEnemyPicture), enemy->m_X, enemy->m_Y, 0, 1);
        enemy->m_Alive = true;
        scene.enemyList.push_back(enemy);
    }
}

// The bullets fly a few pixels a frame; each scene starts its frame from the same places.
void SendHome(Scene& scene)
{
    int i = 0;
    for (CBullet* bullet : scene.bulletList) {
        bullet->m_X = BulletHomeX(i);
        bullet->m_Y = BulletHomeY(i);
        ++i;
    }
}

double TimeBulletWalk(SDL_Surface* screen, Scene& scene)
{
    SendHome(scene);
    CBulletManager& manager = PlayStateProbe::Bullets();
    manager.m_BulletList.swap(scene.bulletList);
    const double ns = TimeNs([&] {
        manager.Update(kFrameMs);
        manager.Draw(screen);
    });
    manager.m_BulletList.swap(scene.bulletList);
    return ns;
}

double TimeFrame(CGameEngine& game, Scene& scene)
{
    SendHome(scene);
    PlayStateProbe::Bullets().m_BulletList.swap(scene.bulletList);
    PlayStateProbe::Enemies().m_EnemyList.swap(scene.enemyList);
    const double ns = TimeNs([&] {
        game.StartFrame(game.time + kFrameMs);
        game.HandleEvents();
        game.Update();
        game.Draw();
    });
    PlayStateProbe::Bullets().m_BulletList.swap(scene.bulletList);
    PlayStateProbe::Enemies().m_EnemyList.swap(scene.enemyList);
    return ns;
}

void BM_PlayFrameAgainstFill(benchmark::State& state)
{
    CGameEngine game;
    OpenBenchScreen(game);
    {
        QuietProgress quiet;
        game.ChangeState(CPlayState::Instance());
    }
    SDL_Surface* screen = game.screen;
    const size_t screenBytes = static_cast<size_t>(screen->pitch) * screen->h;

    std::vector<Scene> scenes = {{"b0", 0, 0, {}, {}},          {"b10", 10, 0, {}, {}},
                                 {"b100", 100, 0, {}, {}},      {"b1000", 1000, 0, {}, {}},
                                 {"e10", 0, 10, {}, {}},        {"e100", 0, 100, {}, {}},
                                 {"b10xe10", 10, 10, {}, {}},   {"b100xe100", 100, 100, {}, {}},
                                 {"b1000xe100", 1000, 100, {}, {}}};
    for (Scene& scene : scenes)
        Populate(scene);

    // Each item times one thing once; the fill is the one the play frame starts with.
    struct Item {
        std::string name;
        std::function<double()> time;
        double total;
    };
    std::vector<Item> items;
    items.push_back({"fill", [&] {
                         return TimeNs([&] {
                             SDL_FillRect(screen, &screen->clip_rect, SDL_MapRGB(screen->format, 0, 0, 0));
                             benchmark::ClobberMemory();
                         });
                     }, 0.0});
    items.push_back({"memset", [&] {
                         return TimeNs([&] {
                             std::memset(screen->pixels, 0, screenBytes);
                             benchmark::ClobberMemory();
                         });
                     }, 0.0});
    for (Scene& scene : scenes)
        items.push_back({"frame_" + scene.name, [&] { return TimeFrame(game, scene); }, 0.0});
    // The bullets' own walk, update then draw, as play runs it inside the frame.
    for (Scene& scene : scenes)
        if (scene.bullets > 0 && scene.enemies == 0)
            items.push_back({"walk_" + scene.name, [&] { return TimeBulletWalk(screen, scene); }, 0.0});

    size_t round = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < items.size(); ++k) {
            Item& item = items[(round + k) % items.size()];
            item.total += item.time();
        }
        ++round;
    }

    // A hit would have changed the counts being measured.
    if (PlayStateProbe::Explosions().NumOfEntities() != 0)
        state.SkipWithError("a bullet hit an enemy during the measurement");

    const double n = static_cast<double>(state.iterations());
    auto mean = [&](const std::string& name) {
        for (const Item& item : items)
            if (item.name == name)
                return item.total / n;
        return 0.0;
    };
    auto frame = [&](const std::string& name) { return mean("frame_" + name); };
    for (const Item& item : items)
        state.counters[item.name + "_ns"] = item.total / n;

    const double fillNs = mean("fill");

    state.counters["frame_b0_per_fill"] = frame("b0") / fillNs;
    state.counters["frame_b10_per_fill"] = frame("b10") / fillNs;
    state.counters["fill_per_memset"] = fillNs / mean("memset");
    // What each bullet adds to a frame, its update and its draw.
    const double perBullet10 = (frame("b10") - frame("b0")) / 10;
    const double perBullet1000 = (frame("b1000") - frame("b0")) / 1000;
    state.counters["bullet_ns_at_10"] = perBullet10;
    state.counters["bullet_ns_at_100"] = (frame("b100") - frame("b0")) / 100;
    state.counters["bullet_ns_at_1000"] = perBullet1000;
    state.counters["bullet_1000_per_10"] = perBullet1000 / perBullet10;
    const double walk10 = mean("walk_b10") / 10;
    const double walk1000 = mean("walk_b1000") / 1000;
    state.counters["walk_ns_per_bullet_at_10"] = walk10;
    state.counters["walk_ns_per_bullet_at_100"] = mean("walk_b100") / 100;
    state.counters["walk_ns_per_bullet_at_1000"] = walk1000;
    state.counters["walk_1000_per_10"] = walk1000 / walk10;
    // What each bullet-enemy pair adds: the frame less its bullets alone and its enemies alone.
    auto pair = [&](const std::string& b, const std::string& e, double pairs) {
        return (frame(b + "x" + e) - frame(b) - (frame(e) - frame("b0"))) / pairs;
    };
    const double pair10 = pair("b10", "e10", 100);
    const double pair100 = pair("b100", "e100", 10000);
    const double pair1000 = pair("b1000", "e100", 100000);
    state.counters["pair_ns_10x10"] = pair10;
    state.counters["pair_ns_100x100"] = pair100;
    state.counters["pair_ns_1000x100"] = pair1000;
    state.counters["pair_1000x100_per_100x100"] = pair1000 / pair100;

    for (Scene& scene : scenes) {
        PlayStateProbe::Bullets().m_BulletList.swap(scene.bulletList);
        PlayStateProbe::Enemies().m_EnemyList.swap(scene.enemyList);
        PlayStateProbe::Bullets().Cleanup();
        PlayStateProbe::Enemies().Cleanup();
    }
    CloseBenchScreen(game);
}
BENCHMARK(BM_PlayFrameAgainstFill)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(15)
    ->ReportAggregatesOnly(true);
}  // namespace

BENCHMARK_MAIN();
