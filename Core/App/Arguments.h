#pragma once
// CArguments: checks a command line against argument definitions, gives each
// definition its value converted by type, and prints a help text.
// Positional arguments are required and come in order; options are named,
// may stand anywhere, and have a one-letter form ("-x value", "-xvalue") and
// a long form ("--name=value"; a boolean option may stand alone). Failures
// come back as error chains naming the argument and its position on the
// command line (positions count from 1; an option with a separate value
// token counts as one). A chain without a message means that help was
// printed and the program should stop.
#include "Core/System/ErrorChain.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Text/String.h"
#include "Core/Text/StringList.h"

#include <cstdint>
#include <cstdio>

namespace dax {

// The name printed after the copyright label of the help text.
extern const CString copyrightHolder;

class CArguments {
public:
    enum ArgType : int32_t {
        ArgAny = 0,          // any text, unchanged
        ArgFile = 1,         // a file name: not empty, no trailing slash
        ArgFileOrEmpty = 2,  // a file name that may be empty
        ArgFolder = 3,       // a folder: a slash is appended
        ArgCIdent = 4,       // a C identifier
        ArgBool = 5,
        ArgInt = 6,
        ArgDouble = 7,       // other values take any text too
    };

    union ArgValue {
        bool b;
        int32_t i;
        double d;
        uint64_t raw;
    };

    struct RequiredArg : CDaxMemAllocator {
        int32_t index = 0;  // place among the positional arguments, from 0
        CString name;
        int32_t type = 0;
        CString description;
        int32_t position = -1;
        ArgValue value{};
    };

    struct OptionArg : CDaxMemAllocator {
        const CString* shortName = nullptr;  // key of the one-letter name
        int32_t type = 0;
        CString description;
        CString valueText;                   // the default until given
        const CString* nameUsed = nullptr;   // key of the name given
        int32_t position = -1;               // -1 while absent
        ArgValue value{};
    };

    CArguments();
    CArguments(const CArguments&) = delete;
    CArguments& operator=(const CArguments&) = delete;
    ~CArguments();

    // ---- definitions ----
    RequiredArg* addRequired(const CString& name, int32_t type, const CString& description);
    // An option answering to its one-letter name and to each blank-separated
    // long name, with defaultText as its value until it is given.
    OptionArg* addOption(char32_t shortName, const CString& longNames, int32_t type, const CString& description,
                         const CString& defaultText);
    // The options "-h" and "--help" that print the full help.
    OptionArg* addHelpOption();
    // The double-dash form rejects name.
    void refuseLongForm(const CString& name);
    // tokens = argv[1..argc-1].
    void setCommandLine(int argc, const char* const* argv);

    // ---- checking ----
    ErrorChain* check();
    ErrorChain* parseArgValue(ArgValue& out, CString& text, int32_t type, const CString& name, int32_t position);

    // ---- help ----
    void printHelp(bool verbose);
    void printParagraph(const CString& text, bool indent, bool extraLine);
    // Prints one word at the running column, wrapping before column 80.
    // column is negative after a word that ended a sentence.
    void printWord(const CString& word, int32_t& column, bool indent);

    CStringList tokens;
    CString description;
    CString buildDate;  // "Mmm dd yyyy"
    CStringSet longFormRefused;
    CInlineArray<RequiredArg*> required;
    CInlineArray<OptionArg*> options;
    CStringKeyMap<OptionArg*> optionsByName;
    // Where the help goes; the standard output unless a caller redirects it.
    FILE* out = stdout;

private:
    ErrorChain* checkOption(int32_t& i, int32_t& p);
};

} // namespace dax
