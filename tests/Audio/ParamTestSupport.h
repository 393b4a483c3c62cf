/*
 * Builds the object tree that parameter tests run against, along with small makers and readers of
 * test data. makeObject is the common step: it creates a child, sets its attributes and
 * initialises it, and turns an error into text. converterFolder uses it to fill the shared tree on
 * its first call. converter, TestInfo and defineParam reach that tree through converterFolder, so
 * a test may call them in any order. The tree is shared by all tests of the process, and what
 * defineParam adds is not removed here.
 */
#pragma once
// Shared set-up of the parameter tests: the product's converters under
// shared::audio.paramcvt (plus a few of the tests' own), definitions made
// from attribute lists, and small readers of stored bytes.
#include "Audio/AudioParamConverter.h"
#include "Audio/AudioParamDef.h"
#include "Audio/AudioParamInfo.h"
#include "Core/ObjectTestSupport.h"
#include "Core/Streams/WriteSeqBuffer.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace daxtest {

using Attrs = std::vector<std::pair<const char*, const char*>>;

// Creates a child by tag, sets its attributes and runs init and initChilds.
// Returns the error text ("" on success); out receives the object.
inline std::string makeObject(dax::CObject* parent, const char* tag, const char* name, const Attrs& attrs,
                              dax::CObject** out = nullptr)
{
    // The order matters: attributes are in place before init runs, and initChilds runs only once
    // init has succeeded. The first error ends the sequence and becomes the returned text.
    dax::CObject* child = nullptr;
    if (dax::ErrorChain* e = parent->addChild(child, tag, name, false))
        return takeText(e);
    for (const auto& a : attrs)
        if (dax::ErrorChain* e = child->setAttribute(a.first, a.second, true))
            return takeText(e);
    // Handed out before init, so a caller also gets the object when init or initChilds fails. If
    // addChild or setAttribute fails, out is left as the caller set it.
    if (out)
        *out = child;
    if (dax::ErrorChain* e = child->init())
        return takeText(e);
    return takeText(child->initChilds());
}

// shared::audio.paramcvt with the product's converters and the tests' own.
inline dax::CObject* converterFolder()
{
    // A function-local static: the lambda runs once, on the first call, and later calls return the
    // same folder. Parents are made before their children because makeObject needs the parent
    // pointer.
    static dax::CObject* folder = [] {
        ensureRegistry();
        dax::CObject* shared = dax::sharedTreeRoot();
        dax::CObject* audio = nullptr;
        makeObject(shared, "core:object", "audio", {}, &audio);
        dax::CObject* cvt = nullptr;
        makeObject(audio, "core:object", "paramcvt", {}, &cvt);
        makeObject(cvt, "audio:cvt-gain", "gain",
                   {{"is-discrete", "false"}, {"scale-power", "1.0"}, {"scale-threshold", "-1.0"},
                    {"decimals", "1"}, {"label", "dB"}});
        makeObject(cvt, "audio:cvt-freq", "freq",
                   {{"is-discrete", "false"}, {"scale-power", "1.0"}, {"scale-threshold", "-1.0"}, {"label", "Hz"}});
        makeObject(cvt, "audio:cvt-bw", "bw", {{"is-discrete", "false"}, {"label", "Oct"}});
        makeObject(cvt, "audio:cvt-text", "text", {{"label", ""}, {"is-discrete", "true"}});
        makeObject(cvt, "audio:cvt-real", "real", {{"label", ""}, {"is-discrete", "false"}, {"decimals", "2"}});
        makeObject(cvt, "audio:cvt-percent", "percent", {{"is-discrete", "false"}, {"label", "%"}});
        makeObject(cvt, "audio:cvt-time", "time",
                   {{"is-discrete", "false"}, {"is-log", "false"}, {"scale", "0.001"}, {"is-exact", "false"},
                    {"is-precise", "false"}, {"label", "ms"}});
        makeObject(cvt, "audio:cvt-time", "time-sec",
                   {{"is-discrete", "false"}, {"is-log", "false"}, {"is-exact", "false"}, {"is-precise", "false"},
                    {"label", "s"}, {"scale", "1.0"}});
        makeObject(cvt, "audio:cvt-enum", "enum",
                   {{"label", ""}, {"is-boolean", ""}, {"is-discrete", "true"}, {"state-names", ""}});
        makeObject(cvt, "audio:cvt-enum", "enum-enable",
                   {{"label", ""}, {"is-discrete", "true"}, {"is-boolean", "true"}, {"state-names", "Off;On"}});
        // The tests' own.
        makeObject(cvt, "audio:cvt-enum", "enum-filter",
                   {{"state-names", "Off;Peaking;Lo-shelf|Lo-shlf;Hi-shelf|Hi-shlf;Lo-pass;Hi-pass"}});
        // These variants set just the attributes their tests depend on. The name tells them apart
        // from the full sets above, as with "real0" (no decimals) beside "real" (two).
        makeObject(cvt, "audio:cvt-real", "real0", {{"decimals", "0"}});
        makeObject(cvt, "audio:cvt-freq", "log-pow2", {{"scale-power", "2"}});
        makeObject(cvt, "audio:cvt-gain", "gain-th", {{"scale-threshold", "0.5"}, {"decimals", "1"}});
        makeObject(cvt, "audio:cvt-gain", "gain-th1", {{"scale-threshold", "1"}, {"decimals", "1"}});
        makeObject(cvt, "audio:cvt-time", "time-log", {{"scale", "0.001"}, {"is-log", "true"}});
        makeObject(cvt, "audio:cvt-time", "time-exact", {{"scale", "0.001"}, {"is-exact", "true"}});
        makeObject(cvt, "audio:cvt-time", "time-precise", {{"scale", "0.001"}, {"is-precise", "true"}});
        // A sibling of paramcvt, not a child of it. defineParam finds it by going up from the
        // converter folder to its parent.
        makeObject(audio, "core:object", "defs", {});
        return cvt;
    }();
    return folder;
}

template <class T = dax::CAudioParamConverter>
T* converter(const char* name)
{
    // The cast gives null when the child is not a T, so a test that asks for a specific converter
    // class can check the result.
    return dynamic_cast<T*>(converterFolder()->findChildByName(name));
}

// An info of element size 1 (or more) with converters and ranges set by hand.
struct TestInfo {
    dax::CAudioParamInfo info;
    // The number of converters sets the element size, so two names describe elements of two values
    // each. mins and maxs are indexed by the same k and need at least as many entries as cvts.
    TestInfo(std::vector<const char*> cvts, std::vector<double> mins, std::vector<double> maxs, int32_t dtype = 0)
    {
        info.elementSize = int32_t(cvts.size());
        info.dataType = dtype;
        for (size_t k = 0; k < cvts.size(); ++k) {
            // Converter, name, minimum and maximum are appended in the same pass, so index k means
            // the same value of an element in all four lists.
            info.converters.append(converter(cvts[k]));
            dax::strListAdd(info.converterNames, dax::CString("shared::audio.paramcvt.") + cvts[k]);
            info.minValues.append(mins[k]);
            info.maxValues.append(maxs[k]);
        }
        info.name = "test.param";
    }
};

// Defines an audio:param under shared::audio.defs; returns the error text.
inline std::string defineParam(const char* name, const Attrs& attrs, dax::CAudioParamDef** out = nullptr)
{
    // Going through converterFolder makes sure that "defs" exists even when this is the first
    // helper a test calls.
    dax::CObject* defs = converterFolder()->parent->findChildByName("defs");
    dax::CObject* obj = nullptr;
    std::string err = makeObject(defs, "audio:param", name, attrs, &obj);
    // obj is still null if the child could not be created or an attribute was refused, so out then
    // receives null. After a failed init it receives the object, along with the error text.
    if (out)
        *out = dynamic_cast<dax::CAudioParamDef*>(obj);
    return err;
}

// The bytes an output writer produced.
inline std::vector<uint8_t> bytesOf(const dax::CWriteSeqBuffer& w)
{
    std::vector<uint8_t> v(size_t(w.getSize()));
    // An empty vector may have a null data pointer, so nothing is copied for an empty writer.
    if (!v.empty())
        w.copyTo(v.data());
    return v;
}

// Little-endian record builder.
struct Bytes {
    // Each call appends to b and returns the builder, so a record can be written as one chain. i32
    // and f64 copy the bytes as they lie in memory, which gives little-endian records on a
    // little-endian host.
    std::vector<uint8_t> b;
    Bytes& i32(int32_t v) { return raw(&v, 4); }
    Bytes& f64(double v) { return raw(&v, 8); }
    // A four-byte length and then the characters, without a terminator: "ab" becomes 02 00 00 00
    // 61 62.
    Bytes& str(const std::string& s) { i32(int32_t(s.size())); return raw(s.data(), s.size()); }
    Bytes& raw(const void* p, size_t n)
    {
        const auto* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
        return *this;
    }
};

} // namespace daxtest
