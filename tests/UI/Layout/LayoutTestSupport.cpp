/*
 * Turns short texts such as "{w=200 h=100 {top w=full h=20}}" into a live tree of view areas and
 * prints the result of their layout as text that tests can compare. The description is cut into
 * tokens, parsed recursively into nodes, and each word is applied to its area through a setter;
 * match links are made last, when every area of the description exists. Layout then runs the
 * pending updates before it lists the rectangles. Nodes own the handler their area points to, so
 * destroyed nodes are kept until the tree itself goes.
 */
#include "UI/Layout/LayoutTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

using namespace dax;

namespace daxtest {

namespace {

// Braces are tokens of their own even without blanks around them, and runs of blanks give no empty
// tokens: "{w=2 {top}}" becomes "{", "w=2", "{", "top", "}", "}".
std::vector<std::string> tokenize(const std::string& text)
{
    std::vector<std::string> tokens;
    std::string word;
    auto flush = [&] {
        if (!word.empty())
            tokens.push_back(word);
        word.clear();
    };
    for (char c : text) {
        if (c == '{' || c == '}') {
            flush();
            tokens.emplace_back(1, c);
        } else if (c == ' ' || c == '\t' || c == '\n') {
            flush();
        } else {
            word += c;
        }
    }
    // A text need not end in a brace or a blank: the words given to addNode, such as "inline
    // w=10", would lose their last one without this.
    flush();
    return tokens;
}

// Splits at commas; a part that is not a number counts as 0, and an empty text gives an empty
// list, which sides() rejects.
std::vector<double> numbers(const std::string& text)
{
    std::vector<double> out;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ','))
        out.push_back(std::strtod(part.c_str(), nullptr));
    return out;
}

// One number for all four sides, or left, top, right, bottom.
std::vector<double> sides(const std::string& text)
{
    std::vector<double> v = numbers(text);
    if (v.size() == 1)
        return {v[0], v[0], v[0], v[0]};
    if (v.size() != 4)
        throw std::invalid_argument("four sides expected: " + text);
    return v;
}

bool isPercent(const std::string& v)
{
    return !v.empty() && v.back() == '%';
}
// strtod stops at the percent sign, so "50%" gives 50 and then 0.5, the fraction the percent
// setters are called with.
double percentOf(const std::string& v)
{
    return std::strtod(v.c_str(), nullptr) * 0.01;
}

// One code for both axes: -1 is the left or top edge, 1 the right or bottom edge, 0 the centre.
// The axis comes from the key, not from the word, so "ah=top" means the same as "ah=left".
int32_t alignmentCode(const std::string& v)
{
    if (v == "left" || v == "top")
        return -1;
    if (v == "right" || v == "bottom")
        return 1;
    if (v == "center")
        return 0;
    throw std::invalid_argument("alignment: " + v);
}

// %g drops trailing zeros, so whole coordinates print as "200" and fractions as "0.5". It keeps
// six significant digits; differences beyond that do not show in the compared text.
std::string number(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string rectText(const ViewRect& r)
{
    return number(r.x) + "," + number(r.y) + "," + number(r.width) + "x" + number(r.height);
}

// The size setters of one axis.
void applySize(CViewArea& a, bool width, const std::string& v)
{
    // The order of the tests matters: "compact:50%" also ends in a percent sign and has to be
    // caught before the plain percent case. Its prefix is 8 characters long, which leaves "50%".
    // Whatever matches no keyword is read as a number.
    if (v == "compact")
        width ? a.setWidthCompact() : a.setHeightCompact();
    else if (v.rfind("compact:", 0) == 0)
        width ? a.setWidthCompactPercent(percentOf(v.substr(8))) : a.setHeightCompactPercent(percentOf(v.substr(8)));
    else if (v == "balanced")
        width ? a.setWidthBalanced() : a.setHeightBalanced();
    else if (v == "full")
        width ? a.setWidthFull() : a.setHeightFull();
    else if (isPercent(v))
        width ? a.setWidthPercent(percentOf(v)) : a.setHeightPercent(percentOf(v));
    else
        width ? a.setWidth(std::strtod(v.c_str(), nullptr)) : a.setHeight(std::strtod(v.c_str(), nullptr));
}

void applyMin(CViewArea& a, bool width, const std::string& v)
{
    if (v == "compact")
        width ? a.setMinWidthCompact() : a.setMinHeightCompact();
    else if (v == "balanced")
        width ? a.setMinWidthBalanced() : a.setMinHeightBalanced();
    else if (isPercent(v))
        width ? a.setMinWidthPercent(percentOf(v)) : a.setMinHeightPercent(percentOf(v));
    else
        width ? a.setMinWidth(std::strtod(v.c_str(), nullptr)) : a.setMinHeight(std::strtod(v.c_str(), nullptr));
}

void applyMax(CViewArea& a, bool width, const std::string& v)
{
    if (isPercent(v))
        width ? a.setMaxWidthPercent(percentOf(v)) : a.setMaxHeightPercent(percentOf(v));
    else
        width ? a.setMaxWidth(std::strtod(v.c_str(), nullptr)) : a.setMaxHeight(std::strtod(v.c_str(), nullptr));
}

// Built once, on the first call. A match is not listed because it needs a target as well as a
// placement; the constructor sets both.
const std::map<std::string, int32_t>& placementWords()
{
    static const std::map<std::string, int32_t> words = {
        {"inline", kPlacementInline},
        {"full", kPlacementFull},
        {"top", kPlacementTop},
        {"bottom", kPlacementBottom},
        {"left", kPlacementLeft},
        {"right", kPlacementRight},
        {"overlay", kPlacementOverlay},
        {"window-overlay", kPlacementWindowOverlay},
        {"scroller-h", kPlacementScrollerH},
        {"scroller-v", kPlacementScrollerV},
        {"scroller-p", kPlacementScrollerP},
    };
    return words;
}

} // namespace

// Counts whole lines equal to the text, not lines that merely contain it.
int CapturedLog::count(const std::string& text) const
{
    int n = 0;
    for (const std::string& line : lines)
        if (line == text)
            ++n;
    return n;
}

LayoutTree::LayoutTree(const std::string& description)
{
    const std::vector<std::string> tokens = tokenize(description);
    size_t pos = 0;
    parseNode(tokens, pos, nullptr);
    if (pos != tokens.size())
        throw std::invalid_argument("text after the root node: " + description);
    // A follower may be described before its target, so the names are resolved only after the
    // whole text is parsed. A name that does not exist throws in area(). Because this runs only
    // here, a match word passed to addNode is recorded but not linked.
    for (auto& [follower, target] : matches) {
        follower->area->setMatchTarget(&area(target));
        follower->area->setPlacement(kPlacementMatch);
    }
}

LayoutTree::~LayoutTree()
{
    if (rootNode)
        destroyNode(rootNode);
}

// Reads one node from its opening to its closing brace and leaves `pos` behind it. The node's own
// words must come before its first child, since after a child only another child or the closing
// brace is accepted.
void LayoutTree::parseNode(const std::vector<std::string>& tokens, size_t& pos, LayoutNode* parent)
{
    if (pos >= tokens.size() || tokens[pos] != "{")
        throw std::invalid_argument("'{' expected");
    ++pos;
    std::string name;
    std::vector<std::string> words;
    while (pos < tokens.size() && tokens[pos] != "{" && tokens[pos] != "}") {
        if (tokens[pos][0] == '#')
            name = tokens[pos].substr(1);
        else
            words.push_back(tokens[pos]);
        ++pos;
    }
    // Unnamed areas take the next free letter.
    while (name.empty() && parent) {
        // Letters already in use are skipped: after a child named #a the next unnamed one is b.
        // Only names made so far are known here, so a later #a that meets an automatic a is
        // refused by makeNode.
        name = std::string(1, char('a' + autoName++));
        if (nodes.count(name))
            name.clear();
    }
    // Only an unnamed root gets here without a name; the loop above has named every child.
    if (name.empty())
        name = "R";
    // The node is made before its children are parsed because their areas take this one as parent.
    // It also gives the parent its letter before its children.
    LayoutNode& node = makeNode(parent, name, words);
    while (pos < tokens.size() && tokens[pos] == "{")
        parseNode(tokens, pos, &node);
    if (pos >= tokens.size() || tokens[pos] != "}")
        throw std::invalid_argument("'}' expected");
    ++pos;
}

LayoutNode& LayoutTree::makeNode(LayoutNode* parent, const std::string& name, const std::vector<std::string>& words)
{
    if (nodes.count(name))
        throw std::invalid_argument("two areas named " + name);
    auto owned = std::make_unique<LayoutNode>();
    LayoutNode& node = *owned;
    node.name = name;
    node.parent = parent;
    node.handler.name = CString(name.c_str());
    bool scrollable = false;
    // Whether an area scrolls is an argument of its constructor, so the words are searched for it
    // before the area exists. applyWord then accepts the word and does nothing with it.
    for (const std::string& w : words)
        scrollable = scrollable || w == "scroll";
    node.area = std::make_unique<CViewArea>(&node.handler, parent ? parent->area.get() : nullptr, scrollable);
    if (parent)
        parent->children.push_back(&node);
    else
        rootNode = &node;
    // The map owns the node on the heap, so the raw pointers in `children`, `parent` and `matches`
    // stay valid when the map changes.
    nodes[name] = std::move(owned);
    for (const std::string& w : words)
        applyWord(node, w);
    return node;
}

void LayoutTree::applyWord(LayoutNode& node, const std::string& word)
{
    CViewArea& a = *node.area;
    // Without an equals sign the key is the whole word and the value is empty. Placements are
    // looked up by the whole word first, then the flags and the key=value pairs; a word that fits
    // none throws, so a typing error does not go unnoticed.
    const size_t eq = word.find('=');
    const std::string key = word.substr(0, eq);
    const std::string v = eq == std::string::npos ? std::string() : word.substr(eq + 1);
    auto placement = placementWords().find(word);
    if (placement != placementWords().end()) {
        a.setPlacement(placement->second);
    } else if (word == "scroll") {
    } else if (word == "vert") {
        a.setInlineVertical(true);
    } else if (word == "nr") {
        a.setNewInlineRow(true);
    } else if (word == "hidden") {
        a.setVisible(false);
    } else if (key == "match") {
        matches.emplace_back(&node, v);
    } else if (key == "w" || key == "h") {
        applySize(a, key == "w", v);
    } else if (key == "minw" || key == "minh") {
        applyMin(a, key == "minw", v);
    } else if (key == "maxw" || key == "maxh") {
        applyMax(a, key == "maxw", v);
    } else if (key == "cw") {
        a.setCompactWidth(std::strtod(v.c_str(), nullptr));
    } else if (key == "ch") {
        a.setCompactHeight(std::strtod(v.c_str(), nullptr));
    } else if (key == "ib") {
        const std::vector<double> s = sides(v);
        a.setInnerBorderLeft(s[0]);
        a.setInnerBorderTop(s[1]);
        a.setInnerBorderRight(s[2]);
        a.setInnerBorderBottom(s[3]);
    } else if (key == "ob") {
        const std::vector<double> s = sides(v);
        a.setOuterBorderLeft(s[0]);
        a.setOuterBorderTop(s[1]);
        a.setOuterBorderRight(s[2]);
        a.setOuterBorderBottom(s[3]);
    } else if (key == "spread") {
        const std::vector<double> s = sides(v);
        a.setSpreadLeft(s[0]);
        a.setSpreadTop(s[1]);
        a.setSpreadRight(s[2]);
        a.setSpreadBottom(s[3]);
    } else if (key == "ah") {
        a.setAlignmentH(alignmentCode(v));
    } else if (key == "av") {
        a.setAlignmentV(alignmentCode(v));
    } else if (key == "iah") {
        a.setInlineAlignmentH(alignmentCode(v));
    } else if (key == "iav") {
        a.setInlineAlignmentV(alignmentCode(v));
    } else if (key == "sw") {
        a.setScrollerWidth(std::strtod(v.c_str(), nullptr));
    } else if (key == "sh") {
        a.setScrollerHeight(std::strtod(v.c_str(), nullptr));
    } else if (key == "ox") {
        a.setOffsetX(std::strtod(v.c_str(), nullptr));
    } else if (key == "oy") {
        a.setOffsetY(std::strtod(v.c_str(), nullptr));
    } else if (key == "rx") {
        a.setRatioX(std::strtod(v.c_str(), nullptr));
    } else if (key == "ry") {
        a.setRatioY(std::strtod(v.c_str(), nullptr));
    } else if (key == "mrx") {
        a.setMinRatioX(std::strtod(v.c_str(), nullptr));
    } else if (key == "mry") {
        a.setMinRatioY(std::strtod(v.c_str(), nullptr));
    } else if (key == "unclip") {
        a.setUnclipLevel(int32_t(std::strtol(v.c_str(), nullptr, 10)));
    } else if (key == "scale") {
        // Two numbers are needed, the scale and the pixel factor; at() throws if one is missing.
        const std::vector<double> s = numbers(v);
        a.setScale(s.at(0), s.at(1));
    } else {
        throw std::invalid_argument("unknown word: " + word);
    }
}

LayoutNode& LayoutTree::node(const std::string& name)
{
    auto it = nodes.find(name);
    if (it == nodes.end())
        throw std::invalid_argument("no area named " + name);
    return *it->second;
}

CViewArea& LayoutTree::area(const std::string& name)
{
    return *node(name).area;
}
RecordingHandler& LayoutTree::handler(const std::string& name)
{
    return node(name).handler;
}

// Adds one child at the end of an existing parent, which must be known by name. Words are split as
// in a description, but a brace or a #name is not understood here and throws as an unknown word.
LayoutNode& LayoutTree::addNode(const std::string& parent, const std::string& name, const std::string& words)
{
    std::vector<std::string> w;
    for (const std::string& t : tokenize(words))
        w.push_back(t);
    return makeNode(&node(parent), name, w);
}

void LayoutTree::destroyNode(LayoutNode* n)
{
    // Children go first, so no area outlives its parent. Each call removes the child from this
    // list, which is what ends the loop.
    while (!n->children.empty())
        destroyNode(n->children.back());
    if (n->parent) {
        auto& siblings = n->parent->children;
        for (size_t i = 0; i < siblings.size(); ++i)
            if (siblings[i] == n) {
                siblings.erase(siblings.begin() + long(i));
                break;
            }
    }
    // The area is destroyed while its handler, a member of the node, still exists.
    n->area.reset();
    if (n == rootNode)
        rootNode = nullptr;
    // The node (with its handler) lives on until the tree goes: a handler
    // may destroy its own area while it runs.
    auto it = nodes.find(n->name);
    // Moving the node out of the map also frees its name for a later addNode.
    graveyard.push_back(std::move(it->second));
    nodes.erase(it);
}

void LayoutTree::destroy(const std::string& name)
{
    destroyNode(&node(name));
}

// Runs the pending updates and returns their error message, empty on success. It needs a root,
// unlike rects(), which gives an empty text without one.
std::string LayoutTree::update()
{
    return messageOf(rootNode->area->performUpdates());
}

// Appends the node and then its children, depth first, in the order of the child list. The clip
// follows in brackets only when it differs from the area, as in "s:-50,0,200x50[0,0,100x50]".
void LayoutTree::listNode(const LayoutNode* n, std::string& out) const
{
    const CViewArea& a = *n->area;
    if (!out.empty())
        out += ' ';
    out += n->name + ":" + rectText(a.areaRect);
    const ViewRect& c = a.clipRect;
    const ViewRect& r = a.areaRect;
    if (c.x != r.x || c.y != r.y || c.width != r.width || c.height != r.height)
        out += "[" + rectText(c) + "]";
    for (const LayoutNode* child : n->children)
        listNode(child, out);
}

std::string LayoutTree::rects() const
{
    std::string out;
    if (rootNode)
        listNode(rootNode, out);
    return out;
}

// After a failed update the rectangles are left out, so a half-finished layout cannot pass for a
// result.
std::string LayoutTree::layout()
{
    const std::string error = update();
    return error.empty() ? rects() : "error: " + error;
}

} // namespace daxtest
