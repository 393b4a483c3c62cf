// CSV files of the control surface's current layer. "csv-table-format" 1
// is a curve of (frequency; value) rows for a layer of one two-value
// parameter, 2 a table of bands (frequency; y; bandwidth; dynamics; filter
// mode) for a layer of one parameter per property; other values switch the
// files off. Cells hold the parameters' value texts and are read back
// through the same texts, so a saved file loads back unchanged. A load
// replaces the layer's points as one undo entry; a save replaces the file
// whole, so a failed write leaves the user's file as it was.
#include "UI/Controls/ControlSurface/ControlSurfaceEvents.h"

#include "Core/Objects/AttrMap.h"
#include "Core/Streams/File.h"
#include "Core/Text/NumberText.h"
#include "Other/CSVTable.h"
#include "UI/Window/FileDialog.h"
#include "UI/Params/MinMax.h"
#include "UI/Params/ParamBridge.h"
#include "UI/Params/UIParam.h"

#include <cmath>

namespace dax {

namespace {

// One row of a load; its texts stay in the table's row.
struct CsvCurvePoint {
    double x = 0.0;
    int32_t row = -1; // format 1: cell 2 is the value text
    double y = 0.0;
    double bw = 0.0;
    double dyn = 0.0;
    bool hasMode = false; // format 2: cell 5, else "Peaking"
};

// A cell's value text read by the parameter's bridge; false for text that
// does not parse. A parameter without a bridge reads as 0.
bool parseCell(CUIParam* param, int32_t valueIndex, const CString& text, double& out)
{
    out = 0.0;
    return !param || !param->bridge || param->bridge->parseValueText(valueIndex, text, out);
}

double toNorm(CUIParam* param, int32_t valueIndex, double plain)
{
    return param && param->bridge ? param->bridge->clampedPlainToNorm(valueIndex, plain) : 0.0;
}

// Forwards to the file and remembers that a write failed (the table logs
// and drops the errors of its lines).
class CheckedStream : public COutputStream {
public:
    explicit CheckedStream(COutputStream& target) : out(target) { }
    ErrorChain* write(const void* src, int32_t count) override
    {
        ErrorChain* e = out.write(src, count);
        failed = failed || e;
        return e;
    }
    COutputStream& out;
    bool failed = false;
};

ErrorChain* writeTable(COutputStream& out, const void* context)
{
    CheckedStream checked(out);
    const_cast<CCSVTable*>(static_cast<const CCSVTable*>(context))->write(checked);
    if (checked.failed)
        return DAX_NEW_ERROR("@daxstr_CControlSurfaceEvents_performCsvSave_WriteError The table could not be written.");
    return nullptr;
}

int32_t tableFormat(CObject& surface)
{
    const int32_t f = surface.getAttrInt("csv-table-format");
    return f == 1 || f == 2 ? f : 0;
}

} // namespace

ErrorChain* CControlSurfaceEvents::openCsvDialog(bool save)
{
    FileDialogRequest request;
    request.mode = save ? platform::FileDialogMode::kSave : platform::FileDialogMode::kOpen;
    request.folder = CString(".");
    strMapFindOrInsertCStr(request.fileTypes, "csv")->value = CString("Comma-separated values file");
    request.eventName = CString(save ? "on-csv-save" : "on-csv-load");
    if (ErrorChain* e = CFileDialog::openDialog(this, request))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CControlSurfaceEvents::onCsvLoad()
{
    return openCsvDialog(false);
}

ErrorChain* CControlSurfaceEvents::onCsvSave()
{
    return openCsvDialog(true);
}

ErrorChain* CControlSurfaceEvents::runCsvError(const char* command)
{
    if (ErrorChain* e = runCommand(CString(command), nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CControlSurfaceEvents::performCsvLoad(CAttrMap& args)
{
    const int32_t format = tableFormat(*this);
    SurfaceLayerData* L = layerAt(currentLayerIndex);
    if (!format || !L)
        return nullptr;
    CCSVTable table;
    if (ErrorChain* e = table.readFile(attrArgText(args, "path") + attrArgText(args, "filename"))) {
        freeErrorChain(e);
        return runCsvError("error-csv-load");
    }
    CUIParam* xy = L->param(LayerParam::kXY);
    // A curve file needs the curve's parameter: without it only the count
    // would change, to a number of points that are not there.
    if (format == 1 && !xy)
        return runCsvError("error-csv-load");
    CUIParam* px = L->param(LayerParam::kX);
    CUIParam* py = L->param(LayerParam::kY);
    CUIParam* pbw = L->param(LayerParam::kBw);
    CUIParam* pdyn = L->param(LayerParam::kDyn);
    CUIParam* pmode = L->param(LayerParam::kFilterMode);

    if (format == 1) {
        bool has20 = false, has20000 = false;
        for (int32_t i = 0; i < table.rowCount(); ++i) {
            const CStringList& row = table.row(i);
            bool ok = false;
            const double x = row.count() > 0 ? strToDouble(row[0], &ok) : 0.0;
            if (!ok || !(x > 19.99 && x < 20000.01))
                continue;
            has20 = has20 || std::fabs(x - 20.0) < 0.01;
            has20000 = has20000 || std::fabs(x - 20000.0) < 0.01;
        }
        for (const char* end : {"20.0", "20000.0"}) {
            if (end[2] == '.' ? has20 : has20000)
                continue;
            CStringList* row = table.addRow();
            strListAdd(*row, CString(end));
            strListAdd(*row, CString("0.0"));
        }
    }
    table.sortByColumn(0, true);

    const CString peaking("Peaking");
    CInlineArray<CsvCurvePoint> points;
    for (int32_t i = 0; i < table.rowCount(); ++i) {
        const CStringList& row = table.row(i);
        bool ok = false;
        double x = row.count() >= 2 ? strToDouble(row[0], &ok) : 0.0;
        if (!ok || !std::isfinite(x))
            continue;
        CsvCurvePoint p;
        if (format == 1) {
            if (std::fabs(x - 20.0) < 0.1)
                x = 20.0;
            else if (std::fabs(x - 20000.0) < 0.1)
                x = 20000.0;
            double value = 0.0;
            if (x < 20.0 || x > 20000.0 || !parseCell(xy, 1, row[1], value))
                continue;
            for (int32_t k = points.count - 1; k >= 0; --k)
                if (std::fabs(points[k].x - x) < 0.1)
                    points.removeAt(k);
            p.x = x;
            p.row = i;
        } else {
            if (x < 20.0 || x > 96000.0 || row.count() < 3)
                continue;
            p.x = x;
            if (!parseCell(py, 0, row[1], p.y) || !parseCell(pbw, 0, row[2], p.bw))
                continue;
            const CString dynText = row.count() >= 4 ? row[3] : (pdyn ? pdyn->formatDefaultValue(0, 0, -1) : CString());
            if (!parseCell(pdyn, 0, dynText, p.dyn))
                p.dyn = 0.0;
            p.row = i;
            p.hasMode = row.count() >= 5;
            // A mode the file names must parse; the default name may not
            // exist in the layer's list and then gives mode 0.
            double mode = 0.0;
            if (p.hasMode && !parseCell(pmode, 0, row[4], mode))
                continue;
        }
        points.append(p);
    }

    // A layer holds no more points than its count allows.
    const int32_t n = points.count;
    CUIParam* countParam = L->param(LayerParam::kCount);
    if (countParam && n > int32_t(std::lround(countParam->getMaxValue(0))))
        return runCsvError("error-csv-load");

    if (ErrorChain* e = setFreeformDrawing(currentLayerIndex, false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CUIParam* written[6] = {};
    int32_t writtenCount = 0;
    if (format == 1)
        written[writtenCount++] = xy;
    else
        for (CUIParam* p : {px, py, pbw, pdyn, pmode})
            written[writtenCount++] = p;
    for (int32_t k = 0; k < writtenCount; ++k)
        if (written[k])
            changeSet.addParam(written[k]);
    if (countParam) {
        changeSet.addParam(countParam);
        UIParamValue count;
        count.values[0] = double(n);
        countParam->setValue(0, -1, count);
    }
    CInlineArray<UIParamValue> values;
    values.setCount(n, UIParamValue());
    auto writeParam = [&](CUIParam* param, auto fill) {
        if (!param)
            return;
        for (int32_t k = 0; k < n; ++k) {
            values[k] = UIParamValue();
            fill(points[k], values[k]);
        }
        param->setNormValues(0, n, values.items, true, -1);
    };
    if (format == 1) {
        writeParam(xy, [&](const CsvCurvePoint& p, UIParamValue& v) {
            double value = 0.0;
            parseCell(xy, 1, table.row(p.row)[1], value);
            v.values[0] = toNorm(xy, 0, p.x);
            v.values[1] = toNorm(xy, 1, value);
        });
    } else {
        writeParam(px, [&](const CsvCurvePoint& p, UIParamValue& v) { v.values[0] = toNorm(px, 0, p.x); });
        writeParam(py, [&](const CsvCurvePoint& p, UIParamValue& v) { v.values[0] = toNorm(py, 0, p.y); });
        writeParam(pbw, [&](const CsvCurvePoint& p, UIParamValue& v) { v.values[0] = toNorm(pbw, 0, p.bw); });
        writeParam(pdyn, [&](const CsvCurvePoint& p, UIParamValue& v) { v.values[0] = toNorm(pdyn, 0, p.dyn); });
        writeParam(pmode, [&](const CsvCurvePoint& p, UIParamValue& v) {
            double mode = 0.0;
            parseCell(pmode, 0, p.hasMode ? table.row(p.row)[4] : peaking, mode);
            v.values[0] = toNorm(pmode, 0, mode);
        });
    }
    changeSet.commit(CString("CSV file load"));
    return nullptr;
}

ErrorChain* CControlSurfaceEvents::performCsvSave(CAttrMap& args)
{
    const int32_t format = tableFormat(*this);
    SurfaceLayerData* L = layerAt(currentLayerIndex);
    if (!format || !L)
        return nullptr;
    CUIParam* xy = L->param(LayerParam::kXY);
    // Without its ranges, or a curve without its parameter, the layer has
    // nothing a file could hold: nothing is written and the user is told.
    if (!L->minMaxX.resolve() || !L->minMaxY.resolve() || (format == 1 && !xy))
        return runCsvError("error-csv-save");

    CCSVTable table;
    for (int32_t i = 0; i < L->pointCount; ++i) {
        CStringList* row = table.addRow();
        if (format == 1) {
            strListAdd(*row, xy->formatValue(i, 0, -1, 3));
            strListAdd(*row, xy->formatValue(i, 1, -1, 3));
            continue;
        }
        const LayerParam columns[5] = {
            LayerParam::kX, LayerParam::kY, LayerParam::kBw, LayerParam::kDyn, LayerParam::kFilterMode};
        int32_t last = -1;
        for (int32_t c = 0; c < 5; ++c)
            if (L->param(columns[c]))
                last = c;
        for (int32_t c = 0; c <= last; ++c) {
            CUIParam* p = L->param(columns[c]);
            strListAdd(*row, p ? p->formatValue(i, 0, -1, 3) : CString());
        }
    }
    table.sortByColumn(0, true);
    const CString file = attrArgText(args, "path") + attrArgText(args, "filename");
    if (ErrorChain* e = replaceFile(file, &writeTable, &table)) {
        freeErrorChain(e);
        return runCsvError("error-csv-save");
    }
    return nullptr;
}

} // namespace dax
