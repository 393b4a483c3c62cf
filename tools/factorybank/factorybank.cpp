// factorybank: writes the factory bank and the default application-data bank
// lists from their readable source, with the framework's own preset and bank
// writers, so the embedded records are exactly what the loaders read.
//
//   dax-factorybank SOURCE OUTPUT_DIR
//
// Source lines (blank lines and lines starting with "#" are skipped):
//   record bank "FILE"          a bank record ("abnk") written to OUTPUT_DIR/FILE;
//                               it holds the one bank that follows
//   record list "FILE"          a bank-list record ("alst"): every bank that follows
//   record string "FILE" = "TEXT"
//                               a single-string record ("dstr"): the text as the
//                               application-data stores read a string item
//   bank "NAME"                 starts a bank of the current record
//   registry ID PREFIX          presets that follow are named ID:display name; a
//                               value's definition name is PREFIX.key
//   preset "NAME"               starts a preset of the current bank
//   value KEY [OPTIONS] = GROUPS
//                               one stored value of the current preset. OPTIONS:
//                               esize=N (floats per element, default 1), string,
//                               single-group, single-element. GROUPS are separated
//                               by "|"; a group lists its elements' numbers (esize
//                               of them per element) or, for string values, quoted
//                               texts.
//
// Any error names the source line and makes the tool exit with status 1, so
// a bad source stops the build instead of embedding a broken bank.
#include "Audio/AudioPresetBank.h"
#include "Audio/AudioParamStorage.h"
#include "Core/App/AppData.h"
#include "Core/Memory/ByteBuffer.h"
#include "Core/System/ErrorChain.h"
#include "Core/Streams/File.h"
#include "Core/Streams/ResourceTable.h"
#include "Core/Streams/WriteSeqBuffer.h"
#include "tools/common/DataRecords.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace dax {
// The tool runs before the product's resources exist; it reads none.
const ResourceTableEntry embeddedResourceTable[] = {{nullptr, nullptr}};
} // namespace dax

namespace {

using dax::CAudioPreset;
using dax::CAudioPresetBank;
using dax::CString;
using dax::ErrorChain;

struct Record {
    bool isList = false;
    std::string file;
    std::vector<std::unique_ptr<CAudioPresetBank>> banks;
    bool isString = false;
    std::string text;
};

struct Parser {
    std::string path;
    int line = 0;
    std::vector<Record> records;
    std::string registryId;
    std::string definitionPrefix;
    bool registrySet = false;

    bool fail(const std::string& message) const
    {
        std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), line, message.c_str());
        return false;
    }
    CAudioPresetBank* currentBank() const
    {
        return records.empty() || records.back().banks.empty() ? nullptr : records.back().banks.back().get();
    }
    CAudioPreset* currentPreset() const
    {
        CAudioPresetBank* bank = currentBank();
        return bank && bank->count() > 0 ? bank->preset(bank->count() - 1) : nullptr;
    }
};

// Reads one word or one quoted text ("\"" and "\\" escape) from in.
bool readToken(std::istringstream& in, std::string& out, bool& quoted)
{
    out.clear();
    quoted = false;
    in >> std::ws;
    if (in.peek() != '"')
        return bool(in >> out);
    quoted = true;
    in.get();
    for (int c = in.get(); c != EOF; c = in.get()) {
        if (c == '"')
            return true;
        if (c == '\\') {
            c = in.get();
            if (c == EOF)
                return false;
        }
        out += char(c);
    }
    return false;
}

bool readQuoted(std::istringstream& in, std::string& out)
{
    bool quoted = false;
    return readToken(in, out, quoted) && quoted;
}

bool atEnd(std::istringstream& in)
{
    in >> std::ws;
    return in.peek() == EOF;
}

struct ValueFormat {
    int32_t esize = 1;
    int32_t dtype = dax::kParamDataFloat;
    bool singleGroup = false;
    bool singleElement = false;
};

// The stored value: the definition's name, then the storage blob of every group.
bool buildValue(Parser& p, const std::string& key, const ValueFormat& f,
                const std::vector<std::vector<std::string>>& groups, dax::ByteBuffer& out)
{
    if (f.singleGroup && groups.size() != 1)
        return p.fail("value '" + key + "' is single-group but has " + std::to_string(groups.size()) + " groups");
    dax::CAudioParamStorage storage;
    storage.reset(f.esize, f.dtype, f.singleGroup, f.singleElement);
    storage.setGroupCount(int32_t(groups.size()));
    for (size_t g = 0; g < groups.size(); ++g) {
        const std::vector<std::string>& items = groups[g];
        if (items.size() % size_t(f.esize) != 0)
            return p.fail("value '" + key + "' group " + std::to_string(g) + " does not hold whole elements");
        const int32_t elements = int32_t(items.size() / size_t(f.esize));
        if (f.singleElement && elements != 1)
            return p.fail("value '" + key + "' is single-element but group " + std::to_string(g) + " has " +
                          std::to_string(elements));
        if (elements == 0)
            continue;
        dax::CAudioParamData pool;
        std::vector<double> values;
        for (const std::string& item : items) {
            if (f.dtype == dax::kParamDataString) {
                values.push_back(double(pool.addString(CString(item.c_str()))));
                continue;
            }
            char* end = nullptr;
            const double v = std::strtod(item.c_str(), &end);
            if (item.empty() || *end != '\0')
                return p.fail("value '" + key + "': '" + item + "' is not a number");
            values.push_back(v);
        }
        if (!datarecords::setGroupValues(storage, int32_t(g), values.data(), elements, &pool))
            return p.fail("value '" + key + "' was not taken by its storage");
    }
    storage.isDefined = true;
    const std::string definition = p.definitionPrefix + "." + key;
    if (ErrorChain* e = datarecords::presetValueBlob(CString(definition.c_str()), storage, out)) {
        dax::CString text;
        dax::releaseError(e, text, true);
        return p.fail("value '" + key + "' could not be written");
    }
    return true;
}

bool parseValue(Parser& p, std::istringstream& in)
{
    CAudioPreset* preset = p.currentPreset();
    if (!preset)
        return p.fail("value outside a preset");
    std::string key;
    if (!(in >> key) || key == "=")
        return p.fail("value without a key");
    ValueFormat f;
    std::string word;
    while (in >> word && word != "=") {
        if (word.rfind("esize=", 0) == 0) {
            f.esize = std::atoi(word.c_str() + 6);
            if (f.esize < 1 || f.esize > dax::CAudioParamStorage::kMaxElementSize)
                return p.fail("bad element size '" + word + "'");
        } else if (word == "string") {
            f.dtype = dax::kParamDataString;
        } else if (word == "single-group") {
            f.singleGroup = true;
        } else if (word == "single-element") {
            f.singleElement = true;
        } else {
            return p.fail("unknown value option '" + word + "'");
        }
    }
    if (word != "=")
        return p.fail("value '" + key + "' without '='");
    if (f.dtype == dax::kParamDataString && f.esize != 1)
        return p.fail("string value '" + key + "' with an element size other than 1");
    std::vector<std::vector<std::string>> groups(1);
    std::string token;
    bool quoted = false;
    while (!atEnd(in)) {
        if (!readToken(in, token, quoted))
            return p.fail("unterminated text in value '" + key + "'");
        if (!quoted && token == "|") {
            groups.emplace_back();
            continue;
        }
        if (quoted != (f.dtype == dax::kParamDataString))
            return p.fail("value '" + key + "': '" + token + "' does not suit the value's type");
        groups.back().push_back(token);
    }
    const CString ckey(key.c_str());
    if (preset->values.find(ckey))
        return p.fail("value '" + key + "' given twice");
    dax::ByteBuffer blob;
    if (!buildValue(p, key, f, groups, blob))
        return false;
    dax::presetMapFindOrInsert(preset->values, ckey)->value = std::move(blob);
    return true;
}

bool parseLine(Parser& p, const std::string& text)
{
    std::istringstream in(text);
    std::string word;
    if (!(in >> word) || word[0] == '#')
        return true;
    std::string arg;
    if (word == "record") {
        std::string kind;
        if (!(in >> kind) || (kind != "bank" && kind != "list" && kind != "string") || !readQuoted(in, arg))
            return p.fail("expected: record bank|list \"FILE\" or record string \"FILE\" = \"TEXT\"");
        if (arg.empty() || arg.find('/') != std::string::npos || arg[0] == '.')
            return p.fail("record file '" + arg + "' must be a plain file name");
        Record r {kind == "list", arg, {}, kind == "string", {}};
        if (r.isString) {
            std::string eq;
            if (!(in >> eq) || eq != "=" || !readQuoted(in, r.text) || !atEnd(in))
                return p.fail("expected: record string \"FILE\" = \"TEXT\"");
        } else if (!atEnd(in)) {
            return p.fail("expected: record bank|list \"FILE\"");
        }
        p.records.push_back(std::move(r));
        return true;
    }
    if (word == "bank") {
        if (!readQuoted(in, arg) || !atEnd(in))
            return p.fail("expected: bank \"NAME\"");
        if (p.records.empty())
            return p.fail("bank outside a record");
        Record& r = p.records.back();
        if (r.isString)
            return p.fail("a string record holds no bank");
        if (!r.isList && !r.banks.empty())
            return p.fail("a bank record holds one bank");
        r.banks.push_back(std::make_unique<CAudioPresetBank>());
        r.banks.back()->name = CString(arg.c_str());
        return true;
    }
    if (word == "registry") {
        if (!(in >> p.registryId >> p.definitionPrefix) || !atEnd(in))
            return p.fail("expected: registry ID PREFIX");
        p.registrySet = true;
        return true;
    }
    if (word == "preset") {
        if (!readQuoted(in, arg) || !atEnd(in))
            return p.fail("expected: preset \"NAME\"");
        CAudioPresetBank* bank = p.currentBank();
        if (!bank)
            return p.fail("preset outside a bank");
        if (!p.registrySet)
            return p.fail("preset before any registry line");
        const std::string full = p.registryId + ":" + arg;
        dax::presetArrayAddNew(bank->presets)->name = CString(full.c_str());
        return true;
    }
    if (word == "value")
        return parseValue(p, in);
    return p.fail("unknown line '" + word + "'");
}

uint32_t recordIdOf(const Record& r)
{
    if (r.isString)
        return dax::kAppDataStringId;
    return r.isList ? dax::kBankListRecordId : dax::kBankRecordId;
}

bool writeRecord(const Record& r, const std::string& outDir)
{
    dax::CWriteSeqBuffer body;
    ErrorChain* e = nullptr;
    if (r.isString)
        e = body.writeString(CString(r.text.c_str())); // as saveAppDataString writes it
    if (r.isList) {
        const uint32_t n = uint32_t(r.banks.size());
        e = body.write(&n, 4);
    }
    for (size_t i = 0; !e && i < r.banks.size(); ++i)
        e = r.banks[i]->save(body);
    dax::ByteBuffer block;
    body.moveToBuffer(block);
    const std::string path = outDir + "/" + r.file;
    if (!e)
        e = datarecords::writeRecordFile(path, block, recordIdOf(r));
    if (e) {
        dax::CString text;
        dax::releaseError(e, text, true);
        std::fprintf(stderr, "factorybank: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: dax-factorybank SOURCE OUTPUT_DIR\n");
        return 2;
    }
    Parser p;
    p.path = argv[1];
    std::ifstream in(p.path);
    if (!in) {
        std::fprintf(stderr, "factorybank: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string text;
    while (std::getline(in, text)) {
        ++p.line;
        if (!parseLine(p, text))
            return 1;
    }
    for (const Record& r : p.records) {
        if (!r.isList && !r.isString && r.banks.size() != 1) {
            std::fprintf(stderr, "%s: record '%s' holds no bank\n", argv[1], r.file.c_str());
            return 1;
        }
        if (!writeRecord(r, argv[2]))
            return 1;
    }
    return 0;
}
