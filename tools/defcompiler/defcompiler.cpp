// dax-defcompiler: compiles a definition XML file into the compiled tree
// format that CObject::loadXMLData reads.
//
//   dax-defcompiler <input.xml> <output>
//
// XML form:
//   - every element is an object: its element name is the tag ("core:object"),
//     its attribute "name" the object's name, every other attribute an
//     attribute of the object (all written, empty and "false" values too);
//   - an element "template" is a run-time template: it holds exactly one
//     element, the template's root, and nothing else but its "name";
//   - the root element stands for the object that the tree is loaded into;
//   - text between elements must be blank.
//
// Compiled form (little-endian):
//   u32 string count n, u32 table size S, n x u32 offsets (from the byte
//   after S), NUL-terminated UTF-8 strings (string 0 is empty); then the root
//   node at 8 + S. A node: u16 tag, u16 name, u8 kind. Kind 0 (element):
//   u16 attribute count, (u16 name, u16 value) pairs, u16 child count, the
//   children. Kind 1 (content): u16 content name (the tag of the body's
//   root), i32 length L, L bytes holding one complete node.
#include <expat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Element {
    std::string tag;
    std::string name;
    std::vector<std::pair<std::string, std::string>> attrs;
    std::vector<std::unique_ptr<Element>> children;
    long line = 0;
};

struct ParseState {
    XML_Parser parser = nullptr;
    std::unique_ptr<Element> root;
    std::vector<Element*> open;
    std::string error;
};

void fail(ParseState& st, const std::string& message)
{
    if (st.error.empty())
        st.error = "line " + std::to_string(XML_GetCurrentLineNumber(st.parser)) + ": " + message;
    XML_StopParser(st.parser, XML_FALSE);
}

void XMLCALL onStart(void* user, const XML_Char* tag, const XML_Char** attrs)
{
    auto& st = *static_cast<ParseState*>(user);
    if (!st.error.empty())
        return;
    auto el = std::make_unique<Element>();
    el->tag = tag;
    el->line = XML_GetCurrentLineNumber(st.parser);
    for (int i = 0; attrs[i]; i += 2) {
        if (std::strcmp(attrs[i], "name") == 0)
            el->name = attrs[i + 1];
        else
            el->attrs.emplace_back(attrs[i], attrs[i + 1]);
    }
    Element* raw = el.get();
    if (st.open.empty()) {
        if (el->tag == "template")
            return fail(st, "the root element cannot be a template");
        st.root = std::move(el);
    } else {
        Element* parent = st.open.back();
        if (parent->tag == "template" && !parent->children.empty())
            return fail(st, "a template holds exactly one element");
        parent->children.push_back(std::move(el));
    }
    if (raw->tag == "template" && !raw->attrs.empty())
        return fail(st, "a template carries no attribute but its name");
    st.open.push_back(raw);
}

void XMLCALL onEnd(void* user, const XML_Char*)
{
    auto& st = *static_cast<ParseState*>(user);
    // Expat may still report the end of an element after a stop.
    if (!st.error.empty() || st.open.empty())
        return;
    Element* el = st.open.back();
    if (el->tag == "template" && el->children.size() != 1)
        return fail(st, "template '" + el->name + "' must hold exactly one element");
    st.open.pop_back();
}

void XMLCALL onText(void* user, const XML_Char* text, int len)
{
    auto& st = *static_cast<ParseState*>(user);
    for (int i = 0; i < len; ++i) {
        char c = text[i];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return fail(st, "text is not allowed between elements");
    }
}

class Writer {
public:
    std::string error;

    uint16_t stringIndex(const std::string& s)
    {
        auto it = m_index.find(s);
        if (it != m_index.end())
            return it->second;
        if (m_strings.size() >= 0x10000) {
            if (error.empty())
                error = "more than 65536 different strings";
            return 0;
        }
        uint16_t i = uint16_t(m_strings.size());
        m_strings.push_back(s);
        m_index.emplace(s, i);
        return i;
    }

    // Appends the node of el to out.
    void node(const Element& el, std::vector<uint8_t>& out)
    {
        put16(out, stringIndex(el.tag));
        put16(out, stringIndex(el.name));
        if (el.tag == "template") {
            const Element& body = *el.children.front();
            out.push_back(1);
            put16(out, stringIndex(body.tag));
            std::vector<uint8_t> bytes;
            node(body, bytes);
            if (bytes.size() > 0x7FFFFFFF)
                return setError(el, "template body larger than 2 GB");
            put32(out, uint32_t(bytes.size()));
            out.insert(out.end(), bytes.begin(), bytes.end());
            return;
        }
        out.push_back(0);
        if (el.attrs.size() > 0xFFFF)
            return setError(el, "more than 65535 attributes");
        put16(out, uint16_t(el.attrs.size()));
        for (const auto& [name, value] : el.attrs) {
            put16(out, stringIndex(name));
            put16(out, stringIndex(value));
        }
        if (el.children.size() > 0xFFFF)
            return setError(el, "more than 65535 children");
        put16(out, uint16_t(el.children.size()));
        for (const auto& child : el.children)
            node(*child, out);
    }

    // The string table: count, size, offsets, pool.
    std::vector<uint8_t> table() const
    {
        std::vector<uint8_t> offsets, pool;
        const size_t poolStart = m_strings.size() * 4;
        for (const std::string& s : m_strings) {
            put32(offsets, uint32_t(poolStart + pool.size()));
            pool.insert(pool.end(), s.begin(), s.end());
            pool.push_back(0);
        }
        std::vector<uint8_t> out;
        put32(out, uint32_t(m_strings.size()));
        put32(out, uint32_t(offsets.size() + pool.size()));
        out.insert(out.end(), offsets.begin(), offsets.end());
        out.insert(out.end(), pool.begin(), pool.end());
        return out;
    }

private:
    static void put16(std::vector<uint8_t>& out, uint16_t v)
    {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    static void put32(std::vector<uint8_t>& out, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    }
    void setError(const Element& el, const std::string& what)
    {
        if (error.empty())
            error = "line " + std::to_string(el.line) + ": " + what;
    }

    std::vector<std::string> m_strings{std::string()};
    std::map<std::string, uint16_t> m_index{{std::string(), 0}};
};

int usage()
{
    std::fprintf(stderr, "usage: dax-defcompiler <input.xml> <output>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return usage();
    const char* inPath = argv[1];
    const char* outPath = argv[2];

    std::ifstream in(inPath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot be read\n", inPath);
        return 1;
    }
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    ParseState st;
    st.parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(st.parser, &st);
    XML_SetElementHandler(st.parser, onStart, onEnd);
    XML_SetCharacterDataHandler(st.parser, onText);
    bool parsed = XML_Parse(st.parser, xml.data(), int(xml.size()), XML_TRUE) == XML_STATUS_OK;
    if (!parsed && st.error.empty())
        st.error = "line " + std::to_string(XML_GetCurrentLineNumber(st.parser)) + ": " +
                   XML_ErrorString(XML_GetErrorCode(st.parser));
    XML_ParserFree(st.parser);
    if (!st.error.empty() || !st.root) {
        std::fprintf(stderr, "%s: %s\n", inPath, st.error.empty() ? "no root element" : st.error.c_str());
        return 1;
    }

    Writer writer;
    std::vector<uint8_t> nodes;
    writer.node(*st.root, nodes);
    if (!writer.error.empty()) {
        std::fprintf(stderr, "%s: %s\n", inPath, writer.error.c_str());
        return 1;
    }
    std::vector<uint8_t> out = writer.table();
    out.insert(out.end(), nodes.begin(), nodes.end());

    // Written under a temporary name and renamed, so that a failed run never
    // leaves a half-written tree for the resource packer.
    std::string tmp = std::string(outPath) + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
        if (!f) {
            std::fprintf(stderr, "%s: cannot be written\n", tmp.c_str());
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), outPath) != 0) {
        std::fprintf(stderr, "%s: cannot be renamed to %s\n", tmp.c_str(), outPath);
        std::remove(tmp.c_str());
        return 1;
    }
    return 0;
}
