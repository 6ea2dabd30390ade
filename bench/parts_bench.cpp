// The parts of a frame, per call: a sprite's update and draw, one collision test, and a
// shot's entity from the factory's pool against a plain new and delete. The pool and
// new/delete are timed in the same iterations, in alternating order, so their ratio holds
// while the machine's speed swings; report the medians of the repetitions.

#include <benchmark/benchmark.h>

#include "SDL.h"

#include "benchscreen.h"
#include "bullet.h"
#include "bulletmanufacturer.h"
#include "factory.h"
#include "gameengine.h"
#include "imagemanager.h"

namespace {
const int kFrameMs = 16;
const char* const kBulletPicture = "bullets.bmp";
const char* const kEnemyPicture = "enemyplane1.bmp";
const int kCyclesPerBatch = 256;

// The video mode and the four sprite pictures, converted for the screen as play has them.
class Pictures {
public:
    Pictures()
    {
        OpenBenchScreen(m_Game);
        m_Images.Init();
    }
    ~Pictures()
    {
        m_Images.Cleanup();
        CloseBenchScreen(m_Game);
    }
    SDL_Surface* Screen() { return m_Game.screen; }
    SDL_Surface* Image(const char* name) { return m_Images.GetImage(name); }

private:
    CGameEngine m_Game;
    CImageManager m_Images;
};

void BM_SpriteUpdateDraw(benchmark::State& state)
{
    Pictures pictures;
    CSprite sprite(pictures.Image(kBulletPicture), 300.0f, 200.0f, 0, 1);
    for (auto _ : state) {
        sprite.Update(kFrameMs);
        sprite.Draw(pictures.Screen());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SpriteUpdateDraw)->Repetitions(15)->ReportAggregatesOnly(true);

// The pass tests pairs that mostly miss; this pair misses on the last comparison.
void BM_CheckCollision(benchmark::State& state)
{
    Pictures pictures;
    CSprite bullet(pictures.Image(kBulletPicture), 300.0f, 100.0f, 0, 1);
    CSprite enemy(pictures.Image(kEnemyPicture), 280.0f, 300.0f, 0, 1);
    CSprite* target = &enemy;
    for (auto _ : state) {
        benchmark::DoNotOptimize(target);
        benchmark::DoNotOptimize(bullet.CheckCollision(target));
    }
}
BENCHMARK(BM_CheckCollision)->Repetitions(15)->ReportAggregatesOnly(true);

// A shot's bullet as play gets it: from the pool, with a new sprite, and back into the
// pool when it dies, against the same bullet and sprite made and destroyed plainly.
void BM_PoolCycleAgainstNewDelete(benchmark::State& state)
{
    Pictures pictures;
    SDL_Surface* image = pictures.Image(kBulletPicture);
    CFactory factory;
    factory.Register("Bullet", new CBulletManufacturer);

    auto pooled = [&] {
        return TimeNs([&] {
            for (int i = 0; i < kCyclesPerBatch; ++i) {
                CBullet* bullet = static_cast<CBullet*>(factory.Create("Bullet"));
                bullet->Init(new CSprite(image, 0.0f, 0.0f, 0, 1));
                benchmark::DoNotOptimize(bullet);
                factory.Recycle("Bullet", bullet);
            }
        });
    };
    auto plain = [&] {
        return TimeNs([&] {
            for (int i = 0; i < kCyclesPerBatch; ++i) {
                CBullet* bullet = new CBullet;
                bullet->Init(new CSprite(image, 0.0f, 0.0f, 0, 1));
                benchmark::DoNotOptimize(bullet);
                delete bullet;
            }
        });
    };

    double pooledNs = 0.0, plainNs = 0.0;
    bool pooledFirst = true;
    for (auto _ : state) {
        if (pooledFirst) {
            pooledNs += pooled();
            plainNs += plain();
        } else {
            plainNs += plain();
            pooledNs += pooled();
        }
        pooledFirst = !pooledFirst;
    }
    const double cycles = static_cast<double>(state.iterations()) * kCyclesPerBatch;
    state.counters["pool_cycle_ns"] = pooledNs / cycles;
    state.counters["new_delete_ns"] = plainNs / cycles;
    state.counters["pool_per_new_delete"] = pooledNs / plainNs;
    factory.Cleanup();
}
BENCHMARK(BM_PoolCycleAgainstNewDelete)->Unit(benchmark::kMicrosecond)->Repetitions(15)
    ->ReportAggregatesOnly(true);
}  // namespace

BENCHMARK_MAIN();
