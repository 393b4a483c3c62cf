/*
 * Brings a VST3 module into the process and gives the plug-in the host-side objects it talks to. A
 * caller opens the module, creates the plug-in through its factory, and must release all that came
 * from the factory before the module closes, since closing unloads the code behind it. Data moves
 * through the stream and parameter objects in plain public members: the caller fills or reads them
 * directly, while the plug-in goes through the interface methods. Each object hands itself out
 * through queryInterface and adds a reference for it, but the count only balances the books and
 * never frees anything.
 */
#include "render/VstHost.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstchannelcontextinfo.h"

#include <algorithm>

#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>

namespace vsthost {

using namespace Steinberg;

// Turns "/x/Foo.vst3/" into "/x/Foo.vst3/Contents/x86_64-linux/Foo.so". The work is on the text
// alone; whether the file exists shows when it is loaded.
std::string bundleModulePath(const std::string& bundle)
{
    std::string path = bundle;
    // A trailing slash would leave an empty leaf name. The size test keeps a lone "/" from
    // becoming an empty path.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    if (leaf.size() > 5 && leaf.compare(leaf.size() - 5, 5, ".vst3") == 0)
        leaf.resize(leaf.size() - 5);
    return path + "/Contents/x86_64-linux/" + leaf + ".so";
}

bool PluginModule::open(const std::string& path)
{
    // Lets one object be opened again. The error text is not cleared, so it means something only
    // after a false return.
    close();
    struct stat st { };
    if (stat(path.c_str(), &st) != 0) {
        error = "no plug-in bundle at " + path;
        return false;
    }
    const std::string file = S_ISDIR(st.st_mode) ? bundleModulePath(path) : path;
    // RTLD_NOW resolves functions at load time, so a missing one fails here instead of at its
    // first call. RTLD_LOCAL keeps the module's symbols away from libraries loaded later.
    m_handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* why = dlerror();
        error = "cannot load " + file + ": " + (why ? why : "unknown error");
        return false;
    }
    auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(m_handle, "ModuleEntry"));
    m_exit = reinterpret_cast<bool (*)()>(dlsym(m_handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(m_handle, "GetPluginFactory"));
    // ModuleExit must not run when ModuleEntry has not succeeded, so this branch and the next
    // unload by hand instead of going through close().
    if (!entry || !m_exit || !getFactory) {
        error = file + " is not a VST3 module (entry points missing)";
        dlclose(m_handle);
        m_handle = nullptr;
        m_exit = nullptr;
        return false;
    }
    if (!entry(m_handle)) {
        error = file + ": ModuleEntry failed";
        dlclose(m_handle);
        m_handle = nullptr;
        m_exit = nullptr;
        return false;
    }
    m_factory = getFactory();
    // ModuleEntry has succeeded by now, so close() is right here: it pairs it with ModuleExit.
    if (!m_factory) {
        error = file + ": GetPluginFactory gave no factory";
        close();
        return false;
    }
    return true;
}

void PluginModule::close()
{
    // The order matters: the factory's release and ModuleExit are code inside the module, so both
    // must run before dlclose. The cleared pointers make a second close() do nothing.
    if (m_factory) {
        m_factory->release();
        m_factory = nullptr;
    }
    if (m_handle) {
        if (m_exit)
            m_exit();
        dlclose(m_handle);
        m_handle = nullptr;
    }
    m_exit = nullptr;
}

// ---------------------------------------------------------------------------

tresult PLUGIN_API HostStream::queryInterface(const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual(iid, IBStream::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        addRef();
        *obj = this;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

// Copies what is left from the position on and reports kResultOk even for a short or empty read,
// so the reader must look at numBytesRead. With 10 bytes, position 8 and a request for 4, it
// delivers 2.
tresult PLUGIN_API HostStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    int64_t n = numBytes < 0 ? 0 : numBytes;
    const int64_t left = int64_t(bytes.size()) - position;
    // A seek may have put the position past the end; left is then negative and the read yields
    // nothing.
    if (n > left)
        n = left < 0 ? 0 : left;
    if (readLimit >= 0 && n > readLimit)
        n = readLimit;
    if (n > 0)
        std::memcpy(buffer, bytes.data() + position, size_t(n));
    position += n;
    if (numBytesRead)
        *numBytesRead = int32(n);
    return kResultOk;
}

tresult PLUGIN_API HostStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    int64_t n = numBytes < 0 ? 0 : numBytes;
    // The capacity limits the end offset, not the sum of the bytes written. With capacity 10 and
    // position 8, a write of 4 takes 2, and from position 12 it takes none.
    if (writeCapacity >= 0 && position + n > writeCapacity)
        n = writeCapacity > position ? writeCapacity - position : 0;
    // Grows only when the write reaches past the end; resize fills a gap left by a seek with
    // zeros. Writes inside the existing bytes overwrite them.
    if (position + n > int64_t(bytes.size()))
        bytes.resize(size_t(position + n));
    if (n > 0)
        std::memcpy(bytes.data() + position, buffer, size_t(n));
    position += n;
    if (numBytesWritten)
        *numBytesWritten = int32(n);
    return kResultOk;
}

tresult PLUGIN_API HostStream::seek(int64 pos, int32 mode, int64* result)
{
    // A mode other than set or current counts from the end. Targets past the end are allowed, and
    // a negative one leaves the position and result untouched.
    int64_t base = mode == kIBSeekSet ? 0 : (mode == kIBSeekCur ? position : int64_t(bytes.size()));
    const int64_t target = base + pos;
    if (target < 0)
        return kResultFalse;
    position = target;
    if (result)
        *result = position;
    return kResultOk;
}

tresult PLUGIN_API HostStream::tell(int64* pos)
{
    if (pos)
        *pos = position;
    return kResultOk;
}

// ---------------------------------------------------------------------------

tresult PLUGIN_API HostParamValueQueue::queryInterface(const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual(iid, Vst::IParamValueQueue::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        addRef();
        *obj = this;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API HostParamValueQueue::getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    if (index < 0 || index >= count)
        return kResultFalse;
    sampleOffset = offsets[index];
    value = values[index];
    return kResultOk;
}

tresult PLUGIN_API HostParamValueQueue::addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    // Points are kept in the order they arrive, without sorting by offset. A full queue refuses
    // the point and leaves index alone.
    if (count >= kMaxPoints)
        return kResultFalse;
    offsets[count] = sampleOffset;
    values[count] = value;
    index = count++;
    return kResultOk;
}

tresult PLUGIN_API HostParameterChanges::queryInterface(const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual(iid, Vst::IParameterChanges::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        addRef();
        *obj = this;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

Vst::IParamValueQueue* PLUGIN_API HostParameterChanges::getParameterData(int32 index)
{
    return index >= 0 && index < count ? &queues[index] : nullptr;
}

Vst::IParamValueQueue* PLUGIN_API HostParameterChanges::addParameterData(const Vst::ParamID& id, int32& index)
{
    // One parameter has one queue per block, so a known id gets its existing queue back.
    for (int32_t i = 0; i < count; ++i) {
        if (queues[i].id == id) {
            index = i;
            return &queues[i];
        }
    }
    if (count >= kMaxQueues)
        return nullptr;
    // clear() resets only the number of queues, so a reused queue still holds its old points until
    // its count is zeroed here.
    queues[count].id = id;
    queues[count].count = 0;
    index = count++;
    return &queues[index];
}

// The index first receives the queue's place and then the point's; neither is needed here. A point
// that finds no room is dropped.
void HostParameterChanges::add(Vst::ParamID id, int32_t offset, double value)
{
    int32 index = 0;
    if (Vst::IParamValueQueue* q = addParameterData(id, index))
        q->addPoint(offset, value, index);
}

// ---------------------------------------------------------------------------

tresult PLUGIN_API HostApplication::queryInterface(const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual(iid, Vst::IHostApplication::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        addRef();
        *obj = this;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API HostApplication::getName(Vst::String128 name)
{
    UString(name, 128).fromAscii("varnelle-render");
    return kResultOk;
}

tresult PLUGIN_API HostComponentHandler::queryInterface(const TUID iid, void** obj)
{
    // The three bases sit at different addresses inside the object, so each interface needs its
    // own cast. FUnknown is answered through IComponentHandler, which gives one stable identity.
    if (FUnknownPrivate::iidEqual(iid, Vst::IComponentHandler::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        addRef();
        *obj = static_cast<Vst::IComponentHandler*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, Vst::IUnitHandler::iid)) {
        addRef();
        *obj = static_cast<Vst::IUnitHandler*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, Vst::IComponentHandler2::iid)) {
        addRef();
        *obj = static_cast<Vst::IComponentHandler2*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

void HostComponentHandler::noteThread()
{
    std::lock_guard<std::mutex> guard(threadsLock);
    threads.push_back(std::this_thread::get_id());
}

// Returns a copy, so the caller can walk the list without holding the lock.
std::vector<std::thread::id> HostComponentHandler::callThreads() const
{
    std::lock_guard<std::mutex> guard(threadsLock);
    return threads;
}

tresult PLUGIN_API HostComponentHandler::beginEdit(Vst::ParamID id)
{
    noteThread();
    edits.push_back({'b', id, 0.0});
    return kResultOk;
}

tresult PLUGIN_API HostComponentHandler::performEdit(Vst::ParamID id, Vst::ParamValue value)
{
    noteThread();
    edits.push_back({'p', id, value});
    return kResultOk;
}

tresult PLUGIN_API HostComponentHandler::endEdit(Vst::ParamID id)
{
    noteThread();
    edits.push_back({'e', id, 0.0});
    return kResultOk;
}

tresult PLUGIN_API HostComponentHandler::restartComponent(int32 flags)
{
    noteThread();
    restarts.push_back(flags);
    return kResultOk;
}

tresult PLUGIN_API HostComponentHandler::setDirty(TBool state)
{
    noteThread();
    dirtyMarks.push_back(state != 0);
    return kResultOk;
}

tresult PLUGIN_API HostComponentHandler::notifyProgramListChange(Vst::ProgramListID listId, int32 programIndex)
{
    noteThread();
    programListChanges.emplace_back(listId, programIndex);
    return kResultOk;
}

tresult PLUGIN_API HostChannelContext::queryInterface(const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual(iid, Vst::IAttributeList::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        addRef();
        *obj = this;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API HostChannelContext::getString(AttrID id, Vst::TChar* string, uint32 sizeInBytes)
{
    // The size comes in bytes and the name is counted in 16-bit units: 256 bytes are room for 128.
    const size_t room = sizeInBytes / sizeof(Vst::TChar);
    if (!id || std::strcmp(id, Vst::ChannelContext::kChannelNameKey) != 0 || !string || room == 0)
        return kResultFalse;
    // With room for 4 and a name of 6 units, the terminated form copies 3 and a zero; the other
    // copies 4 and no zero. A name of 2 gets its terminator either way.
    const size_t n = std::min(name.size(), terminated ? room - 1 : room);
    std::copy(name.begin(), name.begin() + std::ptrdiff_t(n), string);
    if (n < room)
        string[n] = 0;
    return kResultOk;
}

} // namespace vsthost
