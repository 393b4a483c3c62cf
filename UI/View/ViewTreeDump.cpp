// CView::dumpViewTree: a view and everything below it as an indented,
// XML-like listing in the log, a debugging aid.
#include "UI/View/View.h"

#include "Core/System/Log.h"
#include "UI/View/ViewArea.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace dax {

namespace {

// One log line, formatted into the log's line buffer (longer lines are cut).
void dumpLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void dumpLine(const char* format, ...)
{
    char line[kLogLineBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    writeLogLine(line, true);
}

// 8-bit text of a string that may be stored with 32-bit characters.
std::string narrow(const CString& s)
{
    const CString n = strConstructNarrowed(s);
    return std::string(n.c_str());
}

} // namespace

ErrorChain* CView::dumpViewTree(CObject* subject, int32_t level, const CStringList* extraLines)
{
    if (!subject)
        subject = this;
    const std::string tagText = narrow(subject->tag);
    if (level == 0)
        dumpLine("<%s> // %s", tagText.c_str(), narrow(subject->getFullName()).c_str());
    const std::string prefix(level < 0 ? 0 : size_t(level + 1) * 4, ' ');
    if (extraLines)
        for (int32_t i = 0; i < extraLines->count(); ++i)
            dumpLine("%s%s", prefix.c_str(), narrow((*extraLines)[i]).c_str());
    if (auto* view = dynamic_cast<CView*>(subject); view && view->area)
        view->area->dump(CString(prefix.c_str()));
    for (CAttrMapNode* n = subject->attributes.first(); n; n = CAttrMap::next(n))
        dumpLine("%s%s=\"%s\"", prefix.c_str(), narrow(n->key).c_str(), narrow(n->value.getText()).c_str());
    for (CObject* child : subject->children) {
        const std::string childTag = narrow(child->tag);
        dumpLine("%s<%s>    ", prefix.c_str(), childTag.c_str());
        if (auto* view = dynamic_cast<CView*>(child)) {
            if (ErrorChain* e = view->dumpViewTree(nullptr, level + 1, nullptr))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
        } else if (ErrorChain* e = dumpViewTree(child, level + 1, nullptr)) {
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        }
        dumpLine("%s</%s>    ", prefix.c_str(), childTag.c_str());
    }
    if (level == 0)
        dumpLine("</%s>", tagText.c_str());
    return nullptr;
}

} // namespace dax
