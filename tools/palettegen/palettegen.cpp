// palettegen: writes the colour theme's default application data from the
// product's palette, with the framework's own palette, so the embedded
// records are exactly what the editor reads.
//
//   dax-palettegen USER_INTERFACE_TREE SCHEMES OUTPUT_DIR
//
// USER_INTERFACE_TREE is the compiled UserInterface.xml; the palette
// "ui.palette" in it is loaded (every other node stays a plain object) and
// every colour is computed at its defaults. Written into OUTPUT_DIR:
//   AppDataLocal_uicolor-palette   the default palette data ("adat")
//   AppDataLocal_ui-palette-cache  the palette cache of every computed
//                                  colour ("adat")
//   AppDataGlobal_uicolor-presets  one unnamed bank of the UI-colour
//                                  registry's presets, one per scheme ("alst")
//
// SCHEMES lines (blank lines and lines starting with "#" are skipped):
//   registry ID PREFIX       presets are named ID:scheme; the values'
//                            definitions are PREFIX.mode-name and
//                            PREFIX.palette
//   scheme "NAME"            starts a scheme: the palette at its defaults
//   COLOUR KEY=VALUE...      changes one colour of the current scheme; keys
//                            tone (six hexadecimal digits), brightness,
//                            contrast, opacity, each only where the colour's
//                            editable features allow it
//
// Any error names the source line or the step and makes the tool exit with
// status 1, so a bad palette or scheme stops the build. The output is the
// same bytes on every run.
#include "Audio/AudioParamSharedParam.h"
#include "Audio/AudioPreset.h"
#include "Audio/AudioPresetBank.h"
#include "Core/Objects/ClassInfo.h"
#include "Core/Objects/NotifyServer.h"
#include "Core/Text/NumberText.h"
#include "Core/Objects/Object.h"
#include "Core/Streams/ResourceTable.h"
#include "UI/Theme/DynamicColor.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/Lists/ValueList.h"
#include "tools/common/DataRecords.h"

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace dax {
// The tool runs before the product's resources exist; it reads none.
const ResourceTableEntry embeddedResourceTable[] = {{nullptr, nullptr}};
} // namespace dax

namespace {

using dax::ByteBuffer;
using dax::CString;
using dax::ErrorChain;

struct Change {
    int line = 0;
    std::string colour;
    std::vector<std::pair<std::string, std::string>> values;
};

struct Scheme {
    std::string name;
    std::vector<Change> changes;
};

struct Source {
    std::string path;
    std::string registryId;
    std::string definitionPrefix;
    std::vector<Scheme> schemes;
};

bool fail(const std::string& where, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", where.c_str(), message.c_str());
    return false;
}

bool failChain(const std::string& where, ErrorChain* e)
{
    CString text;
    dax::releaseError(e, text, true);
    return fail(where, std::string(dax::strConstructNarrowed(text).c_str()));
}

std::string lineOf(const Source& s, int line)
{
    return s.path + ":" + std::to_string(line);
}

bool readQuoted(std::istringstream& in, std::string& out)
{
    in >> std::ws;
    if (in.get() != '"')
        return false;
    out.clear();
    for (int c = in.get(); c != EOF; c = in.get()) {
        if (c == '"')
            return true;
        out += char(c);
    }
    return false;
}

bool parseSource(Source& s)
{
    std::ifstream in(s.path);
    if (!in)
        return fail(s.path, "cannot read");
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        std::istringstream words(text);
        std::string word;
        if (!(words >> word) || word[0] == '#')
            continue;
        const std::string where = lineOf(s, line);
        if (word == "registry") {
            if (!(words >> s.registryId >> s.definitionPrefix) || (words >> word))
                return fail(where, "expected: registry ID PREFIX");
            continue;
        }
        if (word == "scheme") {
            Scheme scheme;
            if (!readQuoted(words, scheme.name) || scheme.name.empty() || (words >> word))
                return fail(where, "expected: scheme \"NAME\"");
            if (s.registryId.empty())
                return fail(where, "scheme before the registry line");
            for (const Scheme& other : s.schemes)
                if (other.name == scheme.name)
                    return fail(where, "scheme \"" + scheme.name + "\" given twice");
            s.schemes.push_back(scheme);
            continue;
        }
        if (s.schemes.empty())
            return fail(where, "colour '" + word + "' outside a scheme");
        Change change {line, word, {}};
        while (words >> word) {
            const size_t eq = word.find('=');
            if (eq == std::string::npos || eq == 0 || eq + 1 == word.size())
                return fail(where, "expected KEY=VALUE, not '" + word + "'");
            change.values.emplace_back(word.substr(0, eq), word.substr(eq + 1));
        }
        if (change.values.empty())
            return fail(where, "colour '" + change.colour + "' changes nothing");
        s.schemes.back().changes.push_back(change);
    }
    if (s.schemes.empty())
        return fail(s.path, "no scheme");
    return true;
}

// Applies one change to the palette's colour; only editable features.
bool applyChange(dax::CDynamicPalette& palette, const Change& c, const std::string& where)
{
    auto* node = palette.colorsByName.find(CString(c.colour.c_str()));
    if (!node)
        return fail(where, "no colour '" + c.colour + "' in the palette");
    dax::CDynamicColor* colour = node->value;
    for (const auto& [key, value] : c.values) {
        bool editable = false;
        ErrorChain* e = nullptr;
        if (key == "tone") {
            editable = colour->isEditTone;
            const int32_t tone = dax::parseTone(CString(value.c_str()));
            if (tone < 0 || value.size() != 6)
                return fail(where, "tone '" + value + "' is not six hexadecimal digits");
            if (editable)
                e = colour->setAttribute(CString("tone"), dax::toneToHexText(tone), true);
        } else if (key == "brightness" || key == "contrast" || key == "opacity") {
            editable = key == "brightness" ? colour->isEditBrightness
                                           : (key == "contrast" ? colour->isEditContrast : colour->isEditOpacity);
            bool ok = false;
            const double v = dax::strToDouble(CString(value.c_str()), &ok);
            if (!ok)
                return fail(where, key + " '" + value + "' is not a number");
            if (editable)
                e = colour->setAttrDouble(CString(key.c_str()), v, true);
        } else {
            return fail(where, "unknown key '" + key + "'");
        }
        if (!editable)
            return fail(where, "the " + key + " of '" + c.colour + "' is not editable, so no palette keeps it");
        if (e)
            return failChain(where, e);
    }
    return true;
}

// A preset value of one element in group 0: a text or a raw block.
bool makeValue(const std::string& definition, int32_t dataType, const std::string& text, const ByteBuffer& raw,
    ByteBuffer& out, const std::string& where)
{
    dax::CAudioParamStorage storage;
    storage.reset(1, dataType, /*singleGroup=*/true, /*singleElement=*/true);
    storage.setGroupCount(1);
    dax::CAudioParamData pool;
    const double id = dataType == dax::kParamDataString ? double(pool.addString(CString(text.c_str())))
                                                        : double(pool.addRawCopy(raw));
    if (!datarecords::setGroupValues(storage, 0, &id, 1, &pool))
        return fail(where, "value '" + definition + "' was not taken by its storage");
    storage.isDefined = true;
    if (ErrorChain* e = datarecords::presetValueBlob(CString(definition.c_str()), storage, out))
        return failChain(where, e);
    return true;
}

bool writeRecord(const std::string& dir, const char* file, const ByteBuffer& block, uint32_t recordId)
{
    const std::string path = dir + "/" + file;
    if (ErrorChain* e = datarecords::writeRecordFile(path, block, recordId))
        return failChain(path, e);
    return true;
}

// Loads the tree with only the palette's classes registered: every other
// node stays a plain object (and nothing opens a window or a channel).
dax::CObject* loadTree(const std::string& path)
{
    static const dax::ClassTable classes[] = {
        {"ui:dynamic-palette", &dax::createObjectOfClass<dax::CDynamicPalette>, &dax::CDynamicPalette::initClassInfo},
        {"ui:dynamic-color", &dax::createObjectOfClass<dax::CDynamicColor>, &dax::CDynamicColor::initClassInfo},
        {"ui:value-list-manual", &dax::createObjectOfClass<dax::CValueList>, &dax::CValueList::initClassInfo},
        {"", nullptr, nullptr},
    };
    dax::registerBaseClassInfo();
    if (ErrorChain* e = dax::registerClassTable(classes)) {
        failChain(path, e);
        return nullptr;
    }
    // Objects made before a shared tree exists would be read-only.
    auto* shared = new dax::CObject();
    shared->setupAsTreeRoot(nullptr);
    dax::setSharedTreeRoot(shared);
    auto* root = new dax::CObject();
    root->setupAsTreeRoot(new dax::CNotifyServer());
    if (ErrorChain* e = root->loadXMLData(CString(path.c_str()), false)) {
        failChain(path, e);
        root->destroy();
        return nullptr;
    }
    return root;
}

bool run(const std::string& treePath, Source& source, const std::string& outDir)
{
    if (!parseSource(source))
        return false;
    dax::CObject* root = loadTree(treePath);
    if (!root)
        return false;
    auto* palette = dynamic_cast<dax::CDynamicPalette*>(root->findObject(CString("ui.palette")));
    bool ok = palette != nullptr || fail(treePath, "no palette 'ui.palette'");

    // Every colour at its defaults, computed: data without records.
    ByteBuffer noRecords(8);
    const uint32_t header[2] = {dax::CDynamicPalette::kPaletteDataVersion, 0};
    for (int i = 0; i < 8; ++i)
        noRecords.data[i] = reinterpret_cast<const uint8_t*>(header)[i];
    ByteBuffer defaults, cache;
    if (ok)
        if (ErrorChain* e = palette->applyPaletteBytes(noRecords))
            ok = failChain(treePath, e);
    if (ok)
        if (ErrorChain* e = palette->writePaletteData(defaults))
            ok = failChain(treePath, e);
    if (ok)
        palette->writeCacheData(cache);

    dax::CAudioPresetBank bank;
    for (size_t k = 0; ok && k < source.schemes.size(); ++k) {
        const Scheme& scheme = source.schemes[k];
        const std::string where = source.path + ": scheme \"" + scheme.name + "\"";
        if (ErrorChain* e = palette->applyPaletteBytes(defaults)) {
            ok = failChain(where, e);
            break;
        }
        for (const Change& c : scheme.changes)
            ok = ok && applyChange(*palette, c, lineOf(source, c.line));
        ByteBuffer data, name, paletteValue;
        if (ok)
            if (ErrorChain* e = palette->writePaletteData(data))
                ok = failChain(where, e);
        ok = ok &&
            makeValue(source.definitionPrefix + ".mode-name", dax::kParamDataString, scheme.name, data, name, where);
        ok = ok && makeValue(source.definitionPrefix + ".palette", dax::kParamDataRaw, "", data, paletteValue, where);
        if (!ok)
            break;
        dax::CAudioPreset* preset = dax::presetArrayAddNew(bank.presets);
        preset->name = CString((source.registryId + ":" + scheme.name).c_str());
        dax::presetMapFindOrInsert(preset->values, CString("mode-name"))->value = std::move(name);
        dax::presetMapFindOrInsert(preset->values, CString("palette"))->value = std::move(paletteValue);
    }

    ByteBuffer presets;
    if (ok) {
        dax::CWriteSeqBuffer body;
        const uint32_t banks = 1;
        ErrorChain* e = body.write(&banks, 4);
        if (!e)
            e = bank.save(body);
        body.moveToBuffer(presets);
        if (e)
            ok = failChain(outDir, e);
    }
    ok = ok && writeRecord(outDir, "AppDataLocal_uicolor-palette", defaults, dax::CAudioParamSharedParam::kRawRecordId);
    ok = ok && writeRecord(outDir, "AppDataLocal_ui-palette-cache", cache, dax::CDynamicPalette::kCacheRecordId);
    ok = ok && writeRecord(outDir, "AppDataGlobal_uicolor-presets", presets, dax::kBankListRecordId);
    // The tool's palette keeps nothing in the user's settings.
    if (palette)
        palette->isCacheDirty = false;
    root->destroy();
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: dax-palettegen USER_INTERFACE_TREE SCHEMES OUTPUT_DIR\n");
        return 2;
    }
    // The palette reads the settings' palette cache when it starts: point
    // the settings at a folder that holds none, so the output never depends
    // on the machine that builds.
    const std::string settings = std::string(argv[3]) + "/palettegen-settings-none";
    setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
    Source source;
    source.path = argv[2];
    return run(argv[1], source, argv[3]) ? 0 : 1;
}
