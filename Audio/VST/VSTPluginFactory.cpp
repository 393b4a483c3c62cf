/*
 * Describes one plug-in class to the host and creates its instances. The first getPluginFactory
 * call reads the shared "project" object, fills the factory and class records from its attributes
 * and keeps them in a CPluginFactory; later calls return that same object with one more reference.
 * The instances come from CAudioWrapperVST3 and are handed out under the interface the host asks
 * for. When the last reference goes, the destructor clears the global pointer, and the next call
 * reads the project again.
 */
#include "Audio/VST/VSTPluginFactory.h"

#include "Audio/VST/AudioWrapperVST3.h"
#include "Core/Objects/Object.h"
#include "Core/App/Startup.h"
#include "Core/Text/String.h"
#include "Core/Text/TextUtils.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace dax {

using namespace Steinberg;

namespace {

// Copies text cut to size - 1 bytes and terminated.
void copyCut(char8* dest, size_t size, const CString& text)
{
    const CString narrow = strConstructNarrowed(text);
    // The text goes through "%s" so that a percent sign in it is not read as a format. With a size
    // of 8, "Synthesizer" becomes "Synthes" and the terminator.
    std::snprintf(dest, size, "%s", narrow.c_str());
}

class CPluginFactory : public IPluginFactory2 {
public:
    CPluginFactory(const PFactoryInfo& factoryInfo, const PClassInfo2& classInfo)
        : m_factoryInfo(factoryInfo), m_classInfo(classInfo)
    {
    }
    // Defined after gFactory, which it has to compare and clear.
    virtual ~CPluginFactory();

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid) ||
            FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
            addRef();
            *obj = static_cast<IPluginFactory2*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++m_refs; }
    uint32 PLUGIN_API release() override
    {
        // The count is kept in a local because m_refs is gone once the object is deleted.
        const uint32 left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override
    {
        if (!info)
            return kInvalidArgument;
        *info = m_factoryInfo;
        return kResultOk;
    }
    int32 PLUGIN_API countClasses() override { return 1; }
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override
    {
        if (index != 0 || !info)
            return kInvalidArgument;
        // PClassInfo is the shorter record, so its fields are copied one by one; the subcategories
        // and versions reach the host through getClassInfo2.
        std::memcpy(info->cid, m_classInfo.cid, sizeof(TUID));
        info->cardinality = m_classInfo.cardinality;
        std::memcpy(info->category, m_classInfo.category, sizeof info->category);
        std::memcpy(info->name, m_classInfo.name, sizeof info->name);
        return kResultOk;
    }
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override
    {
        if (index != 0 || !info)
            return kInvalidArgument;
        *info = m_classInfo;
        return kResultOk;
    }
    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override
    {
        if (!obj)
            return kInvalidArgument;
        *obj = nullptr;
        // The class identifier is sizeof(TUID) raw bytes, not text: it may hold zero bytes, so a
        // string comparison could stop too early.
        if (!cid || !iid || std::memcmp(cid, m_classInfo.cid, sizeof(TUID)) != 0)
            return kNoInterface;
        FUnknown* instance = CAudioWrapperVST3::createInstance(nullptr);
        if (!instance)
            return kOutOfMemory;
        // On success the query takes a reference for the caller. The release then gives back the
        // one held here, so a refused interface leaves no instance behind.
        const tresult result = instance->queryInterface(iid, obj);
        instance->release();
        if (result != kResultOk)
            *obj = nullptr;
        return result;
    }

private:
    // The first reference belongs to the caller whose getPluginFactory call made the factory.
    std::atomic<uint32> m_refs {1};
    PFactoryInfo m_factoryInfo;
    PClassInfo2 m_classInfo;
};

std::mutex gFactoryMutex;
// Not a counted reference: it does not keep the factory alive.
CPluginFactory* gFactory = nullptr;

CPluginFactory::~CPluginFactory()
{
    std::lock_guard<std::mutex> guard(gFactoryMutex);
    if (gFactory == this)
        gFactory = nullptr;
}

} // namespace

IPluginFactory* getPluginFactory()
{
    std::lock_guard<std::mutex> guard(gFactoryMutex);
    if (gFactory) {
        gFactory->addRef();
        return gFactory;
    }
    CObject* shared = sharedTreeRoot();
    CObject* project = shared ? shared->findObject("project") : nullptr;
    if (!project)
        return nullptr;
    uint8_t uuid[16];
    // A missing project or a bad identifier returns with gFactory still null, so a later call
    // tries again.
    if (!strParseUUID(project->getAttrString("plugin-uuid"), uuid))
        return nullptr;

    PFactoryInfo factoryInfo("", "", "", 0);
    copyCut(factoryInfo.vendor, sizeof factoryInfo.vendor, project->getAttrString("app-vendor"));
    copyCut(factoryInfo.url, sizeof factoryInfo.url, project->getAttrString("app-vendor-url"));
    copyCut(factoryInfo.email, sizeof factoryInfo.email, project->getAttrString("app-vendor-email"));
    factoryInfo.flags = PFactoryInfo::kUnicode;

    TUID cid;
    // The bytes keep the order strParseUUID gives them. Another order would be another class to
    // the host, and saved projects would no longer find the plug-in.
    std::memcpy(cid, uuid, sizeof(TUID));
    PClassInfo2 classInfo(cid, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
    classInfo.cardinality = PClassInfo::kManyInstances;
    // VST 3 hosts recognise an audio processor class by this exact category string.
    std::snprintf(classInfo.category, sizeof classInfo.category, "%s", "Audio Module Class");
    copyCut(classInfo.name, sizeof classInfo.name, project->getAttrString("app-name"));
    classInfo.classFlags = 0;
    copyCut(classInfo.subCategories, sizeof classInfo.subCategories, project->getAttrString("plugin-category-vst3"));
    copyCut(classInfo.version, sizeof classInfo.version, project->getAttrString("app-version"));
    std::snprintf(classInfo.sdkVersion, sizeof classInfo.sdkVersion, "%s", "VST 3.6.5");

    gFactory = new CPluginFactory(factoryInfo, classInfo);
    return gFactory;
}

} // namespace dax
