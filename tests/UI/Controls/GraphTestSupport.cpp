/*
 * Lets tests drive a loaded fixture by hand and read back what its views computed. GraphTree's
 * constructor passes the class table to the base tree together with the fixture, so markup can
 * create the coefficient generator by name. Its setters then look up objects by path and write
 * parameters, rates, clock or palette into them. CTestSurface answers from plain vectors that a
 * test fills beforehand.
 */
#include "GraphTestSupport.h"

#include "Audio/AudioParamInfo.h"
#include "Audio/AudioParamStorage.h"
#include "Core/Text/NumberText.h"
#include "UI/Params/ParamBridge.h"
#include "Core/Text/StringList.h"
#include "support/TestClasses.h"

#include <algorithm>

using namespace dax;

namespace daxtest {

namespace {

// Appends without clearing, so callers pass a fresh vector: "1 0.5" adds 1.0 and 0.5.
void readList(const CString& text, std::vector<double>& out)
{
    CStringList parts;
    strSplit(text, parts, U' ', true, true);
    for (int32_t i = 0; i < parts.count(); ++i)
        out.push_back(strToDouble(parts[i]));
}

// The entry with null pointers ends the table, so new classes go before it.
const ClassTable graphTestClasses[] = {
    {"test:fltgen-coefs", &createObjectOfClass<CTestCoefGen>, &CObject::initClassInfo},
    {"", nullptr, nullptr},
};

} // namespace

void CTestCoefGen::generate(
    AudioFilterStageList& list, const FilterGenParams&, AudioBufferPool*, double) const
{
    std::vector<double> b, a;
    // Attributes are read on every call, so a changed "b" or "a" shows in the next generate(). The
    // cast is there because this override is const.
    readList(const_cast<CTestCoefGen*>(this)->getAttrString("b"), b);
    readList(const_cast<CTestCoefGen*>(this)->getAttrString("a"), a);
    AudioFilterStage* stage = list.appendStage();
    setFilterCoefs(stage->numerator, b.data(), int32_t(b.size()));
    setFilterCoefs(stage->denominator, a.data(), int32_t(a.size()));
}

bool CTestSurface::isInSelection(CUIParam*, int32_t point)
{
    return std::find(selected.begin(), selected.end(), point) != selected.end();
}

// An index outside positions, such as -1, gives 0.0.
double CTestSurface::getPointPosX(int32_t index)
{
    return index >= 0 && size_t(index) < positions.size() ? positions[size_t(index)] : 0.0;
}

// With selected {1, 3}, extraIndex 2 and current {1, 3}, previous becomes {1, 3}, current {1, 3,
// 2}, and the result is true. Repeating the call returns false and leaves both lists alone. Order
// counts: {3, 1} differs from {1, 3}.
bool CTestSurface::updateSelectedIndices(int32_t extraIndex, CInlineArray<int32_t>& current,
    CInlineArray<int32_t>& previous)
{
    std::vector<int32_t> next = selected;
    if (extraIndex >= 0 && std::find(next.begin(), next.end(), extraIndex) == next.end())
        next.push_back(extraIndex);
    if (std::vector<int32_t>(current.begin(), current.end()) == next)
        return false;
    // The old list must be saved before current is overwritten below.
    previous.count = 0;
    for (int32_t v : current)
        previous.append(v);
    current.count = 0;
    for (int32_t v : next)
        current.append(v);
    return true;
}

ErrorChain* CTestSurface::refresh()
{
    ++refreshes;
    return nullptr;
}

GraphTree::GraphTree(double scale, const char* fixture) : ControlsTree(withTestClasses(graphTestClasses, fixture), scale)
{
}

void GraphTree::feedBridge(const char* name, const std::vector<double>& values)
{
    auto* bridge = get<CParamBridge>((std::string("ui.") + name + "-bridge").c_str());
    if (!bridge) {
        ADD_FAILURE() << "no bridge " << name;
        return;
    }
    // Made on the first feed only; later feeds keep the same info.
    if (!bridge->info) {
        bridge->info = new CAudioParamInfo;
        bridge->info->elementSize = 1;
        bridge->info->isSingleGroup = true;
    }
    bridge->storage.reset(1, 0, true, false);
    CAudioParamUpdate update;
    update.elementCount = int32_t(values.size());
    update.isReplacing = true;
    update.isSingleGroup = true;
    // Points into the caller's vector, which must outlive applyUpdate().
    update.values = values.data();
    bridge->storage.applyUpdate(update);
    // Comes last, so the parameters are checked against the filled info and storage.
    for (CUIParam* p : bridge->uiParams)
        p->checkActive();
}

std::string GraphTree::set(const char* param, double value)
{
    // "freq" becomes "ui.resp.freq-param"; an unknown name returns "no freq" instead of failing
    // the test here.
    CObject* p = find((std::string("ui.resp.") + param + "-param").c_str());
    if (!p)
        return std::string("no ") + param;
    return takeText(p->setAttrDouble("shared-attribute-value", value, true));
}

void GraphTree::setRates(double host, double processing)
{
    CSampleRateMonitor* m = monitor();
    // Both rates are stored before the announcement, so listeners never see a new one beside an
    // old one.
    m->hostSampleRate = host;
    m->processSampleRate = processing;
    freeErrorChain(m->notifyListeners(CString("update"), false));
}

void GraphTree::setTime(double seconds)
{
    shared->sharedClock = seconds;
}

void GraphTree::dressGraph()
{
    color("GraphLines", 60, 60, 70);
    color("MaxFrequencyLine", 200, 40, 40);
    color("GraphCurrentLines", 250, 220, 80);
    color("GraphCurrentAltLines", 80, 200, 250);
    color("GraphSummaryLines", 240, 240, 240);
    color("GraphSummaryAltLines", 120, 120, 240);
    color("GraphWeightedLines", 90, 250, 120);
    color("CSPointMod", 255, 0, 0); // no hue turn, full saturation
    // A colour set in code is new to the palette; a theme's would have been
    // there when the graph looked its tint up.
    if (CGraph* g = graph())
        g->findColorModifier();
}

// Returns a copy, which stays valid when the source array is recomputed.
std::vector<double> GraphTree::values(const CInlineArray<double>* a)
{
    return a ? std::vector<double>(a->begin(), a->end()) : std::vector<double>();
}

} // namespace daxtest
