#pragma once
// What the filter-response and graph tests share: the fixture tree
// Graph.xml shown through its renderer, a generator of fixed coefficients
// ("test:fltgen-coefs": one stage of numerator "b" and denominator "a",
// blank-separated; an empty "a" makes an FIR stage), and a stand-in control
// surface ("test:surface", a view with the surface's interface) whose
// answers the tests set.
#include "ControlsTestSupport.h"

#include "Audio/Filters/AudioFilterGen.h"
#include "UI/Visual/ControlSurfaceExtern.h"
#include "UI/Controls/Graphs/Graph.h"
#include "UI/Controls/Graphs/GraphLogLines.h"
#include "UI/Controls/Graphs/GraphSampleRate.h"
#include "UI/Visual/FilterResponse.h"
#include "UI/Params/MinMax.h"
#include "UI/Params/SampleRateMonitor.h"
#include "UI/Params/UIParam.h"

#include <string>
#include <vector>

namespace daxtest {

class CTestCoefGen : public dax::CAudioFilterGen {
public:
    void generate(dax::AudioFilterStageList& list, const dax::FilterGenParams& params, dax::AudioBufferPool* owner,
        double sampleRate) const override;
};

class CTestSurface : public dax::CView, public dax::CControlSurfaceExtern {
public:
    double getPointPosX(int32_t index) override;
    bool updateSelectedIndices(int32_t extraIndex, dax::CInlineArray<int32_t>& current,
        dax::CInlineArray<int32_t>& previous) override;
    dax::ErrorChain* refresh() override;

    std::vector<double> positions;  // per band
    std::vector<int32_t> selected;  // the selected bands (points)
    int refreshes = 0;

protected:
    bool isSelectionEmpty() override { return selected.empty(); }
    bool isInSelection(dax::CUIParam*, int32_t point) override;
};

struct GraphTree : ControlsTree {
    explicit GraphTree(double scale = 1.0, const char* fixture = "Graph.xml");

    dax::CFilterResponse* response() { return get<dax::CFilterResponse>("ui.resp"); }
    dax::CGraph* graph() { return get<dax::CGraph>("ui.main.graph"); }
    CTestSurface* controlSurface() { return get<CTestSurface>("ui.main.surface"); }
    dax::CSampleRateMonitor* monitor() { return get<dax::CSampleRateMonitor>("ui.monitor"); }
    dax::CMinMax* range(const char* name) { return get<dax::CMinMax>((std::string("ui.") + name).c_str()); }
    // Sets a simple ui-param of the response ("freq", "gain", "bw",
    // "filter-type", ...) as a control writes it; the error text.
    std::string set(const char* param, double value);
    // Sets the monitor's rates and announces them.
    void setRates(double host, double processing);
    // Sets the window clock the views read.
    void setTime(double seconds);
    // The palette colours of the graph views.
    void dressGraph();
    // Gives the bridge "ui.<name>-bridge" a parameter of one value per
    // element, single group, holding values, as the audio side would; the
    // ui-params on it are then asked whether they are usable.
    void feedBridge(const char* name, const std::vector<double>& values);
    // The values of a response array (empty for null).
    static std::vector<double> values(const dax::CInlineArray<double>* a);
};

} // namespace daxtest
