#ifndef SKIRMORA_MANUFACTURER_H
#define SKIRMORA_MANUFACTURER_H

class IEntity;

// Makes new entities of one kind for the factory.
class IManufacturer {
public:
    virtual IEntity* Create() = 0;
    // The factory releases its manufacturers through this interface at the end of play.
    virtual ~IManufacturer() = default;
};

// The manufacturer of one entity class; the concrete manufacturers only name the class.
template <class TEntity>
class CManufacturerOf : public IManufacturer {
public:
    IEntity* Create() override { return new TEntity; }
};

#endif
