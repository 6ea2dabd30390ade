#include "factory.h"

#include "entity.h"
#include "manufacturer.h"

// A replaced manufacturer stays with whoever registered it.
void CFactory::Register(std::string name, IManufacturer* manufacturer)
{
    m_ManufacturerDictionary[name] = manufacturer;
}

// A pooled entity comes back exactly as it died, without a sprite; the caller prepares it.
IEntity* CFactory::Create(std::string name)
{
    // Equal keys keep their insertion order, so the first of the range died earliest.
    m_RecycleItor = m_RecycledEntityDictionary.lower_bound(name);
    if (m_RecycleItor != m_RecycledEntityDictionary.end() && m_RecycleItor->first == name) {
        IEntity* entity = m_RecycleItor->second;
        m_RecycledEntityDictionary.erase(m_RecycleItor);
        return entity;
    }

    m_ManuItor = m_ManufacturerDictionary.find(name);
    if (m_ManuItor == m_ManufacturerDictionary.end())
        return nullptr;
    return m_ManuItor->second->Create();
}

// Sprites are never reused: a pooled entity gets a fresh one when it is handed out.
void CFactory::Recycle(std::string name, IEntity* entity)
{
    entity->DropSprite();
    m_RecycledEntityDictionary.insert(m_RecycledEntityDictionary.upper_bound(name), {name, entity});
}

void CFactory::Cleanup()
{
    for (auto& pooled : m_RecycledEntityDictionary)
        delete pooled.second;
    m_RecycledEntityDictionary.clear();
    for (auto& manufacturer : m_ManufacturerDictionary)
        delete manufacturer.second;
    m_ManufacturerDictionary.clear();
}
