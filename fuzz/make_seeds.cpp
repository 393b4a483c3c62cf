// Writes the starting inputs of every fuzz target, each with the project's
// own writers: compressed records and LZQK streams of several sizes, stored
// parameter values and update records, presets, banks and bank lists, WAVE
// files of every format the writer makes (and the other containers the
// reader takes, laid out here), CSV tables, texts for the tokenizer and the
// number and message readers, host strings in UTF-16, the plug-in states the
// wrapper fixture saves, and the palette data and palette cache of the
// palette fixture. Compiled definition trees are copied from the files named
// on the command line.
//
//   make_seeds <output folder> [compiled tree files...]
//
// Each target's inputs go to <output folder>/<target>/.
#include "Audio/AudioParam.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamStorage.h"
#include "Audio/AudioPreset.h"
#include "Audio/AudioPresetBank.h"
#include "Core/Memory/ByteBuffer.h"
#include "Core/System/ErrorChain.h"
#include "Core/Streams/LZQK.h"
#include "Core/Text/NumberText.h"
#include "Core/Streams/OutputStream.h"
#include "Core/Text/String.h"
#include "Core/Text/StringList.h"
#include "Core/Text/StringUtils.h"
#include "Core/Streams/WriteSeqBuffer.h"
#include "Other/CSVTable.h"
#include "Other/WaveFile.h"
#include "UI/Visual/SpectrumData.h"
#include "fuzz/PaletteFixture.h"
#include "fuzz/WrapperFixture.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using Bytes = std::vector<uint8_t>;

namespace {

std::string gOut;
int gFailures = 0;

void fail(const std::string& what, dax::ErrorChain* e)
{
    std::fprintf(stderr, "make_seeds: %s: %s\n", what.c_str(), e ? dax::errorChainText(e).c_str() : "failed");
    dax::freeErrorChain(e);
    ++gFailures;
}

void put(const std::string& target, const std::string& name, const Bytes& bytes)
{
    const std::string folder = gOut + "/" + target;
    mkdir(gOut.c_str(), 0755);
    mkdir(folder.c_str(), 0755);
    std::ofstream f(folder + "/" + name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f)
        fail("writing " + folder + "/" + name, nullptr);
}

Bytes withSelector(uint8_t selector, const Bytes& body)
{
    Bytes out{selector};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes bytesOf(dax::CWriteSeqBuffer& w)
{
    Bytes b(size_t(w.getSize()));
    if (!b.empty())
        w.copyTo(b.data());
    return b;
}

Bytes fileBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Blocks of the sizes that matter to the readers: empty, inline, pooled,
// beyond the zlib reader's 32 KB buffer.
std::vector<Bytes> sampleBlocks()
{
    std::vector<Bytes> out;
    for (size_t n : {size_t(0), size_t(20), size_t(5000), size_t(70000)}) {
        Bytes b(n);
        for (size_t i = 0; i < n; ++i)
            b[i] = uint8_t((i / 7) ^ (i % 13) * 17);
        out.push_back(b);
    }
    return out;
}

void compressedRecords()
{
    int k = 0;
    for (const Bytes& data : sampleBlocks()) {
        dax::ByteBuffer block;
        dax::byteBufAssign(block, data.data(), uint32_t(data.size()));
        for (int lzqk = 0; lzqk < 2; ++lzqk) {
            dax::CWriteSeqBuffer w;
            dax::ErrorChain* e = lzqk ? w.writeCompressedDataLZQK(block, dax::kPresetRecordId)
                                      : w.writeCompressedData(block, dax::kPresetRecordId);
            if (e) {
                fail("compressed record", e);
                continue;
            }
            const Bytes record = bytesOf(w);
            for (uint8_t inPlace : {0, 2})
                put("compressed_record", "record-" + std::to_string(k++), withSelector(uint8_t(lzqk | inPlace), record));
            if (!lzqk || data.empty())
                continue;
            // The LZQK target takes the packed stream behind a 3-byte size.
            const int64_t bound = dax::lzqkBound(int64_t(data.size()));
            Bytes packed(static_cast<size_t>(bound));
            const int32_t n = dax::encodeLZQK(data.data(), int32_t(data.size()), packed.data(), bound);
            if (n <= 0 || data.size() >= (1u << 20))
                continue;
            Bytes in{0, uint8_t(data.size()), uint8_t(data.size() >> 8), uint8_t(data.size() >> 16)};
            in.insert(in.end(), packed.begin(), packed.begin() + n);
            put("lzqk", "stream-" + std::to_string(data.size()), in);
        }
    }
}

// A stored parameter value as a preset keeps it: the name, then the
// storage's stored form.
dax::ErrorChain* storedValue(dax::ByteBuffer& out, const char* name, dax::CAudioParamStorage& s)
{
    dax::CWriteSeqBuffer w;
    DAX_TRY(w.writeString(dax::CString(name)));
    DAX_TRY(s.save(w, -1));
    w.moveToBuffer(out);
    return nullptr;
}

// Storages of every format with a few groups.
void fillStorage(dax::CAudioParamStorage& s, int32_t esize, int32_t dtype)
{
    s.reset(esize, dtype, false, false);
    dax::CAudioParamData pool;
    dax::ByteBuffer raw;
    dax::byteBufAssign(raw, "raw bytes", 9);
    for (int32_t g = 0; g < 3; ++g) {
        std::vector<double> values;
        for (int32_t e = 0; e < g + 1; ++e) {
            for (int32_t c = 0; c < esize; ++c) {
                if (dtype == dax::kParamDataString)
                    values.push_back(pool.addString(dax::CString(("text " + std::to_string(g * 10 + e)).c_str())));
                else if (dtype == dax::kParamDataRaw)
                    values.push_back(pool.addRawCopy(raw));
                else
                    values.push_back(0.25 * (g + 1) - 0.5 * e + c);
            }
        }
        dax::CAudioParamUpdate u;
        u.group = g;
        u.elementCount = g + 1;
        u.isReplacing = true;
        u.esize = esize;
        u.dtype = dtype;
        u.values = values.data();
        u.data = &pool;
        s.applyUpdate(u);
    }
}

void parameterValues()
{
    struct Format {
        int32_t esize, dtype;
    } formats[] = {{1, 0}, {2, 0}, {4, 0}, {1, 1}, {1, 2}};
    for (const Format& f : formats) {
        dax::CAudioParamStorage s;
        fillStorage(s, f.esize, f.dtype);
        dax::CWriteSeqBuffer w;
        if (dax::ErrorChain* e = s.save(w, -1)) {
            fail("storage", e);
            continue;
        }
        const uint8_t selector = uint8_t(f.dtype == 0 ? f.esize - 1 : f.dtype << 2);
        const std::string name = std::to_string(f.esize) + "x" + std::to_string(f.dtype);
        put("param_storage", "storage-" + name, withSelector(selector, bytesOf(w)));
        // An update of group 1 of the same format.
        dax::CAudioParamUpdate u;
        u.group = 1;
        u.elementOffset = 1;
        u.elementCount = 1;
        u.isReplacing = false;
        u.setFormat(s);
        u.values = s.getGroup(1) + f.esize;
        u.data = &s.data;
        dax::CWriteSeqBuffer uw;
        if (dax::ErrorChain* e = u.save(uw)) {
            fail("update", e);
            continue;
        }
        put("param_storage", "update-" + name, withSelector(0x80, bytesOf(uw)));
    }
}

// A preset of two values of its registry.
void fillPreset(dax::CAudioPreset& p, const char* name)
{
    p.name = dax::CString(name);
    dax::CAudioParamStorage gain, names;
    fillStorage(gain, 1, 0);
    fillStorage(names, 1, 1);
    if (dax::ErrorChain* e = storedValue(dax::presetMapFindOrInsert(p.values, "gain")->value, "gain", gain))
        fail("preset value", e);
    if (dax::ErrorChain* e = storedValue(dax::presetMapFindOrInsert(p.values, "names")->value, "names", names))
        fail("preset value", e);
}

void presetsAndBanks(const std::vector<std::string>& banks)
{
    dax::CAudioPreset preset;
    fillPreset(preset, "r463:Seed");
    dax::CAudioPresetBank bank;
    bank.name = "Seed Bank";
    for (const char* n : {"r463:One", "r463:Two;Tw", "r463:Three"})
        fillPreset(*dax::presetArrayAddNew(bank.presets), n);
    dax::CWriteSeqBuffer pw, bw, lw;
    const uint32_t two = 2;
    if (dax::ErrorChain* e = preset.save(pw))
        return fail("preset", e);
    if (dax::ErrorChain* e = bank.save(bw))
        return fail("bank", e);
    lw.write(&two, 4);
    if (dax::ErrorChain* e = bank.save(lw))
        return fail("bank list", e);
    if (dax::ErrorChain* e = bank.save(lw))
        return fail("bank list", e);
    const Bytes bodies[3] = {bytesOf(pw), bytesOf(bw), bytesOf(lw)};
    static const uint32_t ids[3] = {dax::kPresetRecordId, dax::kBankRecordId, dax::kBankListRecordId};
    static const char* const names[3] = {"preset", "bank", "bank-list"};
    for (int kind = 0; kind < 3; ++kind) {
        put("preset_bank", std::string(names[kind]), withSelector(uint8_t(kind), bodies[kind]));
        dax::ByteBuffer block;
        dax::byteBufAssign(block, bodies[kind].data(), uint32_t(bodies[kind].size()));
        dax::CWriteSeqBuffer rw;
        if (dax::ErrorChain* e = rw.writeCompressedData(block, ids[kind]))
            return fail("record", e);
        put("preset_bank", std::string(names[kind]) + "-record", withSelector(uint8_t(0x80 | kind), bytesOf(rw)));
        // Preset and bank files as the preset manager writes them.
        if (kind < 2)
            put("preset_files", std::string(names[kind]) + "-file", withSelector(uint8_t(kind), bytesOf(rw)));
    }
    // The factory bank the build made, as the product embeds it.
    for (const std::string& path : banks) {
        const Bytes record = fileBytes(path);
        if (record.empty())
            fail("reading " + path, nullptr);
        else
            put("preset_bank", "factory-bank", withSelector(0x81, record));
    }
}

// WAVE files of every format the writer makes, with every kind of metadata.
void writtenWaveFiles()
{
    struct Format {
        const char* name;
        int32_t physical, real;
        bool isFloat;
        uint64_t mask;
    } formats[] = {{"u8.wav", 8, 8, false, 0},      {"s16.wav", 16, 16, false, 0}, {"s24.wav", 24, 24, false, 0},
                   {"s32.wav", 32, 32, false, 0},    {"f32.wav", 32, 32, true, 0},  {"f64.wav", 64, 64, true, 0},
                   {"x24in32.wav", 32, 24, false, 3}, {"s20in24.wav", 24, 20, false, 0}};
    char folder[] = "/tmp/daxseeds-XXXXXX";
    if (!mkdtemp(folder))
        return fail("temporary folder", nullptr);
    for (const Format& f : formats) {
        const std::string path = std::string(folder) + "/" + f.name;
        dax::CWaveFile wf;
        wf.channelCount = 2;
        wf.physicalBits = f.physical;
        wf.realBits = f.real;
        wf.isFloat = f.isFloat;
        wf.channelMask = f.mask;
        wf.blockAlign = 2 * f.physical / 8;
        wf.sampleRate = 44100;
        wf.title = "Seed";
        wf.comment = "written by make_seeds";
        dax::WaveMarker* m = wf.addMarker();
        m->id = 1;
        m->position = 10;
        m->chunkId = 0x61746164;
        m->length = 5;
        m->name = "region";
        wf.samplerInfo = new dax::WaveSamplerInfo;
        wf.samplerInfo->loops.resize(1);
        wf.samplerInfo->loops[0].end = 20;
        wf.broadcastInfo = new dax::WaveBroadcastInfo;
        wf.broadcastInfo->description = "seed";
        if (dax::ErrorChain* e = wf.createFile(dax::CString(path.c_str()))) {
            fail(path, e);
            continue;
        }
        std::vector<double> l(64), r(64);
        for (size_t i = 0; i < l.size(); ++i) {
            l[i] = 0.8 * std::sin(double(i) * 0.3);
            r[i] = double(i % 16) / 8.0 - 1.0;
        }
        const double* in[] = {l.data(), r.data()};
        if (dax::ErrorChain* e = wf.writeSamples(in, int32_t(l.size())))
            fail(path, e);
        if (dax::ErrorChain* e = wf.finishFile())
            fail(path, e);
        put("audio_file", f.name, fileBytes(path));
        std::remove(path.c_str());
    }
    rmdir(folder);
}

struct Builder {
    Bytes b;
    Builder& raw(const void* p, size_t n)
    {
        const uint8_t* s = static_cast<const uint8_t*>(p);
        b.insert(b.end(), s, s + n);
        return *this;
    }
    Builder& id(const char* four) { return raw(four, 4); }
    Builder& le(uint64_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Builder& be(uint64_t v, int bytes)
    {
        for (int i = bytes - 1; i >= 0; --i)
            b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Builder& guid(const dax::WaveGUID& g)
    {
        le(g.data1, 4).le(g.data2, 2).le(g.data3, 2);
        return raw(g.data4, 8);
    }
    Builder& zeros(size_t n)
    {
        b.insert(b.end(), n, 0);
        return *this;
    }
};

// The other containers the reader takes, laid out by hand: AIFF, AIFC with
// little-endian samples, Wave64, RF64.
void otherContainers()
{
    const uint8_t rate44100[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    Bytes samples(64);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t(i * 37);
    for (const char* form : {"AIFF", "AIFC"}) {
        Builder comm;
        comm.be(2, 2).be(16, 4).be(16, 2).raw(rate44100, 10);
        if (form[3] == 'C')
            comm.id("sowt").be(0, 2);
        Builder ssnd;
        ssnd.be(0, 4).be(0, 4).raw(samples.data(), samples.size());
        Builder chunks;
        chunks.id("COMM").be(comm.b.size(), 4).raw(comm.b.data(), comm.b.size());
        chunks.id("NAME").be(4, 4).id("Seed");
        chunks.id("SSND").be(ssnd.b.size(), 4).raw(ssnd.b.data(), ssnd.b.size());
        Builder file;
        file.id("FORM").be(chunks.b.size() + 4, 4).id(form).raw(chunks.b.data(), chunks.b.size());
        put("audio_file", std::string(form[3] == 'C' ? "sowt.aifc" : "s16.aiff"), file.b);
    }
    Builder fmt;
    fmt.le(1, 2).le(2, 2).le(48000, 4).le(48000 * 6, 4).le(6, 2).le(24, 2);
    Builder w64;
    w64.guid(dax::kWave64GuidFmt).le(fmt.b.size() + 24, 8).raw(fmt.b.data(), fmt.b.size());
    // 66 bytes of data (11 frames): no pad after the last chunk, as other
    // writers leave it.
    w64.guid(dax::kWave64GuidData).le(66 + 24, 8).raw(samples.data(), samples.size()).zeros(2);
    Builder wave64;
    wave64.guid(dax::kWave64GuidRiff).le(w64.b.size() + 40, 8).guid(dax::kWave64GuidWave).raw(w64.b.data(), w64.b.size());
    put("audio_file", "s24.w64", wave64.b);
    Builder rf64;
    Builder fmt16;
    fmt16.le(1, 2).le(2, 2).le(48000, 4).le(48000 * 4, 4).le(4, 2).le(16, 2);
    rf64.id("RF64").le(0xFFFFFFFFu, 4).id("WAVE").id("ds64").le(28, 4).le(4 + 36 + 24 + 8 + 64, 8).le(64, 8).le(16, 8);
    rf64.le(0, 4);
    rf64.id("fmt ").le(16, 4).raw(fmt16.b.data(), fmt16.b.size()).id("data").le(0xFFFFFFFFu, 4);
    rf64.raw(samples.data(), samples.size());
    put("audio_file", "s16.rf64", rf64.b);
}

// Tables as the project writes them.
void csvTables()
{
    dax::CCSVTable table;
    for (int r = 0; r < 6; ++r) {
        dax::CStringList* row = table.addRow();
        dax::strListAdd(*row, dax::strConstructFromInt(20 * (r + 1) * (r + 1)));
        dax::strListAdd(*row, dax::strFromFixedPoint(-600 + 150 * r, 2));
        dax::strListAddCStr(*row, r == 2 ? "a \"quoted\" cell; with separators, # and all" : "band");
    }
    dax::CWriteSeqBuffer w;
    table.write(w);
    put("csv", "table.csv", withSelector(1, bytesOf(w)));
    const std::string commas = "# frequency, level\n20,-60\n1000, 0.5\n\"2,5k\";3\n\n20000;-12 # top\n";
    put("csv", "commas.csv", withSelector(0x80, Bytes(commas.begin(), commas.end())));
}

Bytes bytesOf(const dax::ByteBuffer& b)
{
    return Bytes(b.data, b.data + b.size);
}

// Spectra as spectrum files hold them: a falling curve of 1025 bins, and one
// of 6 bins in the first writers' form (no backquote, no range).
void spectrumData()
{
    dax::CAudioVizDataSpectrum record;
    record.setBinCount(1025);
    for (int32_t i = 0; i < 1025; ++i)
        record.bins[i] = 1.0 / (1.0 + i);
    record.frequencyScale = 48000.0;
    record.blockLength = 2048;
    record.mode = 2;
    dax::CSpectrumData full;
    full.setFromSpectrum(record, dax::CString("Stereo"), dax::CString("L+R"), /*valuesAreLinear=*/true);
    dax::ByteBuffer block;
    if (dax::ErrorChain* e = full.saveToBuffer(block))
        fail("spectrum data", e);
    put("spectrum_data", "falling.aspc", withSelector(8, bytesOf(block)));
    dax::CWriteSeqBuffer w;
    const uint32_t version = 1;
    const double rate = 44100.0;
    const int32_t fft = 10;
    const int32_t mode = 1;
    const double seconds = 2.0;
    const int32_t count = 6;
    w.write(&version, 4);
    w.write(&rate, 8);
    w.write(&fft, 4);
    w.write(&mode, 4);
    w.write(&seconds, 8);
    w.writeString(dax::CString("Mono"));
    w.writeString(dax::CString("L"));
    w.write(&count, 4);
    const uint8_t codes[9] = {0xFF, 0x0F, 0x80, 0x00, 0x08, 0x40, 0x12, 0x34, 0x56};
    w.write(codes, 9);
    put("spectrum_data", "first-form.aspc", withSelector(1, bytesOf(w)));
}

// Palette data and a palette cache as the palette writes them: at the
// defaults, with a changed colour, and cut short.
void paletteSeeds()
{
    daxfuzz::PaletteFixture f;
    if (!f.palette) {
        fail("the palette fixture", nullptr);
        return;
    }
    const uint32_t noRecords[2] = {1, 0};
    dax::ByteBuffer empty(8);
    std::memcpy(empty.data, noRecords, 8);
    if (dax::ErrorChain* e = f.palette->applyPaletteBytes(empty))
        fail("applying the default palette", e);
    dax::ByteBuffer defaults, cache;
    if (dax::ErrorChain* e = f.palette->writePaletteData(defaults))
        fail("writing the palette data", e);
    f.palette->writeCacheData(cache);
    put("palette_data", "defaults.bin", bytesOf(defaults));
    put("palette_data", "no-records.bin", bytesOf(empty));
    Bytes cut = bytesOf(defaults);
    cut.resize(cut.size() / 2);
    put("palette_data", "cut.bin", cut);
    put("palette_cache", "cache.bin", bytesOf(cache));
    if (auto* panel = f.palette->colorsByName.find("Panel"))
        if (dax::ErrorChain* e = panel->value->setAttribute("tone", "102030", true))
            fail("changing a colour", e);
    dax::ByteBuffer changed, changedCache;
    if (dax::ErrorChain* e = f.palette->writePaletteData(changed))
        fail("writing the palette data", e);
    f.palette->writeCacheData(changedCache);
    put("palette_data", "changed.bin", bytesOf(changed));
    put("palette_cache", "changed.bin", bytesOf(changedCache));
}

void texts()
{
    const std::string source =
        "//$version 2\n"
        "object main.window /* a block\n comment */ {\n"
        "    title = \"Varnelle \\\"quoted\\\" \\x41\\u00e9\\n\" 'single';\n"
        "    size-x = 640 // line comment\n"
        "    word_with-dashes 0x1F -12.5e3\n"
        "}\n";
    const Bytes utf8(source.begin(), source.end());
    put("tokenizer", "utf8.txt", withSelector(0, utf8));
    put("tokenizer", "utf8-lines.txt", withSelector(0x80 | 0x20, utf8));
    put("tokenizer", "latin1.txt", withSelector(3, utf8));
    // 16-bit and 32-bit units of the same text, little-endian.
    Bytes u16, u32;
    for (unsigned char c : source) {
        u16.push_back(c), u16.push_back(0);
        u32.push_back(c), u32.push_back(0), u32.push_back(0), u32.push_back(0);
    }
    put("tokenizer", "units16.txt", withSelector(1, u16));
    put("tokenizer", "units32.txt", withSelector(2, u32));
    put("tokenizer", "units16-lines.txt", withSelector(0x80 | (2 << 3), u16));

    std::vector<std::string> numbers = {dax::strConstructFromInt(-2147483647 - 1).c_str(),
                                        dax::strConstructFromInt64(123456789012ll).c_str(),
                                        dax::strConstructFromInt(255, 4, 16).c_str(),
                                        dax::strFromFixedPoint(-12345, 3).c_str(),
                                        "1e308", "-0.0", "nan", "true", "  42  ", "0x7fffffff",
                                        // Titles at and beyond the ends of a ruler's range.
                                        "0", "-5", "4.5k", "1000000000k"};
    int k = 0;
    for (const std::string& n : numbers) {
        put("text", "number-" + std::to_string(k), withSelector(uint8_t(k), Bytes(n.begin(), n.end())));
        ++k;
    }
    const std::string message = "Unable to open file '%1' for reading (error %2). %% done, %9 missing, %\n"
                                "/tmp/some file\n2";
    put("text", "message", withSelector(0, Bytes(message.begin(), message.end())));
    const std::string pattern = "*.f?t\nbase_b.fnt\n6ba7b810-9dad-11d1-80b4-00c04fd430c8";
    put("text", "pattern", withSelector(0, Bytes(pattern.begin(), pattern.end())));

    // Mark-up as the text views lay it out and paste it.
    const std::vector<std::string> markup = {
        "x[B]bold[/B]y [I]it[/I] [C1]one [C2]two[/C2][/C1] x[SUP]2[/SUP]",
        "aaaa bbbb cccc dddd eeee ffff gggg hhhh",
        "ab[BR]cd\n[IMG=is.button#Color:Red] chip [IMG=is.button#HR:Action]",
        "[N/A]a[Q]b a[b [IMG=nosuch#X] [IMG=] []",
        "a[BR]b\r\ncd\r\n\r\nef",
        "h\xC3\xA9llo \xE2\x9C\x93 \xF0\x9F\x98\x80",
    };
    k = 0;
    for (const std::string& m : markup) {
        put("text_markup", "markup-" + std::to_string(k), withSelector(uint8_t(k * 37 + 2), Bytes(m.begin(), m.end())));
        ++k;
    }
}

// Host strings: the selector picks the call (fuzz_host_strings), the text
// follows as UTF-16 units, little-endian.
void hostStrings()
{
    const std::u16string texts[] = {u"Lead \u2014 Vocals", u"\u30DC\u30FC\u30AB\u30EB", u"Bass \U0001F3B8",
        u"\u22126", u"\u20136 dB", u"-6", u"0.5", std::u16string(u"a\xD800z"), std::u16string(128, u'\u2014')};
    int k = 0;
    for (const std::u16string& t : texts) {
        Bytes units;
        for (char16_t u : t)
            units.push_back(uint8_t(u & 0xFF)), units.push_back(uint8_t(u >> 8));
        for (uint8_t selector : {0, 1, 5})
            put("host_strings", "text-" + std::to_string(k) + "-" + std::to_string(selector), withSelector(selector, units));
        ++k;
    }
    const std::string editor = "editor";
    put("host_strings", "view", withSelector(2, Bytes(editor.begin(), editor.end())));
}

// Sets group 0 of a parameter of the fixture's main process.
void setValues(dax::CAudioWrapper& w, const char* rel, const std::vector<double>& values)
{
    dax::CAudioParam* p = w.treeContext.paramCollector->getParam((std::string("plugin.modMain.") + rel).c_str());
    if (!p)
        return fail(std::string("no parameter ") + rel, nullptr);
    dax::CAudioParamUpdate u;
    u.group = 0;
    u.elementCount = int32_t(values.size());
    u.isReplacing = true;
    u.setFormat(p->storage);
    u.values = values.data();
    p->applyUpdate(u, nullptr, dax::CAudioParamChangeContext {});
}

Bytes cut(const Bytes& b, size_t n)
{
    return Bytes(b.begin(), b.begin() + long(n < b.size() ? n : b.size()));
}

// The states the wrapper fixture saves (the selectors are the plug-in state
// target's: 0 a host stream, 1 memory, 2 to 5 the bank forms), with values
// away from the defaults and the routing of a host's stereo layout with a
// stereo side chain; and cut-off copies.
void pluginStates()
{
    std::string error;
    std::unique_ptr<daxfuzz::HostlessWrapper> w(daxfuzz::makeWrapper(error));
    if (!w)
        return fail("wrapper fixture: " + error, nullptr);
    setValues(*w, "gain", {2.5});
    setValues(*w, "bypass-enable", {1.0});
    {
        std::lock_guard<std::recursive_mutex> guard(w->wrapperMutex);
        for (const char* n : {"L", "R"})
            dax::strListAddCStr(w->inputChannelNames, n);
        for (const char* n : {"SC L", "SC R"})
            dax::strListAddCStr(w->sideChainChannelNames, n);
        w->channelNamesKnown = true;
        w->updateRouting(true, nullptr, nullptr);
    }
    dax::CWriteSeqBuffer sw;
    if (dax::ErrorChain* e = w->savePresetState(sw))
        return fail("plug-in state", e);
    const Bytes record = bytesOf(sw);
    // Host streams that deliver 3856 bytes, or one byte, at a time.
    put("plugin_state", "state-host", withSelector(15 << 3, record));
    put("plugin_state", "state-host-bytewise", withSelector(0, record));
    put("plugin_state", "state-memory", withSelector(1, record));
    for (size_t n : {size_t(6), size_t(12), record.size() / 2, record.size() - 5})
        put("plugin_state", "state-cut-" + std::to_string(n), withSelector(1, cut(record, n)));
    static const char* const forms[4] = {"preset", "preset-prefixed", "bank", "bank-prefixed"};
    for (int form = 0; form < 4; ++form) {
        dax::ByteBuffer blob;
        if (dax::ErrorChain* e = w->saveBankState(blob, form < 2, form % 2 == 1))
            return fail("plug-in bank state", e);
        const Bytes bytes(blob.data, blob.data + blob.size);
        put("plugin_state", forms[form], withSelector(uint8_t(2 + form), bytes));
        if (form == 3)
            for (size_t n : {size_t(16), size_t(28), bytes.size() / 2})
                put("plugin_state", std::string(forms[form]) + "-cut-" + std::to_string(n),
                    withSelector(uint8_t(2 + form), cut(bytes, n)));
    }
}

// Application-data items (the application-data target's selector: the item
// in steps of one, the rate in steps of five): texts in and out of range.
void appDataItems()
{
    struct Seed {
        uint8_t selector;
        const char* text;
    };
    const Seed seeds[] = {{0, "1.5"}, {0, "1,25"}, {5, "100000"}, {10, "1e300"}, {0, "-2"}, {0, "nan"},
        {1, "1"}, {6, "2147483647"}, {11, "-2147483648"}, {16, "3"}, {1, "abc"}, {2, "1"}, {7, "true"}};
    int k = 0;
    for (const Seed& seed : seeds) {
        const std::string t = seed.text;
        put("app_data", "item-" + std::to_string(k++), withSelector(seed.selector, Bytes(t.begin(), t.end())));
    }
    put("app_data", "preset-empty", withSelector(3, Bytes()));
    put("app_data", "ccmap-empty", withSelector(4, Bytes()));
}

// State-switch definitions: the ui-parameter fixture's switch, switches
// whose targets hold the switch, its bridge or one another, and switches
// with a state that cannot be applied.
void stateSwitches()
{
    const std::string states = "1\t\tui.panel.info\thint\thint=one\n"
                               "2\tui:meter1\t\t\n"
                               "3 4\tui:meter2\t\t\n"
                               " ui.single-bridge=5\t\tui.panel.info\thint\thint=nested\n"
                               "ui.flag-bridge!=!1 | ui.single-bridge[2]=0\t\tui.panel.spectrum\tkind\tkind=x\n"
                               "\t\tui.panel.info\thint\thint=none";
    const char* const targets[] = {"ui.panel.spectrum", "ui.sw", "ui", "ui.flag-bridge", "ui.panel ui.panel.spectrum",
        "ui.panel.spectrum ui.panel", "ui.sw.ui-param-dynamic", "ui.panel.spectrum ui.panel.spectrum"};
    int k = 0;
    for (const char* target : targets) {
        const std::string text = std::string(target) + "\nui.flag-bridge\n" + states;
        for (uint8_t selector : {uint8_t(4), uint8_t(0x45)})
            put("state_switch", "switch-" + std::to_string(k++), withSelector(selector, Bytes(text.begin(), text.end())));
    }
    // Default states that fail, each behind a state on the flag and before
    // one on the single bridge: built again, while the flag is not 4, the
    // new ui-param of the single bridge runs the failing state as it first
    // reads; built once, while the flag is 1, the failing state runs at the
    // first change.
    struct Failing {
        const char* target;
        const char* state;
    };
    const Failing failing[] = {
        {"", "\t\tui.panel.missing\thint\thint=x"},
        {"ui.panel.spectrum", "\tui:none\t\t"},
        {"ui.panel.missing", "\tui:meter1\t\t"},
        {"ui.flag-bridge", "\tui:meter1\t\t"},
        {"", "\t\tui.sw.ui-param-dynamic\tbridge\tbridge=ui.panel"},
        {"ui.panel.spectrum", "\tui:ui-param\t\t"},
        {"ui.sw.s3", "\tui:ui-param\t\t"},
    };
    k = 0;
    for (const Failing& f : failing) {
        const std::string tail =
            std::string("\n") + f.state + "\nui.single-bridge=3\t\tui.panel.info\ttag2\ttag2=three";
        const std::string head = std::string(f.target) + "\nui.flag-bridge\n";
        const std::string again = head + "4\t\tui.panel.info\thint\thint=four" + tail;
        const std::string once = head + "1\t\tui.panel.info\thint\thint=one" + tail;
        put("state_switch", "failing-again-" + std::to_string(k),
            withSelector(0x04, Bytes(again.begin(), again.end())));
        put("state_switch", "failing-once-" + std::to_string(k++), withSelector(0x84, Bytes(once.begin(), once.end())));
    }
}

// Host call sequences (the host-call target's bytes; every input starts
// from the instance set up in stereo at 8 kHz): blocks; a set-up in mono,
// blocks before and after; rates it refuses (and some it serves but the
// target leaves to the bundle tests); arrangements; state.
void hostCalls()
{
    // Call kinds: 0 set-up (rate index 0 = 8000, 1 = 11025, 3 = 22050, 6 =
    // 48000, 13 to 17 out of range), 1 processing, 3 arrangement (index 0
    // mono, 1 stereo, 5 5.1), 4 block, 7 state.
    const Bytes block = {4, 0, 2, 2, 1, 1, 0, 0, 100};
    auto setUp = [](uint8_t rate) { return Bytes {0, rate, 0, 2}; };
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    put("host_calls", "block", join({{1, 1}, block}));
    put("host_calls", "mono", join({{1, 1}, block, {1, 0}, {3, 0, 0, 0, 0}, setUp(0), {1, 1}, block}));
    put("host_calls", "other-rates", join({setUp(1), setUp(3), setUp(6), {1, 1}, block}));
    put("host_calls", "refused-rates", join({setUp(13), setUp(14), setUp(15), setUp(16), setUp(17), {1, 1}, block}));
    put("host_calls", "arrange-state", join({{3, 5, 1, 5, 1}, {1, 1}, block, {7}, block, {3, 1, 1, 1, 0}, setUp(0)}));
}

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_seeds <output folder> [compiled trees and bank records...]\n");
        return 2;
    }
    gOut = argv[1];
    std::vector<std::string> banks;
    for (int i = 2; i < argc; ++i) {
        const std::string path = argv[i];
        if (endsWith(path, ".cbf")) {
            banks.push_back(path);
            continue;
        }
        const Bytes tree = fileBytes(path);
        if (tree.empty()) {
            fail("reading " + path, nullptr);
            continue;
        }
        put("compiled_tree", path.substr(path.find_last_of('/') + 1), tree);
    }
    compressedRecords();
    parameterValues();
    presetsAndBanks(banks);
    writtenWaveFiles();
    otherContainers();
    csvTables();
    spectrumData();
    texts();
    hostStrings();
    pluginStates();
    appDataItems();
    stateSwitches();
    hostCalls();
    paletteSeeds();
    return gFailures == 0 ? 0 : 1;
}
