/*
 * Turns a command line into typed values using definitions added beforehand, and prints wrapped
 * help text from the same definitions. The order of use is to add the definitions, call
 * setCommandLine(), then check(), and read the values afterwards. check() walks the tokens and
 * hands those that start with a dash to checkOption(), which removes them from the list, so the
 * positional tokens are left at the indexes of their definitions. A second pass runs
 * parseArgValue() over the positional texts and over each option's text, given or default. Help
 * output goes through printWord(), which carries the running column from word to word.
 */
#include "Core/App/Arguments.h"

#include "Core/Streams/Bundle.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StrAppendCodePoint.h"
#include "Core/Text/StringUtils.h"

namespace dax {

const CString copyrightHolder("Daxmoor");

namespace {

CString intText(int32_t v)
{
    return strConstructFromInt(v);
}

// Compares code points directly, so accented letters do not count as letters in a C identifier,
// whatever the locale.
bool isAsciiLetter(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A start at or past the end gives an empty string, as for "-x" with from = 2, where no value is
// attached.
CString tail(const CString& s, int32_t from)
{
    return from >= s.length() ? CString() : strConstructSubstring(s, from, s.length() - from);
}

} // namespace

// ---- definitions ----

CArguments::CArguments() : buildDate(__DATE__) {}

// Frees the definitions through the two arrays rather than optionsByName, where one option sits
// under several names and would be deleted more than once. Pointers returned by addRequired() and
// addOption() die here.
CArguments::~CArguments()
{
    for (RequiredArg* r : required)
        delete r;
    for (OptionArg* o : options)
        delete o;
}

CArguments::RequiredArg* CArguments::addRequired(const CString& name, int32_t type, const CString& text)
{
    auto* r = new RequiredArg();
    // Taken before the append, so the first definition gets 0 and the order of addRequired() calls
    // sets the order on the command line.
    r->index = required.count;
    r->name = name;
    r->type = type;
    r->description = text;
    required.append(r);
    return r;
}

CArguments::OptionArg* CArguments::addOption(char32_t shortName, const CString& longNames, int32_t type,
                                             const CString& text, const CString& defaultText)
{
    auto* o = new OptionArg();
    o->type = type;
    o->description = text;
    o->valueText = defaultText;
    CString letter;
    strAppendCodePoint(letter, shortName);
    // A name defined twice finds the later option, while the earlier one stays in options and is
    // still converted and freed.
    auto* node = optionsByName.findOrInsert(letter);
    node->value = o;
    // Points into the map's node, so keys must stay where they are while more names are inserted;
    // checkOption() also compares this address.
    o->shortName = &node->key;
    CStringList names;
    strSplit(longNames, names, ' ', true, true);
    for (int32_t i = 0; i < names.count(); ++i)
        optionsByName.findOrInsert(names[i])->value = o;
    options.append(o);
    return o;
}

CArguments::OptionArg* CArguments::addHelpOption()
{
    // The default has to be valid boolean text, because check() converts the defaults of absent
    // options as well.
    return addOption('h', "help", ArgBool, "-h, --help: prints this help.", "false");
}

void CArguments::refuseLongForm(const CString& name)
{
    longFormRefused.findOrInsert(name);
}

void CArguments::setCommandLine(int argc, const char* const* argv)
{
    strListClear(tokens);
    // Starts at 1 because argv[0] stands for the program, not for an argument.
    for (int i = 1; i < argc; ++i)
        strListAddCStr(tokens, argv[i]);
}

// ---- checking ----

ErrorChain* CArguments::check()
{
    // A bare call of a program that needs arguments gets the short help and a chain without a
    // message.
    if (required.count > 0 && tokens.count() == 0) {
        printHelp(false);
        printParagraph("Please specify --help or -h to get the command line information.", false, false);
        return createError(nullptr, __FILE__, __LINE__, emptyString, emptyString);
    }
    // i indexes the shrinking token list and so counts the positional tokens kept, while p counts
    // places as the user typed them. With one required argument and an integer option x, "in.txt
    // -x 5" gives in.txt position 1 and x position 2, and ends with i = 1, p = 3 and one token
    // left.
    int32_t p = 1;
    int32_t i = 0;
    while (i < tokens.count()) {
        // Trimmed in place, because the value pass below reads the positional text from this list.
        tokens[i] = strConstructTrimmed(tokens[i]);
        const CString& token = tokens[i];
        // An empty token is positional. A positional text cannot start with a dash: "-5" is looked
        // up as option 5.
        if (token.isEmpty() || token.charAt(0) != '-') {
            if (i >= required.count)
                return DAX_NEW_ERROR("@daxstr_CArguments_check_TooManyArguments Too many arguments specified in the "
                                     "command line at position %1.",
                                     intText(p));
            required[i]->position = p;
            ++i;
            ++p;
            continue;
        }
        // i stays put on success: the option's token was removed, so the next one has moved to i.
        DAX_TRY(checkOption(i, p));
    }
    // The options are gone by now, so this counts positional tokens; too many of them was caught
    // in the loop.
    if (tokens.count() < required.count)
        return DAX_NEW_ERROR(
            "@daxstr_CArguments_check_NotEnoughArguments Not enough required arguments specified in the command line.");
    for (RequiredArg* r : required) {
        // Clears the whole union, so types that store nothing in it read as zero and narrower
        // types leave no stale bytes.
        r->value.raw = 0;
        DAX_TRY(parseArgValue(r->value, tokens[r->index], r->type, r->name, r->position));
    }
    for (OptionArg* o : options) {
        // An absent option sends its default text through the same conversion, so a bad default
        // fails here too, reported under the one-letter name with position -1.
        o->value.raw = 0;
        DAX_TRY(parseArgValue(o->value, o->valueText, o->type, o->nameUsed ? *o->nameUsed : *o->shortName,
                              o->position));
    }
    return nullptr;
}

// One option token at i (and its separate value token, if any).
ErrorChain* CArguments::checkOption(int32_t& i, int32_t& p)
{
    // A copy, because this function removes entries from tokens and a reference might not outlast
    // that.
    const CString token = tokens[i];
    if (token.length() == 1)
        return DAX_NEW_ERROR("@daxstr_CArguments_check_InvalidArgument Invalid argument \"%1\" specified at command "
                             "line position %2.",
                             token, intText(p));
    CStringKeyMap<OptionArg*>::Node* node = nullptr;
    CString value;
    auto invalidName = [&] {
        return DAX_NEW_ERROR("@daxstr_CArguments_check_InvalidArgumentName Invalid argument name in \"%1\" specified "
                             "at command line position %2.",
                             token, intText(p));
    };
    auto noValue = [&] {
        return DAX_NEW_ERROR("@daxstr_CArguments_check_NoArgumentValue No argument value specified in \"%1\" at "
                             "command line position %2.",
                             token, intText(p));
    };
    if (strStartsWith(token, "--")) {
        CStringList parts;
        strSplit(tail(token, 2), parts, '=', false, true);
        const CString name = parts.count() > 0 ? strConstructTrimmed(parts[0]) : CString();
        // The one-letter key is told apart by its address in the map, so "--x" fails even though x
        // is a known name.
        node = optionsByName.find(name);
        // The one-letter name has no long form.
        if (!node || &node->key == node->value->shortName || longFormRefused.find(name))
            return invalidName();
        // "--name=a=b" splits into three parts and is refused, so a long-form value cannot contain
        // an equals sign; "-x a=b" can carry one.
        if (parts.count() > 2 || (parts.count() < 2 && node->value->type != ArgBool))
            return noValue();
        value = parts.count() < 2 ? CString("true") : strConstructTrimmed(parts[1]);
    } else {
        CString letter;
        strAppendCodePoint(letter, token.charAt(1));
        node = optionsByName.find(letter);
        if (!node)
            return invalidName();
        // "-x5" gives the letter x and the rest 5.
        CString rest = strConstructTrimmed(tail(token, 2));
        // A boolean takes no attached text, so "-ab" is not read as two flags: it is refused when
        // a is boolean.
        if (node->value->type == ArgBool) {
            if (!rest.isEmpty())
                return DAX_NEW_ERROR("@daxstr_CArguments_check_UnexpectedArgValue Unexpected argument value "
                                     "specified in \"%1\" at command line position %2.",
                                     token, intText(p));
            value = "true";
        } else if (!rest.isEmpty()) {
            value = rest;
        } else {
            // The next token is the value, whatever it looks like.
            if (i + 1 >= tokens.count())
                return noValue();
            value = strConstructTrimmed(tokens[i + 1]);
            // Removed so that the walk in check() does not meet the value as a positional
            // argument.
            strListRemoveAt(tokens, i + 1);
        }
    }
    OptionArg* option = node->value;
    // position doubles as the mark that an option was given. The names of one option share it, so
    // "-x 1 --name=2" is refused when both mean the same option. Nothing resets it between calls
    // to check().
    if (option->position != -1)
        return DAX_NEW_ERROR("@daxstr_CArguments_check_RedefinedArgValue Redefining argument \"%1\"'s value at "
                             "command line position %2 is not allowed.",
                             option->nameUsed ? *option->nameUsed : node->key, intText(p));
    // Matched by key, so an option defined under these names through addOption() prints the help
    // too. This happens during the walk, before values are converted, but an error in an earlier
    // token is returned first.
    if (node->key == "h" || node->key == "help") {
        printHelp(true);
        return createError(nullptr, __FILE__, __LINE__, emptyString, emptyString);
    }
    option->nameUsed = &node->key;
    option->position = p;
    option->valueText = value;
    // i is still right here, because a separate value token was taken from behind it, at i + 1.
    strListRemoveAt(tokens, i);
    ++p;
    return nullptr;
}

// The file, folder and identifier types leave out alone and deliver their result in text, which
// the file and folder types edit in place. The numeric and boolean types fill out and leave text
// as it was.
ErrorChain* CArguments::parseArgValue(ArgValue& out, CString& text, int32_t type, const CString& name,
                                      int32_t position)
{
    const CString pos = intText(position);
    switch (type) {
    case ArgFile:
    case ArgFileOrEmpty:
    case ArgFolder: {
        for (int32_t i = 0; i < text.length(); ++i) {
            const char32_t c = text.charAt(i);
            if (c < 31)
                return DAX_NEW_ERROR("@daxstr_CArguments_parseArgValue_InvalidFileChar Argument \"%1\" specified at "
                                     "the command line position %2 contains unallowed characters.",
                                     name, pos);
            // Done before the trailing-slash tests, so they see one form: the folder "a\b" ends up
            // as "a/b/".
            if (c == '\\')
                text.setCharAt(i, '/');
        }
        if (type == ArgFile && text.isEmpty())
            return DAX_NEW_ERROR("@daxstr_CArguments_parseArgValue_EmptyFileName File name argument \"%1\" specified "
                                 "at the command line position %2 cannot be empty.",
                                 name, pos);
        const bool endsInSlash = !text.isEmpty() && text.charAt(text.length() - 1) == '/';
        if (type != ArgFolder && endsInSlash)
            return DAX_NEW_ERROR("@daxstr_CArguments_parseArgValue_SlashFileName File name argument \"%1\" specified "
                                 "at the command line position %2 cannot end with a slash.",
                                 name, pos);
        // An empty folder stays empty, since a lone slash would name the root folder.
        if (type == ArgFolder && !text.isEmpty() && !endsInSlash)
            strAppendCodePoint(text, '/');
        return nullptr;
    }
    case ArgCIdent:
        if (text.isEmpty())
            return DAX_NEW_ERROR("@daxstr_CArguments_parseArgValue_EmptyCIdent Argument \"%1\" specified at the "
                                 "command line position %2 contains an empty C identifier.",
                                 name, pos);
        if (!isAsciiLetter(text.charAt(0)) && text.charAt(0) != '_')
            return DAX_NEW_ERROR("@daxstr_CArguments_parseArgValue_CIdentNonAlpha C identifier \"%1\" specified in "
                                 "the \"%2\" argument at the command line position %3 cannot begin with a non-alpha "
                                 "character.",
                                 text, name, pos);
        for (int32_t i = 1; i < text.length(); ++i) {
            const char32_t c = text.charAt(i);
            if (!isAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '_')
                return DAX_NEW_ERROR("@daxstr_CArguments_parseArgValue_InvalidCIdentChar C identifier \"%1\" "
                                     "specified in the \"%2\" argument at the command line position %3 contains "
                                     "unallowed character(s).",
                                     text, name, pos);
        }
        return nullptr;
    case ArgBool: {
        bool ok = false;
        // Lower-cased only for the conversion, so the error message shows the text as given.
        out.b = strToBool(strToLower(text), false, &ok);
        if (!ok)
            return DAX_NEW_ERROR("@daxstr_CArguments_parseArgValue_InvalidBool Invalid argument \"%1\"'s boolean "
                                 "value \"%2\" specified at the command line position %3.",
                                 name, text, pos);
        return nullptr;
    }
    case ArgInt: {
        bool ok = false;
        out.i = strToInt(text, 0, &ok);
        if (!ok)
            return DAX_NEW_ERROR("@daxstr_CArguments_parseArgValue_InvalidInt Invalid argument \"%1\"'s integer "
                                 "value \"%2\" specified at the command line position %3.",
                                 name, text, pos);
        return nullptr;
    }
    case ArgDouble: {
        bool ok = false;
        out.d = strToDouble(text, &ok);
        if (!ok) {
            // Gives the value a defined zero even when the conversion failed.
            out.d = 0.0;
            return DAX_NEW_ERROR("@daxstr_CArguments_parseArgValue_InvalidDouble Invalid argument \"%1\"'s floating "
                                 "point value \"%2\" specified at the command line position %3.",
                                 name, text, pos);
        }
        return nullptr;
    }
    default:
        return nullptr;
    }
}

// ---- help ----

void CArguments::printWord(const CString& word, int32_t& column, bool indent)
{
    if (word.isEmpty())
        return;
    int32_t separator;
    // The sign of column carries the sentence end over from the last call: after "Done." at column
    // 0 it is -5, so the next word starts from column 5 with two blanks before it.
    if (column < 0) {
        column = -column;
        separator = 2;
    } else {
        separator = column > 0 ? 1 : 0;
    }
    ByteBuffer utf8;
    strToUTF8(utf8, word);
    const char* text = reinterpret_cast<const char*>(utf8.data);
    // Counts characters, not UTF-8 bytes, so accented words do not wrap early.
    const int32_t length = word.length();
    // From column 74, one blank and a word of 4 reach 79 and fit; from column 75 they reach 80 and
    // the word moves to a new line. The indent is printed only on such continued lines, not on the
    // first.
    if (separator + column + length >= 80) {
        std::fprintf(out, "\n%s%s", indent ? "  " : "", text);
        // The remainder covers a word longer than a line: 100 characters plus the indent leave
        // column 22 on an 80-column terminal.
        column = (indent ? length + 2 : length) % 80;
    } else {
        std::fprintf(out, "%s%s", separator == 2 ? "  " : (separator == 1 ? " " : ""), text);
        column += separator + length;
    }
    if (word.charAt(length - 1) == '.')
        column = -column;
}

void CArguments::printParagraph(const CString& text, bool indent, bool extraLine)
{
    CStringList words;
    strSplit(text, words, ' ', true, true);
    int32_t column = 0;
    for (int32_t i = 0; i < words.count(); ++i)
        printWord(words[i], column, indent);
    std::fputs(extraLine ? "\n\n" : "\n", out);
}

void CArguments::printHelp(bool verbose)
{
    const int32_t slash = strFindLastChar(bundlePath, '/');
    CString program = slash >= 0 ? tail(bundlePath, slash + 1) : bundlePath;
    int32_t column = 0;
    printWord(program, column, false);
    // Passed as one word, so the blanks inside the date cannot become line breaks.
    printWord(CString("(") + buildDate + ")", column, false);
    printWord("Copyright (c)", column, false);
    // "Mmm dd yyyy" has the year at index 7, and __DATE__ pads a one-digit day with a blank, so
    // the index is fixed.
    printWord(tail(buildDate, 7), column, false);
    printWord(copyrightHolder, column, false);
    std::fputs("\n\n", out);

    column = 0;
    printWord("Usage:", column, true);
    printWord(program, column, true);
    for (RequiredArg* r : required)
        printWord(CString("<") + r->name + ">", column, true);
    // With a single option, such as the help option alone, the usage line leaves this out.
    if (options.count > 1)
        printWord("[options]", column, true);
    std::fputs("\n\n", out);

    printParagraph(description, false, true);
    // The short form, which check() prints when no arguments were given, ends here without the
    // argument lists.
    if (!verbose)
        return;
    if (required.count > 0) {
        printParagraph(required.count == 1
                           ? "* Required argument:"
                           : "* Required arguments (should be defined in a strict left-to-right order):",
                       false, false);
        for (RequiredArg* r : required)
            printParagraph(r->description, true, false);
        std::fputs("\n", out);
    }
    printParagraph("* Optional arguments (can be defined anywhere in the command line):", false, false);
    for (OptionArg* o : options)
        printParagraph(o->description, true, false);
}

} // namespace dax
