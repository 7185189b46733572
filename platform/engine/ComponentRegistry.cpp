#include "platform/engine/ComponentRegistry.h"

#include <algorithm>

namespace engine {

std::vector<ComponentRegistry::Entry>& ComponentRegistry::Entries() {
    static std::vector<Entry> entries;
    return entries;
}

void ComponentRegistry::Add(std::string name, std::type_index type, Factory factory,
                            Matcher matcher) {
    auto& entries = Entries();
    std::erase_if(entries, [&](const Entry& e) { return e.name == name; });
    entries.push_back({std::move(name), type, std::move(factory), matcher});
}

std::vector<std::string> ComponentRegistry::Names() {
    std::vector<std::string> names;
    for (const Entry& entry : Entries())
        names.push_back(entry.name);
    return names;
}

const ComponentRegistry::Entry* ComponentRegistry::FindByName(std::string_view name) {
    for (const Entry& entry : Entries())
        if (entry.name == name)
            return &entry;
    return nullptr;
}

std::unique_ptr<Component> ComponentRegistry::Create(std::string_view name) {
    const Entry* entry = FindByName(name);
    if (!entry || !entry->factory)
        return nullptr;
    return entry->factory();
}

bool ComponentRegistry::Contains(std::string_view name) {
    return FindByName(name) != nullptr;
}

bool ComponentRegistry::IsA(const Component& component, std::string_view name) {
    const Entry* entry = FindByName(name);
    return entry && entry->matcher(component);
}

std::string_view ComponentRegistry::NameOf(const Component& component) {
    std::type_index type(typeid(component));
    for (const Entry& entry : Entries())
        if (entry.type == type)
            return entry.name;
    return {};
}

}  // namespace engine
