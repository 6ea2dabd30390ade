/*
 * Makes a new explosion when the factory's pool has none.
 */
#ifndef SKIRMORA_EXPLOSIONMANUFACTURER_H
#define SKIRMORA_EXPLOSIONMANUFACTURER_H

#include "explosion.h"
#include "manufacturer.h"

class CExplosionManufacturer : public CManufacturerOf<CExplosion> {
};

#endif
