#ifndef SKIRMORA_FACTORY_H
#define SKIRMORA_FACTORY_H

#include <map>
#include <string>

class IEntity;
class IManufacturer;

// Makes entities by kind key and keeps the dead ones for reuse: a pooled entity of the
// kind, oldest first, is handed out before a manufacturer is asked for a new one.
class CFactory {
public:
    CFactory() = default;
    virtual ~CFactory() = default;
    CFactory(const CFactory&) = delete;
    CFactory& operator=(const CFactory&) = delete;

    void Init() {}
    void Register(std::string name, IManufacturer* manufacturer);
    IEntity* Create(std::string name);
    void Recycle(std::string name, IEntity* entity);
    // Destroys the pooled entities and the manufacturers at the end of play.
    void Cleanup();

    std::map<std::string, IManufacturer*> m_ManufacturerDictionary;
    std::multimap<std::string, IEntity*> m_RecycledEntityDictionary;
    std::map<std::string, IManufacturer*>::iterator m_ManuItor;
    std::multimap<std::string, IEntity*>::iterator m_RecycleItor;
};

#endif
