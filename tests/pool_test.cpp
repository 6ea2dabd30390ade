/*
 * Checks how entities pass between a manager's list and the factory's pool, and who frees them on
 * the way. Probe entities log their updates, draws and destruction, so the typed tests can run the
 * same checks on the bullet, enemy and explosion managers: an update moves dead entities from the
 * list into the pool under the kind's key. The factory tests then look at the other end, where
 * Create serves pooled entities before asking a manufacturer. Counting sprites and manufacturers
 * show that ownership ends in one deletion. The counters are static, so they are set back to zero
 * before anything is measured.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <string>
#include <vector>

#include "bullet.h"
#include "bulletmanager.h"
#include "bulletmanufacturer.h"
#include "enemy.h"
#include "enemymanager.h"
#include "enemymanufacturer.h"
#include "explosion.h"
#include "explosionmanager.h"
#include "explosionmanufacturer.h"
#include "factory.h"
#include "imagemanager.h"
#include "support.h"

namespace {

// An entity of one of the game's kinds that tells what was done to it: the order of its
// updates in a shared log, its draws, and its destruction.
template <class TKind>
class Probe : public TKind {
public:
    // Sets the flag itself because these tests never call Init on a probe; no sprite is given to
    // it either.
    Probe(int id, std::vector<int>* log) : m_Id(id), m_Log(log) { this->m_Alive = true; }
    ~Probe() override { ++destroyed; }

    // Logs before lowering the flag, so an entity that dies in this pass still appears in the log.
    void Update(int) override
    {
        m_Log->push_back(m_Id);
        if (m_DiesOnUpdate)
            this->m_Alive = false;
    }
    // Ignores the surface, which is why the tests can draw with nullptr.
    void Draw(SDL_Surface*) override { ++m_Draws; }

    int m_Id;
    std::vector<int>* m_Log;
    bool m_DiesOnUpdate = false;
    int m_Draws = 0;
    // One counter per instantiated kind, not per object. It outlives a test.
    static int destroyed;
};
template <class TKind>
int Probe<TKind>::destroyed = 0;

// What tells the three managers apart.
struct BulletKind {
    using Manager = CBulletManager;
    using Entity = CBullet;
    // The key the manager must recycle under; the tests look in the pool for exactly this string.
    static constexpr const char* kKey = "Bullet";
    static std::list<CBullet*>& List(Manager& manager) { return manager.m_BulletList; }
};
struct EnemyKind {
    using Manager = CEnemyManager;
    using Entity = CEnemy;
    static constexpr const char* kKey = "Enemy";
    static std::list<CEnemy*>& List(Manager& manager) { return manager.m_EnemyList; }
};
struct ExplosionKind {
    using Manager = CExplosionManager;
    using Entity = CExplosion;
    static constexpr const char* kKey = "Explosion";
    static std::list<CExplosion*>& List(Manager& manager) { return manager.m_ExplosionList; }
};

template <class TKind>
class EntityManagerTest : public ::testing::Test {
protected:
    using Entity = Probe<typename TKind::Entity>;

    void SetUp() override
    {
        // The counter still holds the deletions of earlier tests of this kind.
        Entity::destroyed = 0;
        manager.Init(&factory);
    }
    // Frees only what reached the pool. Entities still listed are the manager's, so each test
    // calls manager.Cleanup() itself.
    void TearDown() override { factory.Cleanup(); }

    // The manager holds the entity from here on. The returned pointer stays usable while the
    // entity is listed or pooled, and dangles after the Cleanup of whichever holds it.
    Entity* Add(int id)
    {
        auto* entity = new Entity(id, &log);
        manager.Add(entity);
        return entity;
    }
    std::vector<int> Listed()
    {
        std::vector<int> ids;
        // The downcast is unchecked and holds only because Add puts nothing but probes in the
        // list.
        for (auto* entity : TKind::List(manager))
            ids.push_back(static_cast<Entity*>(entity)->m_Id);
        return ids;
    }
    // The ids pooled under a key, oldest first.
    std::vector<int> Pooled(const std::string& key)
    {
        std::vector<int> ids;
        const auto range = factory.m_RecycledEntityDictionary.equal_range(key);
        for (auto it = range.first; it != range.second; ++it)
            ids.push_back(static_cast<Entity*>(it->second)->m_Id);
        return ids;
    }

    std::vector<int> log;
    // Declared before the manager, which is given its address in SetUp, so it is destroyed after
    // it.
    CFactory factory;
    typename TKind::Manager manager;
};

using Kinds = ::testing::Types<BulletKind, EnemyKind, ExplosionKind>;
// Makes GoogleTest name the suites by key, such as EntityManagerTest/Bullet, instead of by index.
struct KindName {
    template <class TKind>
    static std::string GetName(int) { return TKind::kKey; }
};
TYPED_TEST_SUITE(EntityManagerTest, Kinds, KindName);

// Removing entries during the walk must neither skip nor repeat a neighbour. With {false, true,
// true, false} the log reads 0, 1, 2, 3, the list keeps 0 and 3, and the pool gets 1 and 2 in that
// order.
TYPED_TEST(EntityManagerTest, OnePassUpdatesEveryEntityAndRetiresTheDeadUnderItsKind)
{
    struct Case {
        const char* what;
        std::vector<bool> dies;
    };
    const Case cases[] = {
        {"the middle of three", {false, true, false}},
        {"two adjacent of four", {false, true, true, false}},
        {"the first", {true, false, false}},
        {"the last", {false, false, true}},
        {"all", {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        this->log.clear();
        std::vector<int> all, living, dead;
        for (int id = 0; id < static_cast<int>(c.dies.size()); ++id) {
            this->Add(id)->m_DiesOnUpdate = c.dies[id];
            all.push_back(id);
            (c.dies[id] ? dead : living).push_back(id);
        }

        this->manager.Update(16);

        EXPECT_EQ(this->log, all);
        EXPECT_EQ(this->Listed(), living);
        EXPECT_EQ(this->manager.NumOfEntities(), static_cast<int>(living.size()));
        EXPECT_EQ(this->Pooled(TypeParam::kKey), dead);
        // The total equals the dead, so nothing was pooled under another key.
        EXPECT_EQ(this->factory.m_RecycledEntityDictionary.size(), dead.size());

        // What a pass retired is not drawn any more.
        this->manager.Draw(nullptr);
        for (auto* entity : TypeParam::List(this->manager))
            EXPECT_EQ(static_cast<typename TestFixture::Entity*>(entity)->m_Draws, 1);
        for (auto& pooled : this->factory.m_RecycledEntityDictionary)
            EXPECT_EQ(static_cast<typename TestFixture::Entity*>(pooled.second)->m_Draws, 0);

        // Empties list and pool, since the next case numbers its entities from 0 again and expects
        // to find only its own.
        this->manager.Cleanup();
        this->factory.Cleanup();
    }
}

// The flag is looked at in Update, not in Draw. An entity killed between passes is therefore drawn
// once more and even updated once more, which gives the log 0, 1, 0, 1, before it moves to the
// pool.
TYPED_TEST(EntityManagerTest, EntityKilledFromOutsideIsDrawnOnceMoreAndRetiredAtTheNextUpdate)
{
    auto* first = this->Add(0);
    auto* hit = this->Add(1);
    this->manager.Update(16);
    hit->m_Alive = false;

    this->manager.Draw(nullptr);
    EXPECT_EQ(hit->m_Draws, 1);
    EXPECT_EQ(this->Listed(), (std::vector<int>{0, 1}));

    this->manager.Update(16);
    EXPECT_EQ(this->log, (std::vector<int>{0, 1, 0, 1}));
    EXPECT_EQ(this->Listed(), (std::vector<int>{0}));
    EXPECT_EQ(this->Pooled(TypeParam::kKey), (std::vector<int>{1}));
    // Read before Cleanup, which deletes this entity.
    EXPECT_EQ(first->m_Draws, 1);
    this->manager.Cleanup();
}

// A manager going out of scope leaves its entities alone; only Cleanup deletes them. The first
// block needs no Init, as nothing is recycled there.
TYPED_TEST(EntityManagerTest, CleanupDestroysTheListedEntitiesAndDestructionNone)
{
    using Entity = typename TestFixture::Entity;
    Entity* kept = nullptr;
    {
        typename TypeParam::Manager dropped;
        kept = new Entity(9, &this->log);
        dropped.Add(kept);
    }
    EXPECT_EQ(Entity::destroyed, 0);
    delete kept;

    for (int id = 0; id < 3; ++id)
        this->Add(id);
    // Deleting kept has already raised the counter to 1.
    Entity::destroyed = 0;
    this->manager.Cleanup();
    EXPECT_EQ(Entity::destroyed, 3);
    EXPECT_EQ(this->manager.NumOfEntities(), 0);
}

TYPED_TEST(EntityManagerTest, CountingLeavesAWalkOfTheListAlone)
{
    for (int id = 0; id < 3; ++id)
        this->Add(id);
    auto& list = TypeParam::List(this->manager);
    // Parks the manager's own iterator on the second of three entities; counting with that member
    // would move it.
    this->manager.m_Itor = std::next(list.begin());
    EXPECT_EQ(this->manager.NumOfEntities(), 3);
    EXPECT_EQ(this->manager.m_Itor, std::next(list.begin()));
    this->manager.Cleanup();
}

// A manufacturer of bullets that counts what it makes and whether it was destroyed.
class CountingManufacturer : public CBulletManufacturer {
public:
    IEntity* Create() override
    {
        ++made;
        return CBulletManufacturer::Create();
    }
    ~CountingManufacturer() override { ++destroyed; }
    // Counted per object, to tell two manufacturers apart, while destroyed is shared by all of
    // them.
    int made = 0;
    static int destroyed;
};
int CountingManufacturer::destroyed = 0;

class CountingSprite : public CSprite {
public:
    using CSprite::CSprite;
    ~CountingSprite() override { ++destroyed; }
    static int destroyed;
};
int CountingSprite::destroyed = 0;

class FactoryTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so the failure has to
        // be asked for here.
        if (HasFatalFailure())
            return;
        WriteSolidBitmap("bullets.bmp", 4, 8, {255, 255, 0, 0});
        images.LoadImage("bullets.bmp");
        ASSERT_NE(images.GetImage("bullets.bmp"), nullptr);
        CountingSprite::destroyed = 0;
        CountingManufacturer::destroyed = 0;
    }
    void TearDown() override
    {
        // Undoes SetUp backwards: pooled entities first, then the images, then the screen.
        factory.Cleanup();
        images.Cleanup();
        ScreenTest::TearDown();
    }

    // The caller hands the sprite to an entity's Init, and that entity then owns it.
    CSprite* NewSprite() { return new CountingSprite(images.GetImage("bullets.bmp"), 0, 0, 0, 1); }
    // A bullet as it dies in play: with a sprite, flag down, somewhere in flight. A test frees
    // it as the game frees its entities, through what the factory hands back: deleted through
    // CBullet* where its size shows, GCC 16 warns of the bounds of a larger entity it guesses.
    CBullet* DeadBullet(float x, float y)
    {
        auto* bullet = new CBullet;
        // Init comes first because it resets position, speed and the flag, and would wipe out the
        // values set below.
        bullet->Init(NewSprite());
        bullet->m_X = x;
        bullet->m_Y = y;
        bullet->m_XVel = 3;
        bullet->m_Alive = false;
        return bullet;
    }

    // Constructed before SetUp writes the bitmap, and as the first member here destroyed after the
    // images and the factory.
    ScopedWorkDir dir;
    CImageManager images;
    CFactory factory;
};

// The ASSERT leaves only this helper; the calling test carries on after it.
void ExpectNewBullet(IEntity* entity)
{
    auto* bullet = dynamic_cast<CBullet*>(entity);
    ASSERT_NE(bullet, nullptr);
    EXPECT_FLOAT_EQ(bullet->m_X, 0);
    EXPECT_FLOAT_EQ(bullet->m_Y, 0);
    EXPECT_TRUE(bullet->m_Alive);
    EXPECT_EQ(bullet->m_Sprite, nullptr);
    EXPECT_FLOAT_EQ(bullet->m_XVel, 0);
    EXPECT_FLOAT_EQ(bullet->m_YVel, -400);
    EXPECT_TRUE(bullet->m_UID.empty());
}

// Two bullets pooled as a, b come back as a, b, and the third Create has to make one.
TEST_F(FactoryTest, ServesPooledBulletsOldestFirstThenNewOnes)
{
    factory.Register("Bullet", new CBulletManufacturer);
    IEntity* fresh = factory.Create("Bullet");
    ExpectNewBullet(fresh);
    delete fresh;

    CBullet* a = DeadBullet(1, 1);
    CBullet* b = DeadBullet(2, 2);
    factory.Recycle("Bullet", a);
    factory.Recycle("Bullet", b);
    IEntity* first = factory.Create("Bullet");
    IEntity* second = factory.Create("Bullet");
    EXPECT_EQ(first, a);
    EXPECT_EQ(second, b);
    IEntity* made = factory.Create("Bullet");
    // Both old bullets are still allocated here, so a new one cannot share their address; that is
    // why the deletes wait until the end.
    EXPECT_NE(made, a);
    EXPECT_NE(made, b);
    ExpectNewBullet(made);
    delete first;
    delete second;
    delete made;
}

// With a bullet in the pool, asking for the other kinds must still make new ones. Keys differing
// in case or by a trailing blank get nullptr and leave the pool's size at 1.
TEST_F(FactoryTest, EachKindHasItsOwnPoolUnderItsExactKey)
{
    factory.Register("Bullet", new CBulletManufacturer);
    factory.Register("Enemy", new CEnemyManufacturer);
    factory.Register("Explosion", new CExplosionManufacturer);
    CBullet* pooled = DeadBullet(5, 5);
    factory.Recycle("Bullet", pooled);

    IEntity* explosion = factory.Create("Explosion");
    EXPECT_NE(dynamic_cast<CExplosion*>(explosion), nullptr);
    IEntity* enemy = factory.Create("Enemy");
    EXPECT_NE(dynamic_cast<CEnemy*>(enemy), nullptr);
    for (const char* key : {"bullet", "BULLET", "Bullet ", ""})
        EXPECT_EQ(factory.Create(key), nullptr) << '"' << key << '"';
    EXPECT_EQ(factory.m_RecycledEntityDictionary.size(), 1u);

    IEntity* back = factory.Create("Bullet");
    EXPECT_EQ(back, pooled);
    delete explosion;
    delete enemy;
    delete back;
}

// The pool is tried first and does not check types: bullets stored under "Enemy" come back under
// "Enemy". Once it is empty and no manufacturer is registered, Create returns nullptr.
TEST_F(FactoryTest, PooledEntitiesAreServedWithoutAManufacturerUntilNoneIsLeft)
{
    CBullet* a = DeadBullet(1, 1);
    CBullet* b = DeadBullet(2, 2);
    factory.Recycle("Enemy", a);
    factory.Recycle("Enemy", b);
    IEntity* first = factory.Create("Enemy");
    IEntity* second = factory.Create("Enemy");
    EXPECT_EQ(first, a);
    EXPECT_EQ(second, b);
    EXPECT_EQ(factory.Create("Enemy"), nullptr);
    EXPECT_EQ(factory.Create("Nothing"), nullptr);
    delete first;
    delete second;
}

TEST_F(FactoryTest, NewEntitiesComeFromTheLastManufacturerRegistered)
{
    CountingManufacturer first, second;
    factory.Register("Bullet", &first);
    factory.Register("Bullet", &second);
    delete factory.Create("Bullet");
    EXPECT_EQ(first.made, 0);
    EXPECT_EQ(second.made, 1);
    EXPECT_EQ(factory.m_ManufacturerDictionary.size(), 1u);
    EXPECT_EQ(CountingManufacturer::destroyed, 0) << "the replaced one is its owner's";
    // Both manufacturers live on the stack, and the factory's Cleanup in TearDown deletes whatever
    // is still registered, so the entry must go first.
    factory.m_ManufacturerDictionary.clear();
}

// Recycle frees the sprite at once and resets nothing else, and Create hands the entity back as it
// is, still flagged dead. Whoever takes one must call Init before using it.
TEST_F(FactoryTest, PooledEntityKeepsItsLastLifeButNoSprite)
{
    CBullet* bullet = DeadBullet(12.5f, -30);
    factory.Recycle("Bullet", bullet);
    EXPECT_EQ(CountingSprite::destroyed, 1);
    EXPECT_EQ(bullet->m_Sprite, nullptr);

    IEntity* back = factory.Create("Bullet");
    ASSERT_EQ(back, bullet);
    EXPECT_FALSE(bullet->m_Alive);
    EXPECT_FLOAT_EQ(bullet->m_X, 12.5f);
    EXPECT_FLOAT_EQ(bullet->m_Y, -30);
    EXPECT_FLOAT_EQ(bullet->m_XVel, 3);
    EXPECT_FLOAT_EQ(bullet->m_YVel, -400);
    EXPECT_EQ(bullet->m_Sprite, nullptr);

    delete back;
    EXPECT_EQ(CountingSprite::destroyed, 1) << "the pooled sprite must not be freed twice";
}

TEST_F(FactoryTest, ReusedBulletCarriesNothingOverAfterInit)
{
    CBullet* bullet = DeadBullet(12.5f, -30);
    // Moves the speed off its starting value of -400, so that only a real reset by Init can bring
    // it back.
    bullet->m_YVel = 77;
    factory.Recycle("Bullet", bullet);

    auto* reused = static_cast<CBullet*>(factory.Create("Bullet"));
    CSprite* sprite = NewSprite();
    reused->Init(sprite);
    EXPECT_TRUE(reused->m_Alive);
    EXPECT_FLOAT_EQ(reused->m_X, 0);
    EXPECT_FLOAT_EQ(reused->m_Y, 0);
    EXPECT_FLOAT_EQ(reused->m_XVel, 0);
    EXPECT_FLOAT_EQ(reused->m_YVel, -400);
    EXPECT_EQ(reused->m_Sprite, sprite);
    delete reused;
    // One sprite went at Recycle, the other with the bullet.
    EXPECT_EQ(CountingSprite::destroyed, 2);
}

TEST_F(FactoryTest, CleanupDestroysThePoolAndTheManufacturersAndDestructionNeither)
{
    using Entity = Probe<CBullet>;
    std::vector<int> log;
    auto* manufacturer = new CountingManufacturer;
    auto* pooled = new Entity(1, &log);
    // This is the same counter the bullet runs of EntityManagerTest use, so it may not be zero.
    Entity::destroyed = 0;
    {
        // Going out of scope without Cleanup destroys nothing, so the same two objects can be
        // given to the fixture's factory below.
        CFactory dropped;
        dropped.Register("Bullet", manufacturer);
        dropped.Recycle("Bullet", pooled);
    }
    EXPECT_EQ(Entity::destroyed, 0);
    EXPECT_EQ(CountingManufacturer::destroyed, 0);

    factory.Register("Bullet", manufacturer);
    factory.Register("Enemy", new CountingManufacturer);
    factory.Recycle("Bullet", pooled);
    factory.Recycle("Explosion", new Entity(2, &log));
    factory.Recycle("Explosion", new Entity(3, &log));
    factory.Cleanup();
    // The bullet carried over plus the two under "Explosion", a key with no manufacturer; likewise
    // the two manufacturers below.
    EXPECT_EQ(Entity::destroyed, 3);
    EXPECT_EQ(CountingManufacturer::destroyed, 2);
    EXPECT_TRUE(factory.m_RecycledEntityDictionary.empty());
    EXPECT_TRUE(factory.m_ManufacturerDictionary.empty());
    EXPECT_EQ(factory.Create("Bullet"), nullptr);
}

// An entity owns its sprite; the factory's pool relies on it being freed once only.
using SpriteOwnershipTest = FactoryTest;

// The destructor frees the sprite, raising the count to 1. DropSprite frees it early and clears
// the pointer, raising it to 2, and the destructor that follows then finds nothing left to free.
TEST_F(SpriteOwnershipTest, AnEntityFreesItsSpriteExactlyOnce)
{
    {
        CBullet bullet;
        bullet.Init(NewSprite());
    }
    EXPECT_EQ(CountingSprite::destroyed, 1);
    {
        CBullet bullet;
        bullet.Init(NewSprite());
        bullet.DropSprite();
        EXPECT_EQ(bullet.m_Sprite, nullptr);
        EXPECT_EQ(CountingSprite::destroyed, 2);
    }
    EXPECT_EQ(CountingSprite::destroyed, 2);
}

}  // namespace
