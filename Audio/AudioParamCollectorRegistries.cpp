// The collector's side of the parameter registries: the order in which a
// new parameter is offered to them and their post-bind step.
#include "Audio/AudioParamCollector.h"

#include "Audio/AudioParamRegistry.h"

namespace dax {

int32_t CAudioParamCollector::registryPrefixLength(CAudioParamRegistry* registry)
{
    return registry->hierarchyPrefix.length();
}

void CAudioParamCollector::offerToRegistries(CAudioParam* param)
{
    // An enumerated registry that claims a parameter keeps it alone; the
    // others all claim what lies under their prefix.
    for (int32_t i = 0; i < registryList.count; ++i) {
        CAudioParamRegistry* r = registryList[i];
        if (r->isEnumerated && r->claimParam(param->name(), param))
            return;
    }
    for (int32_t i = 0; i < registryList.count; ++i) {
        CAudioParamRegistry* r = registryList[i];
        if (!r->isEnumerated)
            r->claimParam(param->name(), param);
    }
}

CAudioParamRegistry* CAudioParamCollector::findRegistry(const CString& name)
{
    std::lock_guard<std::recursive_mutex> guard(directoryMutex);
    for (int32_t i = 0; i < registryList.count; ++i)
        if (strCompare(registryList[i]->getFullName(), name) == 0)
            return registryList[i];
    return nullptr;
}

void CAudioParamCollector::bindParamDefs()
{
    // The post-bind steps take registry and parameter locks, which come
    // before the directory mutex: they run on a copy of the list, outside it.
    RegistryArray registries;
    {
        std::lock_guard<std::recursive_mutex> guard(directoryMutex);
        if (defsBound)
            return;
        defsBound = true;
        for (Directory::Node* n = directory.first(); n; n = Directory::next(n))
            offerToRegistries(&n->value);
        for (int32_t i = 0; i < registryList.count; ++i)
            registries.append(registryList[i]);
    }
    for (int32_t i = 0; i < registries.count; ++i)
        registries[i]->bindPresetParams();
}

void CAudioParamCollector::addRegistry(CAudioParamRegistry* registry)
{
    std::lock_guard<std::recursive_mutex> guard(directoryMutex);
    registryGroups.findOrInsert(registryPrefixLength(registry))->value.append(registry);
    rebuildRegistryList();
}

void CAudioParamCollector::removeRegistry(CAudioParamRegistry* registry)
{
    std::lock_guard<std::recursive_mutex> guard(directoryMutex);
    RegistryGroups::Node* group = registryGroups.find(registryPrefixLength(registry));
    if (!group)
        return;
    RegistryArray& a = group->value;
    for (int32_t i = 0; i < a.count; ++i) {
        if (a[i] != registry)
            continue;
        for (int32_t k = i + 1; k < a.count; ++k)
            a[k - 1] = a[k];
        --a.count;
        break;
    }
    rebuildRegistryList();
}

void CAudioParamCollector::rebuildRegistryList()
{
    // Longer prefixes first: the more specific registry is asked first.
    registryList.count = 0;
    RegistryGroups::Node* n = registryGroups.first();
    CInlineArray<RegistryGroups::Node*> groups;
    for (; n; n = RegistryGroups::next(n))
        groups.append(n);
    for (int32_t g = groups.count - 1; g >= 0; --g) {
        RegistryArray& a = groups[g]->value;
        for (int32_t i = 0; i < a.count; ++i)
            registryList.append(a[i]);
    }
}

} // namespace dax
