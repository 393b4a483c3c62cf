/*
 * Checks string helpers for argument substitution, UUID parsing, wide assignment, wildcard
 * matching and file extensions, largely with tables of input and expected output. Output strings
 * start with old text in several places, so a helper that appends or forgets to write is noticed.
 * Wildcard matching gets the most attention: a table runs through the four narrow and wide
 * variants, a simple reference is compared on all small cases, and patterns with many stars must
 * still finish.
 */
#include "Core/Text/TextUtils.h"
#include "support/Text.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

using namespace dax;

namespace {

using dax::test::wideOf;

CStringList listOf(std::initializer_list<const char*> items) {
    CStringList list;
    for (const char* t : items) strListAddCStr(list, t);
    return list;
}

CString substitute(const CString& templ, const CStringList& args) {
    CString out("stale");
    strSubstituteArgs(out, templ, args);
    return out;
}

} // namespace

TEST(TextUtils, SubstitutionTable) {
    // Arguments count from 1; %0 and numbers past the end of the list give nothing. A percent sign
    // before any other character is dropped together with it, so 50%x gives 50, and one at the
    // very end just vanishes. A doubled sign gives one.
    struct Case { const char* templ; const char* expected; };
    const CStringList two = listOf({"3", "7"});
    const Case cases[] = {
        {"%1 of %2", "3 of 7"}, {"%3", ""},       {"[%3]", "[]"},  {"100%%", "100%"},
        {"50%x", "50"},         {"end%", "end"},  {"%", ""},       {"%2%1", "73"},
        {"%9%0", ""},           {"plain", "plain"},
    };
    for (const Case& c : cases) EXPECT_EQ(substitute(CString(c.templ), two), c.expected) << c.templ;
    EXPECT_EQ(substitute(CString("%1 and %5"), CStringList()), " and ");
}

TEST(TextUtils, SubstitutionWidths) {
    // The result is as wide as its content needs: U+00E9 fits in one byte and gives a narrow
    // string, U+2013 does not. One wide argument is enough to widen a narrow template.
    const CString narrowResult = substitute(wideOf(U"\u00E9 %1"), listOf({"x"}));
    EXPECT_FALSE(narrowResult.isWide());
    EXPECT_EQ(narrowResult, "\xE9 x");

    const CString wideResult = substitute(wideOf(U"\u2013%1"), listOf({"x"}));
    EXPECT_TRUE(wideResult.isWide());
    EXPECT_EQ(wideResult, wideOf(U"\u2013x"));

    CStringList args;
    strListAdd(args, wideOf(U"\u0100"));
    const CString fromArg = substitute(CString("<%1>"), args);
    EXPECT_TRUE(fromArg.isWide());
    EXPECT_EQ(fromArg, wideOf(U"<\u0100>"));
}

TEST(TextUtils, ParseUUID) {
    uint8_t bytes[16];
    ASSERT_TRUE(strParseUUID(CString("01234567-89AB-cdef-0123-456789ABCDEF"), bytes));
    const uint8_t expected[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                  0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], expected[i]) << i;

    // Characters other than a dash are accepted at the four separator places, and text after the
    // 36th character is ignored.
    EXPECT_TRUE(strParseUUID(CString("01234567x89ABzcdef_0123 456789ABCDEF and more"), bytes));
    EXPECT_EQ(bytes[15], 0xEF);

    // One digit is missing. The buffer still held the previous UUID, so the zeros show that too
    // short a text clears it.
    EXPECT_FALSE(strParseUUID(CString("01234567-89AB-cdef-0123-456789ABCDE"), bytes));
    for (uint8_t b : bytes) EXPECT_EQ(b, 0);

    // A bad digit, unlike a short text, keeps the bytes decoded before it: 01 and 23 stay and the
    // third is zero. A caller must go by the return value, not by the buffer.
    EXPECT_FALSE(strParseUUID(CString("0123g567-89AB-cdef-0123-456789ABCDEF"), bytes));
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0x23);
    EXPECT_EQ(bytes[2], 0x00);
    EXPECT_TRUE(strParseUUID(wideOf(U"01234567-89AB-cdef-0123-456789ABCDEF"), bytes));
}

TEST(TextUtils, FromWide) {
    CString out("old text that is long enough for a block");
    // The result is wide even though these letters would fit in one byte each, and the short text
    // goes back to inline storage although the old one was long.
    strFromWide(out, U"abc");
    EXPECT_TRUE(out.isWide());
    EXPECT_TRUE(out.isInline());
    EXPECT_EQ(out, "abc");
    strFromWide(out, U"abcdef");
    EXPECT_FALSE(out.isInline());
    // 28 equals seven characters of four bytes, the six of the text and a terminator.
    EXPECT_EQ(out.capacity(), 28);
    strFromWide(out, U"");
    EXPECT_TRUE(out.isWide());
    EXPECT_EQ(out.length(), 0);
}

TEST(TextUtils, WildcardTable) {
    // The pattern must cover the whole subject, so ab fails on abc and *.fnt fails on a.fnt.bak. A
    // question mark takes exactly one character, a star any number including none, and case
    // counts.
    struct Case { const char* subject; const char* pattern; bool match; };
    const Case cases[] = {
        {"", "*", true},           {"ba", "a*", false},        {"base.fnt", "*.fnt", true},
        {"", "?", false},          {"abc", "A*", false},       {"abc", "a?c", true},
        {"abc", "a*c", true},      {"abc", "*?", true},        {"ab", "a??", false},
        {"a.fnt.bak", "*.fnt", false}, {"xaxb", "*a*b", true}, {"abc", "abc", true},
        {"abc", "ab", false},      {"", "", true},             {"a", "", false},
        {"abc", "**c", true},
    };
    for (const Case& c : cases) {
        const CString narrow(c.subject);
        EXPECT_EQ(strMatchWildcard(narrow, c.pattern, 0), c.match) << c.subject << " ~ " << c.pattern;
        // Widening char by char is right only for ASCII like this table; where char is signed, a
        // byte above 127 would turn into a different character.
        std::u32string widePattern(c.pattern, c.pattern + std::char_traits<char>::length(c.pattern));
        std::u32string wideSubject(c.subject, c.subject + std::char_traits<char>::length(c.subject));
        const CString wide = wideOf(wideSubject);
        EXPECT_EQ(strMatchWildcardWideText(wide, c.pattern, 0), c.match) << c.subject;
        EXPECT_EQ(strMatchWildcardWidePattern(narrow, widePattern.c_str(), 0), c.match) << c.subject;
        EXPECT_EQ(strMatchWildcardWide(wide, widePattern.c_str(), 0), c.match) << c.subject;
    }
    // The last argument is the index in the subject where matching starts: 2 skips the xx, and abc
    // then covers the rest.
    EXPECT_TRUE(strMatchWildcard(CString("xxabc"), "abc", 2));
    EXPECT_TRUE(strMatchWildcard(CString("\xE9t\xE9"), "\xE9?\xE9", 0));
    EXPECT_TRUE(strMatchWildcardWide(wideOf(U"\u2013x"), U"\u2013*", 0));
}

namespace {

// Whole-string wildcard match by dynamic programming: the reference the
// matcher is held to.
bool referenceMatch(const std::string& s, const std::string& p) {
    // m[j][i] says whether the first j pattern characters match the first i subject characters.
    // The empty pattern matches only the empty subject.
    std::vector<std::vector<bool>> m(p.size() + 1, std::vector<bool>(s.size() + 1, false));
    m[0][0] = true;
    for (size_t j = 1; j <= p.size(); ++j) {
        for (size_t i = 0; i <= s.size(); ++i) {
            // A star takes nothing, m[j-1][i], or one character more, m[j][i-1], which is why i
            // must run upwards. Other characters step back in both. For ab and a*, m[1][1] makes
            // m[2][1] true and that makes m[2][2] true.
            if (p[j - 1] == '*')
                m[j][i] = m[j - 1][i] || (i > 0 && m[j][i - 1]);
            else
                m[j][i] = i > 0 && m[j - 1][i - 1] && (p[j - 1] == '?' || p[j - 1] == s[i - 1]);
        }
    }
    return m[p.size()][s.size()];
}

// Every string of length up to n over the letters.
std::vector<std::string> allStrings(const std::string& letters, size_t n) {
    std::vector<std::string> out{""};
    // The list grows while it is walked, so an index is used; an iterator would not survive
    // push_back. Strings of length n are not extended, which ends the loop. With ab and 2 the
    // order is empty, a, b, aa, ab, ba, bb.
    for (size_t k = 0; k < out.size(); ++k)
        if (out[k].size() < n)
            for (char c : letters) out.push_back(out[k] + c);
    return out;
}

} // namespace

TEST(TextUtils, WildcardAgreesWithTheReferenceOnEverySmallCase) {
    const std::vector<std::string> subjects = allStrings("ab", 5);
    const std::vector<std::string> patterns = allStrings("ab*?", 4);
    // 341 patterns meet 63 subjects, 21483 pairs in all; the first disagreement stops the test.
    for (const std::string& p : patterns)
        for (const std::string& s : subjects)
            ASSERT_EQ(strMatchWildcard(CString(s.c_str()), p.c_str(), 0), referenceMatch(s, p))
                << "\"" << s << "\" ~ \"" << p << "\"";
}

TEST(TextUtils, WildcardWithManyStarsAnswers) {
    // Each "*" multiplied the work of a backtracking search: these never
    // finished. The answers are plain.
    const std::string subject(40, 'a');
    std::string failing, matching;
    for (int k = 0; k < 20; ++k) failing += "*a";
    // Taken before the final *b is added, so both patterns share the twenty *a pairs. There is no
    // b in the subject, so trying all ways to split the forty letters among the stars could only
    // fail at the very end.
    matching = failing + "*";
    failing += "*b";
    EXPECT_FALSE(strMatchWildcard(CString(subject.c_str()), failing.c_str(), 0));
    EXPECT_TRUE(strMatchWildcard(CString(subject.c_str()), matching.c_str(), 0));
    const std::u32string wide(failing.begin(), failing.end());
    EXPECT_FALSE(strMatchWildcardWide(wideOf(std::u32string(40, U'a')), wide.c_str(), 0));
}

TEST(TextUtils, ExtensionLower) {
    struct Case { const char* name; const char* ext; };
    // The extension is what follows the last dot, in lower case. Slashes do not count, so
    // dir.x/name gives x/name.
    for (const Case& c : {Case{"Bank.CBF", "cbf"}, Case{"name", ""}, Case{"dir.x/name", "x/name"},
                          Case{"a.tar.GZ", "gz"}, Case{"trailing.", ""}}) {
        CString out("stale");
        pathGetExtensionLower(out, CString(c.name));
        EXPECT_EQ(out, c.ext) << c.name;
    }
}
