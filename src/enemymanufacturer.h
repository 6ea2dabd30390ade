/*
 * Makes a new enemy when the factory's pool has none.
 */
#ifndef SKIRMORA_ENEMYMANUFACTURER_H
#define SKIRMORA_ENEMYMANUFACTURER_H

#include "enemy.h"
#include "manufacturer.h"

class CEnemyManufacturer : public CManufacturerOf<CEnemy> {
};

#endif
