// varnelle-render: the command-line host of the plug-in.
//
// It loads the built bundle as a digital audio workstation does, through its
// exported functions and the VST3 interfaces only, runs a WAVE or AIFF file
// (or a generated sine, sweep or noise) through one instance in blocks of a
// chosen size at the file's sample rate, with parameters set by name or a
// state/preset file loaded, reports the plug-in's latency, and writes the
// result as a 32-bit float WAVE file with the project's own audio-file
// writer. "--self-check" starts the framework as the plug-in does and
// reports what start-up built.
#include "Core/App/Application.h"
#include "Core/Memory/ByteBuffer.h"
#include "Core/System/ErrorChain.h"
#include "Core/System/Log.h"
#include "Core/Objects/Object.h"
#include "Core/App/Startup.h"
#include "Core/Memory/StartupSteps.h"
#include "Core/Text/String.h"
#include "Core/Text/StringUtils.h"
#include "Core/Text/SystemText.h"
#include "Other/WaveFile.h"
#include "Platform/Clock.h"
#include "render/VstHost.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Keeps the log lines written from start-up on (the bootstrap runs before
// main), so the self-check can show them. Plain storage: it outlives every
// exit handler.
constexpr int kMaxLines = 64;
// A slot holds 1299 characters and the terminator; snprintf cuts longer lines.
constexpr int kLineBytes = 1300;
char gLines[kMaxLines][kLineBytes];
int gLineCount = 0;
// False stores lines, true prints them at once. The self-check switches it on after listing the
// stored lines, so the output stays in order and no line shows twice.
bool gEcho = false;

class StartupConsole : public dax::CConsole {
public:
    void clear() override { }
    void writeLine(const char* text) override
    {
        // Once the 64 slots are full, further lines are dropped until echoing starts, so the list
        // shows the earliest ones.
        if (gEcho)
            std::printf("log: %s\n", text);
        else if (gLineCount < kMaxLines)
            std::snprintf(gLines[gLineCount++], kLineBytes, "%s", text);
    }
};

// Installed right after the allocator, before the bootstrap; removed at the
// very end of the exit sequence.
struct ConsoleInstall {
    // The console member is constructed before this body runs and destroyed after the destructor's
    // body, so the sink never points to a dead object.
    ConsoleInstall() { dax::setConsoleSink(&console); }
    ~ConsoleInstall() { dax::setConsoleSink(nullptr); }
    StartupConsole console;
};
// The priority orders this object against globals in other source files, which the language
// otherwise leaves open. Destruction runs in the reverse order.
__attribute__((init_priority(dax::kStepConsoleSink))) ConsoleInstall consoleInstall;

// Returns 2, the exit code for wrong arguments, so that callers can print and return in one
// statement.
int usage(FILE* out)
{
    std::fprintf(out,
        "usage: varnelle-render [options] -o OUTPUT.wav\n"
        "       varnelle-render --self-check\n"
        "input (one of):\n"
        "  -i, --input FILE        WAVE or AIFF file to process\n"
        "  --sine HZ               generated sine of HZ\n"
        "  --sweep                 generated logarithmic sweep, 20 Hz to 20 kHz\n"
        "  --noise                 generated white noise\n"
        "generated input:\n"
        "  --seconds S             length (default 2)\n"
        "  --rate HZ               sample rate (default 48000)\n"
        "  --channels N            1 or 2 (default 2)\n"
        "  --level DB              peak level (default -12)\n"
        "plug-in:\n"
        "  --plugin PATH           the Varnelle.vst3 bundle (default: the one built beside this program)\n"
        "  --set NAME=VALUE        set a parameter by name to a value as the plug-in shows it\n"
        "  --set-norm NAME=X       set a parameter by name to a normalised value 0..1\n"
        "  --preset FILE           load a preset or a saved state\n"
        "  --save-state FILE       save the plug-in's state after rendering\n"
        "  --list-params           list the plug-in's parameters and exit\n"
        "  --block N               block size (default 512, 1..8192)\n"
        "  -o, --output FILE       where the result is written (32-bit float WAVE)\n"
        "  -q, --quiet             no progress\n");
    return 2;
}

// The pointer belongs to holder and lasts only until holder changes or goes away. Several names in
// one printf therefore need a holder each.
const char* narrow(const dax::CString& s, dax::CString& holder)
{
    holder = dax::strConstructNarrowed(s);
    return holder.c_str();
}

// Runs the checks one after another without stopping at a failure, so one run shows everything
// that is broken. The exit code is 1 when at least one failed.
int selfCheck()
{
    using namespace dax;
    double t0 = platform::monotonicSeconds();
    int failures = 0;
    auto check = [&](const char* what, bool ok) {
        std::printf("%-40s %s\n", what, ok ? "ok" : "FAILED");
        failures += ok ? 0 : 1;
    };

    std::printf("start-up log:\n");
    for (int i = 0; i < gLineCount; ++i)
        std::printf("  %s\n", gLines[i]);
    gEcho = true;

    // Each lookup depends on the one before it, so a missing shared tree shows up as failed checks
    // further down instead of a null dereference.
    CObject* shared = sharedTreeRoot();
    CObject* project = shared ? shared->findObject("project") : nullptr;
    check("monotonic clock", platform::monotonicSeconds() >= t0);
    check("application object", theApplication != nullptr);
    check("class registry", registeredTagCount() > 0);
    check("shared definitions (SharedData.xml)", project != nullptr);
    check("run-time template \"plugin\"", shared && shared->templateExists("plugin"));
    if (project) {
        dax::CString a, b, c;
        std::printf("product: %s %s by %s\n", narrow(project->getAttrString("app-name"), a),
            narrow(project->getAttrString("app-version"), b), narrow(project->getAttrString("app-vendor"), c));
    }
    bool instanceOk = false;
    if (theApplication) {
        CObject* root = nullptr;
        dax::ErrorChain* e = theApplication->initRootObject(root, dax::CString());
        // A null error chain means success, and only then is root used.
        if (!e) {
            CObject* audio = root->findObject("shared::audio");
            CObject* plugin = nullptr;
            // A missing audio object becomes an error chain of its own, so both failures take the
            // same way out below.
            e = audio ? root->createChild(plugin, audio->getAttrString("plugin-tag"), "plugin", true, nullptr, nullptr)
                      : DAX_NEW_ERROR("@daxstr_selfCheck_NoAudio Shared object 'audio' is missing.");
            // The result is taken before the root is destroyed; afterwards the child pointer must
            // not be relied on.
            instanceOk = !e && plugin;
            root->destroy();
        }
        // The chain is owned here, whichever step made it, so it is freed once its text is
        // printed.
        if (e) {
            dax::CString holder;
            std::printf("%s", narrow(errorChainText(e), holder));
            freeErrorChain(e);
        }
    }
    check("instance tree from the plugin template", instanceOk);
    std::printf("self-check %s in %.4f s (%.4f s since load)\n", failures ? "FAILED" : "passed",
        platform::monotonicSeconds() - t0, secondsSinceLoad());
    return failures ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Rendering

struct Options {
    std::string input, output, plugin = VARNELLE_DEFAULT_BUNDLE, preset, saveState;
    std::string signal; // "", "sine", "sweep", "noise"
    // These defaults are repeated in the usage text; change both together.
    double sineHz = 440.0, seconds = 2.0, rate = 48000.0, levelDb = -12.0;
    int channels = 2, block = 512;
    bool quiet = false, listParams = false;
    // The two lists are applied one after the other, each in command-line order, so for one
    // parameter --set-norm comes after --set wherever it was typed.
    std::vector<std::pair<std::string, std::string>> sets, setsNorm;
};

// Reads at most 128 units, the size of a String128, and stops early at a zero. A unit outside
// ASCII becomes one '?', so a character stored as a surrogate pair gives two.
std::string ascii(const TChar* s)
{
    std::string out;
    for (int i = 0; i < 128 && s[i]; ++i)
        out.push_back(s[i] < 128 ? char(s[i]) : '?');
    return out;
}

// The whole text must be a number: an empty text fails because nothing was consumed, and "48k"
// fails because of what is left over. strtod also accepts "inf" and "nan", which the last test
// turns away. out is written even on failure.
bool parseNumber(const char* text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end && end != text && *end == 0 && std::isfinite(out);
}

// Returns 0 when the options are complete; an exit code otherwise.
int parseOptions(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves the loop's own index on, so the value is not taken for the next option. A value
        // may begin with a dash, which "--level -6" needs.
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "varnelle-render: %s needs %s\n", a.c_str(), what);
                return nullptr;
            }
            return argv[++i];
        };
        auto number = [&](double& out, const char* what) {
            const char* v = value(what);
            if (!v)
                return false;
            if (!parseNumber(v, out)) {
                std::fprintf(stderr, "varnelle-render: %s: '%s' is not a number\n", a.c_str(), v);
                return false;
            }
            return true;
        };
        auto pair = [&](std::vector<std::pair<std::string, std::string>>& list) {
            const char* v = value("NAME=VALUE");
            if (!v)
                return false;
            const char* eq = std::strchr(v, '=');
            // Splits at the first '=', so "A=b=c" gives the name "A" and the value "b=c". An empty
            // name is refused; an empty value passes here and is judged when the parameter is set.
            if (!eq || eq == v) {
                std::fprintf(stderr, "varnelle-render: %s: '%s' is not NAME=VALUE\n", a.c_str(), v);
                return false;
            }
            list.emplace_back(std::string(v, eq), std::string(eq + 1));
            return true;
        };
        double d = 0;
        const char* v = nullptr;
        if (a == "-i" || a == "--input") {
            if (!(v = value("a file")))
                return 2;
            o.input = v;
        } else if (a == "-o" || a == "--output") {
            if (!(v = value("a file")))
                return 2;
            o.output = v;
        } else if (a == "--plugin") {
            if (!(v = value("a bundle")))
                return 2;
            o.plugin = v;
        } else if (a == "--preset") {
            if (!(v = value("a file")))
                return 2;
            o.preset = v;
        } else if (a == "--save-state") {
            if (!(v = value("a file")))
                return 2;
            o.saveState = v;
        } else if (a == "--sine") {
            if (!number(o.sineHz, "a frequency"))
                return 2;
            // The signal options share one field, so the last one given wins.
            o.signal = "sine";
        } else if (a == "--sweep") {
            o.signal = "sweep";
        } else if (a == "--noise") {
            o.signal = "noise";
        } else if (a == "--seconds") {
            if (!number(o.seconds, "seconds"))
                return 2;
        } else if (a == "--rate") {
            if (!number(o.rate, "a sample rate"))
                return 2;
        } else if (a == "--level") {
            if (!number(o.levelDb, "a level in dB"))
                return 2;
        } else if (a == "--channels") {
            if (!number(d, "a channel count"))
                return 2;
            o.channels = int(d);
        } else if (a == "--block") {
            if (!number(d, "a block size"))
                return 2;
            o.block = int(d);
        } else if (a == "--set") {
            if (!pair(o.sets))
                return 2;
        } else if (a == "--set-norm") {
            if (!pair(o.setsNorm))
                return 2;
        } else if (a == "--list-params") {
            o.listParams = true;
        } else if (a == "-q" || a == "--quiet") {
            o.quiet = true;
        } else if (a == "-h" || a == "--help") {
            usage(stdout);
            // The code 1 stands for help that was asked for; main turns it into a successful exit.
            return 1;
        } else {
            std::fprintf(stderr, "varnelle-render: unknown option '%s'\n", a.c_str());
            return usage(stderr);
        }
    }
    // Listing needs neither input nor output, so the checks below do not apply to it.
    if (o.listParams)
        return 0;
    if (o.output.empty()) {
        std::fprintf(stderr, "varnelle-render: no output file (-o FILE)\n");
        return usage(stderr);
    }
    // The two emptiness tests are equal when both sources are given or neither is; exactly one
    // must be.
    if (o.input.empty() == o.signal.empty()) {
        std::fprintf(stderr, "varnelle-render: give either an input file or one generated signal\n");
        return usage(stderr);
    }
    // This limit holds for file input too, while the ones below concern only the generated signal.
    if (o.block < 1 || o.block > 8192) {
        std::fprintf(stderr, "varnelle-render: block size %d is outside 1..8192\n", o.block);
        return 2;
    }
    if (o.input.empty()) {
        // At the upper limits, 3600 s at 768000 Hz make 2764800000 frames, more than 32 bits
        // signed can hold. That is why frame counts are 64-bit.
        if (!(o.seconds > 0 && o.seconds <= 3600) || !(o.rate >= 8000 && o.rate <= 768000) || o.channels < 1 ||
            o.channels > 2) {
            std::fprintf(stderr,
                "varnelle-render: generated signal needs 0 < seconds <= 3600, a rate of "
                "8000..768000 Hz and 1 or 2 channels\n");
            return 2;
        }
    }
    return 0;
}

// The whole input, one vector per channel.
struct Audio {
    double rate = 0;
    std::vector<std::vector<double>> channels;
    // Takes the first channel's length for all of them, so code that fills the channels must keep
    // them equally long.
    int64_t frames() const { return channels.empty() ? 0 : int64_t(channels[0].size()); }
};

// Loads the whole file into memory as doubles, chunk by chunk. After a failure audio may be partly
// filled, and the caller must give up on it.
bool readInput(const std::string& path, Audio& audio)
{
    dax::CWaveFile file;
    if (dax::ErrorChain* e = file.openFile(dax::CString(path.c_str()))) {
        dax::CString text;
        dax::takeErrorText(text, e);
        std::fprintf(stderr, "varnelle-render: cannot read '%s': %s\n", path.c_str(), text.c_str());
        return false;
    }
    // The rate test asks for a value inside the range and negates that, so a rate that is not a
    // number is refused as well.
    if (file.channelCount < 1 || file.channelCount > 8 || !(file.sampleRate >= 1000 && file.sampleRate <= 768000)) {
        std::fprintf(stderr,
            "varnelle-render: '%s' has %d channels at %g Hz; 1..8 channels at 1000..768000 Hz are "
            "supported\n",
            path.c_str(), file.channelCount, file.sampleRate);
        return false;
    }
    audio.rate = file.sampleRate;
    audio.channels.assign(size_t(file.channelCount), {});
    // The chunk length must match the count passed to readSamples below, which would otherwise
    // write past the buffers. The vectors are not resized later, so the pointers taken from them
    // stay valid.
    std::vector<std::vector<double>> chunk(size_t(file.channelCount), std::vector<double>(16384));
    std::vector<double*> ptrs;
    for (auto& c : chunk)
        ptrs.push_back(c.data());
    for (;;) {
        int32_t got = 0;
        if (dax::ErrorChain* e = file.readSamples(ptrs.data(), 16384, got)) {
            dax::CString text;
            dax::takeErrorText(text, e);
            std::fprintf(stderr, "varnelle-render: cannot read '%s': %s\n", path.c_str(), text.c_str());
            return false;
        }
        // Only a read that delivers nothing ends the loop; a short one is kept and followed by
        // another.
        if (got <= 0)
            break;
        // Copies just the samples delivered, because the rest of the chunk may still hold those of
        // an earlier read.
        for (size_t c = 0; c < chunk.size(); ++c)
            audio.channels[c].insert(audio.channels[c].end(), chunk[c].begin(), chunk[c].begin() + got);
    }
    return true;
}

// Computes one value per frame and writes it to every channel, so a stereo signal has two
// identical sides.
void generate(const Options& o, Audio& audio)
{
    audio.rate = o.rate;
    // Rounds to the nearest frame, so a product that lands a hair below a whole number does not
    // lose one. 2 s at 48000 Hz give 96000 frames.
    const int64_t n = int64_t(std::llround(o.seconds * o.rate));
    // Decibels to a linear peak: -12 dB gives 10^(-0.6), about 0.251.
    const double amp = std::pow(10.0, o.levelDb / 20.0);
    audio.channels.assign(size_t(o.channels), std::vector<double>(size_t(n)));
    // The seed is fixed, so the same build makes the same noise on every run and two renders can
    // be compared.
    std::mt19937_64 random(20261214);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    const double twoPi = 6.283185307179586;
    for (int64_t i = 0; i < n; ++i) {
        const double t = double(i) / o.rate;
        double v = 0;
        if (o.signal == "sine") {
            v = std::sin(twoPi * o.sineHz * t);
        } else if (o.signal == "sweep") {
            // 20 Hz to 20 kHz, logarithmic, over the whole length.
            const double k = std::log(1000.0) / o.seconds;
            // The phase is the integral of the frequency 20*exp(k*t), which keeps the sine
            // continuous while the pitch rises. At t = 0 the frequency is 20 Hz, and at the full
            // length exp(k*t) is 1000, which makes 20 kHz.
            v = std::sin(twoPi * 20.0 * (std::exp(k * t) - 1.0) / k);
        } else {
            v = uniform(random);
        }
        for (auto& c : audio.channels)
            c[size_t(i)] = amp * v;
    }
}

// Writes in chunks of up to 16384 frames and keeps the first error, which stops the loop and skips
// the finishing step. Audio without frames still gets a file that is created and finished.
bool writeOutput(const std::string& path, const Audio& audio)
{
    dax::CWaveFile file;
    file.sampleRate = audio.rate;
    file.channelCount = int32_t(audio.channels.size());
    file.isFloat = true;
    file.physicalBits = 32;
    file.realBits = 32;
    // Bytes per frame: 4 for each 32-bit sample, so 8 for stereo. It has to follow the bit depth
    // set above.
    file.blockAlign = file.channelCount * 4;
    file.software = "varnelle-render";
    std::vector<const double*> ptrs;
    for (auto& c : audio.channels)
        ptrs.push_back(c.data());
    dax::ErrorChain* e = file.createFile(dax::CString(path.c_str()));
    for (int64_t done = 0; !e && done < audio.frames();) {
        const int32_t n = int32_t(std::min<int64_t>(16384, audio.frames() - done));
        std::vector<const double*> at;
        // The base pointers stay put; each chunk gets its own set, moved on by the frames already
        // written.
        for (const double* p : ptrs)
            at.push_back(p + done);
        e = file.writeSamples(at.data(), n);
        done += n;
    }
    if (!e)
        e = file.finishFile();
    if (e) {
        dax::CString text;
        dax::takeErrorText(text, e);
        std::fprintf(stderr, "varnelle-render: cannot write '%s': %s\n", path.c_str(), text.c_str());
        return false;
    }
    return true;
}

// An empty file counts as read and gives no bytes.
bool readFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// A preset file holds the preset blob the plug-in keeps as its state; a
// saved state is that blob already inside its "aprs" record.
std::vector<uint8_t> presetAsState(const std::vector<uint8_t>& file)
{
    // Data that already starts with the tag goes through unchanged. Otherwise the record is built
    // as tag, size, checksum of the size, then the zlib data, so the compressed part starts at
    // byte 12.
    if (file.size() >= 4 && std::memcmp(file.data(), "aprs", 4) == 0)
        return file;
    std::vector<uint8_t> out = {'a', 'p', 'r', 's'};
    // The size before compression, stored in the machine's byte order, which is little-endian on
    // x86-64: 300 bytes become 2C 01 00 00.
    const uint32_t size = uint32_t(file.size());
    const uint8_t* s = reinterpret_cast<const uint8_t*>(&size);
    out.insert(out.end(), s, s + 4);
    // The checksum covers only the four size bytes. The inner call yields Adler-32's starting
    // value, 1.
    const uint32_t check = uint32_t(adler32(adler32(0, nullptr, 0), s, 4));
    const uint8_t* c = reinterpret_cast<const uint8_t*>(&check);
    out.insert(out.end(), c, c + 4);
    // compressBound gives the worst case for the buffer. compress2 then replaces packed with the
    // real length, and only that many bytes are appended.
    uLongf packed = compressBound(uLong(file.size()));
    std::vector<uint8_t> z(packed);
    compress2(z.data(), &packed, file.data(), uLong(file.size()), 5);
    out.insert(out.end(), z.begin(), z.begin() + long(packed));
    return out;
}

// Owns one plug-in and remembers how far its start-up got, so that an early return at any point
// unwinds just the steps that were taken. It must go away before the module that holds the
// plug-in's code.
class Instance {
public:
    ~Instance()
    {
        // Undoes start-up in reverse: processing, activation, initialisation, and then the three
        // references. The flags are set by whoever takes each step, so a new step needs its
        // counterpart here.
        if (processing)
            processor->setProcessing(false);
        if (activated)
            component->setActive(false);
        if (initialised)
            component->terminate();
        if (controller)
            controller->release();
        if (processor)
            processor->release();
        if (component)
            component->release();
    }

    // Takes the first class the factory lists. When it returns false, whatever was obtained so far
    // is left to the destructor.
    bool create(IPluginFactory* factory)
    {
        PClassInfo info;
        if (factory->countClasses() < 1 || factory->getClassInfo(0, &info) != kResultOk) {
            std::fprintf(stderr, "varnelle-render: the bundle's factory offers no class\n");
            return false;
        }
        void* obj = nullptr;
        if (factory->createInstance(info.cid, IComponent::iid, &obj) != kResultOk || !obj) {
            std::fprintf(stderr, "varnelle-render: the plug-in could not be created\n");
            return false;
        }
        component = static_cast<IComponent*>(obj);
        // Both interfaces are asked of the component itself, so a plug-in with its controller in a
        // separate class is turned away.
        if (component->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&processor)) != kResultOk ||
            component->queryInterface(IEditController::iid, reinterpret_cast<void**>(&controller)) != kResultOk) {
            std::fprintf(stderr, "varnelle-render: the plug-in is not a single-component effect\n");
            return false;
        }
        // The plug-in may keep this pointer. The host object is a member and is destroyed only
        // after the destructor's body has released the component.
        if (component->initialize(&host) != kResultOk) {
            std::fprintf(stderr, "varnelle-render: the plug-in failed to initialise\n");
            return false;
        }
        // Set only after success, so terminate is not called on a plug-in that failed to
        // initialise.
        initialised = true;
        return true;
    }

    // Gathers the titles it passes in known, which holds the complete list exactly when nothing
    // matched, ready for the error message. The caller should pass it in empty.
    bool findParam(const std::string& name, ParamID& id, std::string& known)
    {
        for (int32 i = 0; i < controller->getParameterCount(); ++i) {
            ParameterInfo info;
            if (controller->getParameterInfo(i, info) != kResultOk)
                continue;
            const std::string title = ascii(info.title);
            known += (known.empty() ? "" : ", ") + title;
            if (title == name) {
                id = info.id;
                return true;
            }
        }
        return false;
    }

    vsthost::HostApplication host;
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    bool initialised = false, activated = false, processing = false;
};

// Goes through a fixed order: load, create, read the input, restore the state, set parameters,
// agree on channels and rate, process, then save. A failing step prints its reason and returns 1,
// and the destructors clean up.
int render(const Options& o)
{
    // Must be declared before the plug-in: locals are destroyed in reverse, so the instance is
    // released while its code is still loaded.
    vsthost::PluginModule module;
    if (!module.open(o.plugin)) {
        std::fprintf(stderr, "varnelle-render: %s\n", module.error.c_str());
        return 1;
    }
    Instance plugin;
    if (!plugin.create(module.factory()))
        return 1;

    // Comes before any input is read, as this mode may have none. Presets and settings from the
    // command line are not applied either, so the values are those of a fresh instance.
    if (o.listParams) {
        for (int32 i = 0; i < plugin.controller->getParameterCount(); ++i) {
            ParameterInfo info;
            if (plugin.controller->getParameterInfo(i, info) != kResultOk)
                continue;
            String128 text;
            plugin.controller->getParamStringByValue(info.id, plugin.controller->getParamNormalized(info.id), text);
            std::printf("%-12s = %s %s\n", ascii(info.title).c_str(), ascii(text).c_str(), ascii(info.units).c_str());
        }
        return 0;
    }

    Audio in;
    if (!o.input.empty()) {
        if (!readInput(o.input, in))
            return 1;
    } else {
        generate(o, in);
    }
    const int32_t channels = int32_t(in.channels.size());

    // State first, then single parameters on top of it.
    if (!o.preset.empty()) {
        std::vector<uint8_t> bytes;
        if (!readFile(o.preset, bytes)) {
            std::fprintf(stderr, "varnelle-render: cannot read preset '%s'\n", o.preset.c_str());
            return 1;
        }
        vsthost::HostStream stream;
        // The bytes are put in directly and the position stays 0, so the plug-in reads from the
        // start.
        stream.bytes = presetAsState(bytes);
        if (plugin.component->setState(&stream) != kResultOk) {
            std::fprintf(stderr, "varnelle-render: '%s' is not a preset or state of this plug-in\n", o.preset.c_str());
            return 1;
        }
    }
    // Collects the settings that the first block will deliver; it has to live until that block is
    // processed.
    vsthost::HostParameterChanges firstChanges;
    auto setParam = [&](const std::pair<std::string, std::string>& p, bool normalised) {
        ParamID id = 0;
        std::string known;
        if (!plugin.findParam(p.first, id, known)) {
            std::fprintf(
                stderr, "varnelle-render: unknown parameter '%s' (parameters: %s)\n", p.first.c_str(), known.c_str());
            return false;
        }
        double x = 0;
        if (normalised) {
            // Tests the number first, so the range is only checked on a finite value. Both 0 and 1
            // are allowed.
            if (!parseNumber(p.second.c_str(), x) || x < 0 || x > 1) {
                std::fprintf(stderr, "varnelle-render: '%s' is not a normalised value 0..1\n", p.second.c_str());
                return false;
            }
        } else {
            // The value as the user typed it: UTF-8 to the host's UTF-16.
            dax::CString typed;
            dax::platformTextToString(typed, p.second);
            String128 text = {};
            dax::strToUtf16(typed, text, 128);
            // The plug-in's own controller parses the typed text and gives back the normalised
            // value in x.
            if (plugin.controller->getParamValueByString(id, text, x) != kResultOk) {
                std::fprintf(stderr, "varnelle-render: '%s' is not a value of %s\n", p.second.c_str(), p.first.c_str());
                return false;
            }
        }
        // The value goes both ways: to the controller now, and to the processor as a point at
        // sample 0 of the first block.
        plugin.controller->setParamNormalized(id, x);
        firstChanges.add(id, 0, x);
        return true;
    };
    for (const auto& p : o.sets)
        if (!setParam(p, false))
            return 1;
    for (const auto& p : o.setsNorm)
        if (!setParam(p, true))
            return 1;

    // Above two channels the lowest bits are set, one speaker each: 6 channels give 2^6 - 1 = 63.
    const SpeakerArrangement arr = channels == 1
        ? SpeakerArr::kMono
        : (channels == 2 ? SpeakerArr::kStereo : SpeakerArrangement((uint64_t(1) << channels) - 1));
    SpeakerArrangement inArr = arr, outArr = arr;
    // A plug-in may refuse the call and yet already have the wanted layout, so the output bus is
    // asked before giving up.
    if (plugin.processor->setBusArrangements(&inArr, 1, &outArr, 1) != kResultTrue) {
        SpeakerArrangement got = 0;
        plugin.processor->getBusArrangement(kOutput, 0, got);
        if (got != arr) {
            std::fprintf(stderr, "varnelle-render: the plug-in does not take %d channels\n", channels);
            return 1;
        }
    }
    // Setup has to come before activation. o.block is the largest block the plug-in is promised,
    // and the loop below never exceeds it. With 64-bit samples the double vectors can be passed
    // without conversion.
    ProcessSetup setup {kOffline, kSample64, o.block, in.rate};
    if (plugin.processor->setupProcessing(setup) != kResultOk) {
        std::fprintf(stderr, "varnelle-render: the plug-in refused %g Hz with blocks of %d\n", in.rate, o.block);
        return 1;
    }
    plugin.component->setActive(true);
    // This flag and the next tell the destructor which calls to undo.
    plugin.activated = true;
    plugin.processor->setProcessing(true);
    plugin.processing = true;

    Audio out;
    out.rate = in.rate;
    // The output has exactly as many frames as the input. The latency is only reported, so a delay
    // the plug-in adds stays in the file.
    out.channels.assign(size_t(channels), std::vector<double>(size_t(in.frames())));
    std::vector<double*> ip(size_t(channels), nullptr), op(size_t(channels), nullptr);
    AudioBusBuffers inBus, outBus;
    inBus.numChannels = channels;
    outBus.numChannels = channels;
    ProcessData data;
    data.processMode = kOffline;
    data.symbolicSampleSize = kSample64;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    // An empty list for all later blocks, so the plug-in always gets a valid object and the first
    // settings are sent once.
    vsthost::HostParameterChanges none;
    const int64_t total = in.frames();
    // Only audio longer than 5 seconds shows progress: more than 240000 frames at 48000 Hz.
    const bool showProgress = !o.quiet && total > int64_t(in.rate * 5);
    int lastPercent = 0;
    const bool onTerminal = isatty(2) != 0;
    for (int64_t done = 0; done < total;) {
        // The last block takes what remains: 96000 frames in blocks of 512 are 187 full blocks and
        // one of 256. Input without frames never reaches process.
        const int32_t n = int32_t(std::min<int64_t>(o.block, total - done));
        for (int32_t c = 0; c < channels; ++c) {
            // The pointers move with each block straight into the full-length vectors, so nothing
            // is copied before or after the call.
            ip[size_t(c)] = in.channels[size_t(c)].data() + done;
            op[size_t(c)] = out.channels[size_t(c)].data() + done;
        }
        inBus.channelBuffers64 = ip.data();
        outBus.channelBuffers64 = op.data();
        data.numSamples = n;
        data.inputParameterChanges = done == 0 ? &firstChanges : &none;
        if (plugin.processor->process(data) != kResultOk) {
            std::fprintf(stderr, "varnelle-render: the plug-in failed to process at sample %lld\n", (long long)done);
            return 1;
        }
        done += n;
        if (showProgress) {
            // On a terminal one line that counts up; elsewhere a line a
            // quarter.
            const int percent = int(done * 100 / total);
            const int step = onTerminal ? 1 : 25;
            // Compares whole steps, so a jump over a boundary still prints: off a terminal, going
            // from 24 to 26 changes the quotient from 0 to 1.
            if (percent / step != lastPercent / step) {
                std::fprintf(stderr, onTerminal ? "\rrendering: %3d%%" : "rendering: %3d%%\n", percent);
                lastPercent = percent;
            }
        }
    }
    if (showProgress && onTerminal)
        std::fprintf(stderr, "\n");
    const uint32 latency = plugin.processor->getLatencySamples();

    // Taken after the last block, so it reflects the settings delivered during rendering. It comes
    // before the audio is written, and a failure here leaves no output file.
    if (!o.saveState.empty()) {
        vsthost::HostStream stream;
        std::ofstream file(o.saveState, std::ios::binary);
        if (plugin.component->getState(&stream) != kResultOk || !file ||
            !file.write(reinterpret_cast<const char*>(stream.bytes.data()), std::streamsize(stream.bytes.size()))) {
            std::fprintf(stderr, "varnelle-render: cannot save the state to '%s'\n", o.saveState.c_str());
            return 1;
        }
    }
    if (!writeOutput(o.output, out))
        return 1;
    if (!o.quiet) {
        std::printf("latency: %u samples\n", unsigned(latency));
        std::printf("rendered %.3f s (%d channels at %g Hz, blocks of %d) to %s\n", double(total) / in.rate, channels,
            in.rate, o.block, o.output.c_str());
    }
    return 0;
}

} // namespace

// Exit codes: 0 for success or requested help, 1 for a failed render or self-check, 2 for wrong
// arguments.
int main(int argc, char** argv)
{
    // The framework starts before main, as it does when a host loads the
    // plug-in (the bundle starts its own copy when it is loaded).
    dax::linkStartupSequence();
    // Accepted only as the sole argument; next to others it reaches the option parser, which does
    // not know it.
    if (argc == 2 && std::strcmp(argv[1], "--self-check") == 0)
        return selfCheck();
    if (argc == 1)
        return usage(stderr);
    Options o;
    const int parsed = parseOptions(argc, argv, o);
    // Only here does 1 mean help; other nonzero codes are passed on as they are.
    if (parsed != 0)
        return parsed == 1 ? 0 : parsed;
    return render(o);
}
