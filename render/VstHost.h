#pragma once
// A small VST3 host: what varnelle-render and the bundle tests use to load
// the plug-in as a digital audio workstation does, through the module's
// exported functions and the VST3 interfaces only (nothing of the plug-in's
// own code is linked in).
//
// PluginModule: dlopen of a bundle's module, its entry and exit functions
// and its factory. HostStream: an IBStream over memory that can be told to
// deliver short reads or refuse writes. HostParameterChanges: the parameter
// queues of one block, with fixed room (nothing is allocated while audio
// runs). HostApplication: the host context handed to initialize.
// HostComponentHandler: the controller's component handler, which records
// the edits, restarts, dirty marks and program-list changes the plug-in
// reports, and the thread of every call. HostChannelContext:
// the attribute list of a track's channel context, holding its name.
//
// Threads: one thread at a time per object.
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vsthost {

// The module file inside a bundle folder (Name.vst3/Contents/x86_64-linux/Name.so).
std::string bundleModulePath(const std::string& bundle);

class PluginModule {
public:
    PluginModule() = default;
    ~PluginModule() { close(); }
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // path: a bundle folder or the module file itself. False with error set
    // when the module cannot be loaded or lacks its entry points.
    bool open(const std::string& path);
    // Releases the factory, calls ModuleExit and unloads.
    void close();

    Steinberg::IPluginFactory* factory() const { return m_factory; }
    void* handle() const { return m_handle; }
    std::string error;

private:
    void* m_handle = nullptr;
    Steinberg::IPluginFactory* m_factory = nullptr;
    bool (*m_exit)() = nullptr;
};

// Reference counting for the host's own objects, which live on the stack or
// in their owner and are never deleted through release.
#define VSTHOST_REFCOUNT                                                                                               \
    Steinberg::uint32 PLUGIN_API addRef() override                                                                     \
    {                                                                                                                  \
        return ++m_refs;                                                                                               \
    }                                                                                                                  \
    Steinberg::uint32 PLUGIN_API release() override                                                                    \
    {                                                                                                                  \
        return --m_refs;                                                                                               \
    }                                                                                                                  \
    std::atomic<Steinberg::uint32> m_refs {1};

class HostStream : public Steinberg::IBStream {
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    VSTHOST_REFCOUNT
    Steinberg::tresult PLUGIN_API read(
        void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write(
        void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override;

    std::vector<uint8_t> bytes;
    int64_t position = 0;
    // Reads deliver at most this many bytes per call (-1: no limit).
    int32_t readLimit = -1;
    // Writes take at most this many bytes in all (-1: no limit).
    int64_t writeCapacity = -1;
};

class HostParamValueQueue : public Steinberg::Vst::IParamValueQueue {
public:
    static constexpr int32_t kMaxPoints = 1024;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    VSTHOST_REFCOUNT
    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return count; }
    Steinberg::tresult PLUGIN_API getPoint(
        Steinberg::int32 index, Steinberg::int32& sampleOffset, Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint(
        Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value, Steinberg::int32& index) override;

    Steinberg::Vst::ParamID id = 0;
    int32_t count = 0;
    int32_t offsets[kMaxPoints] = {};
    double values[kMaxPoints] = {};
};

class HostParameterChanges : public Steinberg::Vst::IParameterChanges {
public:
    static constexpr int32_t kMaxQueues = 64;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    VSTHOST_REFCOUNT
    Steinberg::int32 PLUGIN_API getParameterCount() override { return count; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(
        const Steinberg::Vst::ParamID& id, Steinberg::int32& index) override;
    void clear() { count = 0; }
    // Adds a point to the parameter's queue (made when missing).
    void add(Steinberg::Vst::ParamID id, int32_t offset, double value);

    int32_t count = 0;
    HostParamValueQueue queues[kMaxQueues];
};

class HostApplication : public Steinberg::Vst::IHostApplication {
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    VSTHOST_REFCOUNT
    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID, Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kResultFalse;
    }
};

class HostComponentHandler : public Steinberg::Vst::IComponentHandler,
                             public Steinberg::Vst::IComponentHandler2,
                             public Steinberg::Vst::IUnitHandler {
public:
    struct Edit {
        char kind; // 'b' begin, 'p' perform, 'e' end
        Steinberg::Vst::ParamID id;
        double value;
    };
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    VSTHOST_REFCOUNT
    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;
    Steinberg::tresult PLUGIN_API notifyUnitSelection(Steinberg::Vst::UnitID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API notifyProgramListChange(
        Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex) override;
    Steinberg::tresult PLUGIN_API setDirty(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API requestOpenEditor(Steinberg::FIDString) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API startGroupEdit() override { return Steinberg::kNotImplemented; }
    Steinberg::tresult PLUGIN_API finishGroupEdit() override { return Steinberg::kNotImplemented; }

    // The threads the calls came on, in order (guarded by threadsLock: the
    // plug-in may call from any thread).
    std::vector<std::thread::id> callThreads() const;

    std::vector<Edit> edits;
    std::vector<bool> dirtyMarks;
    std::vector<std::pair<Steinberg::int32, Steinberg::int32>> programListChanges;
    std::vector<Steinberg::int32> restarts;

private:
    void noteThread();
    mutable std::mutex threadsLock;
    std::vector<std::thread::id> threads;
};

// The channel context a host hands to setChannelContextInfos: the track's
// name as UTF-16 units, any units at all. getString copies them as hosts do:
// cut to the reader's buffer and terminated when there is room, or, when
// told to, without a terminator when the name fills the buffer.
class HostChannelContext : public Steinberg::Vst::IAttributeList {
public:
    explicit HostChannelContext(std::u16string name, bool terminated = true)
        : name(std::move(name)), terminated(terminated)
    {
    }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    VSTHOST_REFCOUNT
    Steinberg::tresult PLUGIN_API setInt(AttrID, Steinberg::int64) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API getInt(AttrID, Steinberg::int64&) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API setFloat(AttrID, double) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API getFloat(AttrID, double&) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API setString(AttrID, const Steinberg::Vst::TChar*) override
    {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API getString(AttrID id, Steinberg::Vst::TChar* string, Steinberg::uint32 sizeInBytes) override;
    Steinberg::tresult PLUGIN_API setBinary(AttrID, const void*, Steinberg::uint32) override
    {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API getBinary(AttrID, const void*&, Steinberg::uint32&) override
    {
        return Steinberg::kResultFalse;
    }

    std::u16string name;
    bool terminated;
};

} // namespace vsthost
