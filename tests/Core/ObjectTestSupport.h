#pragma once
// Shared set-up of the object-model tests: the class registry filled once
// from the generated tables, a shared tree, a console that collects log
// lines, and helpers for error chains.
#include "Core/System/ErrorChain.h"
#include "Core/System/Log.h"
#include "Core/Objects/NotifyServer.h"
#include "Core/Objects/Object.h"
#include "registry/ClassTables.h"
#include "support/ErrorText.h"
#include "support/Framework.h"

#include <string>
#include <vector>

namespace daxtest {

// Collects log lines while it is installed.
class LogCapture : public dax::CConsole {
public:
    LogCapture() { previous = dax::setConsoleSink(this); }
    ~LogCapture() override { dax::setConsoleSink(previous); }
    void clear() override { lines.clear(); }
    void writeLine(const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;

private:
    dax::CConsole* previous;
};

// A root with its own notify server, destroyed with the fixture.
struct TreeRoot {
    TreeRoot(bool withServer = true)
    {
        ensureRegistry();
        root = new dax::CObject();
        root->setupAsTreeRoot(withServer ? new dax::CNotifyServer() : nullptr);
    }
    ~TreeRoot()
    {
        if (root)
            root->destroy();
    }
    dax::CObject* add(dax::CObject* parent, const char* tag, const char* name)
    {
        dax::CObject* child = nullptr;
        dax::ErrorChain* e = parent->addChild(child, tag, name, false);
        if (e)
            dax::freeErrorChain(e);
        return child;
    }
    dax::CObject* root = nullptr;
};

} // namespace daxtest
