/*
 * Makes a new bullet when the factory's pool has none.
 */
#ifndef SKIRMORA_BULLETMANUFACTURER_H
#define SKIRMORA_BULLETMANUFACTURER_H

#include "bullet.h"
#include "manufacturer.h"

class CBulletManufacturer : public CManufacturerOf<CBullet> {
};

#endif
