/*
 * Checks the low-level text helpers: cursor readers, number and bracket parsing, predicates,
 * searches, in-place edits and the scratch string pool. Much of it pins edge cases, such as empty
 * input, unclosed groups and items one character too long. Several helpers report through shared
 * state: a null result is explained by g_lastReadTooLong, bracket contents land in
 * g_bracketBuffer, and pool failures stay set until the next reset. The tests therefore read
 * results before the next call and reset the pool before relying on it.
 */
#include "fxscript/script_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every item a reader returns until null, with "<null:long>" for an item that
// did not fit.
using Reader = char* (*)(const char*, std::int32_t&);

// Null alone is ambiguous: it means either the end of the text or an item that was too long. The
// flag tells them apart, so reading goes on after an oversized item.
std::vector<std::string> ReadAll(Reader reader, const std::string& text) {
    std::vector<std::string> items;
    std::int32_t cursor = 0;
    // Bounds the loop, so a reader that fails to advance its cursor gives a wrong list instead of
    // hanging the test.
    for (int guard = 0; guard < 100; ++guard) {
        char* item = reader(text.c_str(), cursor);
        if (item == nullptr && !g_lastReadTooLong) break;
        items.push_back(item == nullptr ? "<null:long>" : item);
    }
    return items;
}

// Fixes the delimiter so that NextField fits the two-argument Reader type used by the table.
char* FieldAtColon(const char* text, std::int32_t& cursor) {
    return NextField(text, cursor, ':');
}

struct ReaderCase {
    const char* name;
    Reader reader;
    std::string text;
    std::vector<std::string> items;
};

// Runs of blanks between tokens give no items, but a second newline does: "\tA  B\n\n" ends with
// an empty token, while a single trailing newline adds nothing. An item may have 1023 characters.
// One of 1024 yields null, yet the cursor moves past it and the next read returns "b".
TEST(ScriptTextTest, ReadersReturnTheirItemsThenNull) {
    const std::string longWord(1023, 'w');
    const std::string tooLong(1024, 'w');
    const ReaderCase cases[] = {
        {"token blanks", NextToken, "\tA  B\n\n", {"A", "B", ""}},
        {"token trailing separator", NextToken, "A B\n", {"A", "B"}},
        {"token keeps carriage return", NextToken, "A\r\nB", {"A\r", "B"}},
        {"token empty text", NextToken, "", {}},
        {"statement empty between", NextStatement, "a=b;;c", {"a=b", "", "c"}},
        {"statement keeps blanks", NextStatement, " a = b ;\n", {" a = b ", "\n"}},
        {"field delimiter", FieldAtColon, "x:y::z", {"x", "y", "", "z"}},
        {"token of 1023 fits", NextToken, longWord + " b", {longWord, "b"}},
        {"token of 1024 reported, reading goes on",
         NextToken,
         tooLong + " b",
         {"<null:long>", "b"}},
        {"statement of 1024 reported", NextStatement, tooLong + ";c", {"<null:long>", "c"}},
    };
    for (const ReaderCase& c : cases) {
        EXPECT_EQ(ReadAll(c.reader, c.text), c.items) << c.name;
    }
}

// An unreadable component becomes 0 without shifting the others, and values after the fourth are
// ignored: "1,x,3,4,5" gives 1, 0, 3, 4.
TEST(ScriptTextTest, ParseFloat4FillsMissingComponentsWithZero) {
    struct Case {
        const char* text;
        float values[4];
    } const cases[] = {
        {"1,2", {1, 2, 0, 0}},       {"zero", {0, 0, 0, 0}}, {"0.5,0.25", {0.5f, 0.25f, 0, 0}},
        {"1,x,3,4,5", {1, 0, 3, 4}}, {"", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const float* values = ParseFloat4(c.text);
        // Exact comparison is sound because 0.5, 0.25 and the small integers have exact float
        // forms.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(values[i], c.values[i]) << c.text << " component " << i;
    }
}

// The group runs from the first opening bracket to the one that matches it by nesting. "if(a>(b))"
// gives "a>(b)", and "g(x))" stops at the first closing parenthesis. An empty group gives "",
// which differs from null for a missing or unclosed one.
TEST(ScriptTextTest, GroupContents) {
    struct Case {
        const char* text;
        bool square;
        const char* contents;  // null: no group
    } const cases[] = {
        {"if(a>(b))", false, "a>(b)"}, {"f(a", false, nullptr}, {"abc", false, nullptr},
        {"m[2][3]", true, "2"},        {"x[]", true, ""},       {"x[a[1]]", true, "a[1]"},
        {"g(x))", false, "x"},
    };
    for (const Case& c : cases) {
        char* contents = c.square ? BracketContents(c.text) : ParenContents(c.text);
        if (c.contents == nullptr) {
            EXPECT_EQ(contents, nullptr) << c.text;
        } else {
            ASSERT_NE(contents, nullptr) << c.text;
            EXPECT_STREQ(contents, c.contents) << c.text;
        }
    }
    // The two texts sit on either side of the size limit: 4099 characters of contents fit, 4100 do
    // not.
    const std::string fits = std::string("(").append(4099, 'a').append(")");
    const std::string tooLong = std::string("(").append(4100, 'a').append(")");
    ASSERT_NE(ParenContents(fits.c_str()), nullptr);
    // The contents are left in this shared buffer, so a caller must copy them before asking for
    // another group.
    EXPECT_EQ(std::string(g_bracketBuffer).size(), 4099u);
    EXPECT_EQ(ParenContents(tooLong.c_str()), nullptr);
    // The flag separates contents that were too long from a text that has no group, since both
    // give null.
    EXPECT_TRUE(g_lastReadTooLong);
}

// Several answers are looser than the names suggest. IsWholeGroup accepts an unclosed "(a" but
// rejects "(a)*(b)", whose first group closes early. IsBalanced accepts ")(", so it does not check
// order. Empty text counts as all digits but not as an identifier. A simple term may carry one
// leading minus or "1-", but no operator beyond that.
TEST(ScriptTextTest, Predicates) {
    using Predicate = bool (*)(const char*);
    struct Case {
        const char* name;
        Predicate predicate;
        const char* text;
        bool expected;
    } const cases[] = {
        {"whole group", IsWholeGroup, "(a)*(b)", false},
        {"whole group", IsWholeGroup, "(a*(b))", true},
        {"whole group", IsWholeGroup, "(", true},
        {"whole group", IsWholeGroup, "(a", true},
        {"whole group", IsWholeGroup, "a+(b)", false},
        {"simple", IsSimpleTerm, "1-x.w", true},
        {"simple", IsSimpleTerm, "1-x*y", false},
        {"simple", IsSimpleTerm, "a^b", false},
        {"simple", IsSimpleTerm, "c[a0.x]", true},
        {"simple", IsSimpleTerm, "m[2].x", true},
        {"simple", IsSimpleTerm, "-v.xyz", true},
        {"simple", IsSimpleTerm, "-(a)", false},
        {"simple", IsSimpleTerm, "--a", false},
        {"balanced", IsBalanced, ")(", true},
        {"balanced", IsBalanced, "", true},
        {"balanced", IsBalanced, "m[i+1", false},
        {"balanced", IsBalanced, "f(a[0])", true},
        {"digits", IsAllDigits, "", true},
        {"digits", IsAllDigits, "0123", true},
        {"digits", IsAllDigits, "12a", false},
        {"identifier", IsIdentifier, "_a1", true},
        {"identifier", IsIdentifier, "1a", false},
        {"identifier", IsIdentifier, "a<b", false},
        {"identifier", IsIdentifier, "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.predicate(c.text), c.expected) << c.name << " " << c.text;
}

// ContainsPrefixText finds its text at any position, as "xab" with "ab" shows. An empty search
// text is found in "abc" but not in an empty text.
TEST(ScriptTextTest, TextSearches) {
    EXPECT_TRUE(ContainsText("MYTEXTURE[0]", "TEXTURE["));
    EXPECT_TRUE(ContainsPrefixText("MYTEXTURE[0]", "TEXTURE["));
    EXPECT_FALSE(ContainsText("", ""));
    EXPECT_TRUE(ContainsText("abc", ""));
    EXPECT_FALSE(ContainsPrefixText("ab", "abc"));
    EXPECT_TRUE(ContainsPrefixText("xab", "ab"));
    EXPECT_TRUE(StartsWith("abc", ""));
    EXPECT_TRUE(HasPrefix("maxValue", "max"));
    EXPECT_FALSE(PrefixEquals("ab", "abc"));
    // No copy limits a prefix: a prefix of 300 characters still compares.
    const std::string prefix(300, 'p');
    EXPECT_TRUE(PrefixEquals((prefix + "tail").c_str(), prefix.c_str()));
    // The texts agree for 300 characters and differ at the next one, so a comparison cut short at
    // 300 would wrongly succeed.
    EXPECT_FALSE(PrefixEquals((prefix + "tail").c_str(), (prefix + "x").c_str()));
    EXPECT_EQ(IndexOfChar("a.b.c", '.'), 1);
    EXPECT_EQ(IndexOfChar("abc", '.'), -1);
}

// The edited texts are arrays or vectors because string literals must not be written to.
// StripBlanks removes blanks inside the text as well as at its ends, including tabs and line
// breaks.
TEST(ScriptTextTest, InPlaceEditsAndCopies) {
    char text[] = " a\tb\r\nc ";
    StripBlanks(text);
    EXPECT_STREQ(text, "abc");
    const std::string longText = std::string(2000, ' ') + "x" + std::string(2000, '\t');
    std::vector<char> buffer(longText.begin(), longText.end());
    // The vector was filled from the string's characters alone, so the terminator has to be added
    // by hand.
    buffer.push_back('\0');
    StripBlanks(buffer.data());
    EXPECT_STREQ(buffer.data(), "x");
    char upper[] = "abz[0]_q";
    ToUpperInPlace(upper);
    EXPECT_STREQ(upper, "ABZ[0]_Q");

    // Room for seven characters and the terminator.
    char out[8];
    EXPECT_TRUE(CopySubstring("abcdef", 1, 3, out, sizeof out));
    EXPECT_STREQ(out, "bcd");
    EXPECT_TRUE(CopySubstring("abcdef", 1, 0, out, sizeof out));
    EXPECT_STREQ(out, "");
    EXPECT_TRUE(CopySubstring("abc", 2, 10, out, sizeof out));  // stops at the end
    EXPECT_STREQ(out, "c");
    // Nine characters do not fit. The copy is refused and the output emptied, not filled with a
    // cut-off text.
    EXPECT_FALSE(CopySubstring("abcdefghijk", 0, 9, out, sizeof out));
    EXPECT_STREQ(out, "");
}

// The output is left open, without the closing bracket, and a literal index comes back separately
// as a number: "m[3]" gives "m[" and 3. A named index becomes the address register with offset 0.
TEST(ScriptTextTest, FormatArrayOperand) {
    struct Case {
        const char* operand;
        const char* output;
        std::int32_t index;
    } const cases[] = {{"m", "m[", 0}, {"m[3]", "m[", 3}, {"m[i]", "m[A0.x+", 0}};
    for (const Case& c : cases) {
        char output[64];
        // Starts at a value no row expects, so a result of 0 proves that the function wrote it.
        std::int32_t index = -1;
        ASSERT_TRUE(FormatArrayOperand(c.operand, output, sizeof output, index)) << c.operand;
        EXPECT_STREQ(output, c.output) << c.operand;
        EXPECT_EQ(index, c.index) << c.operand;
    }
    // "matrix[A0.x+" needs 13 bytes with its terminator, so the first call fails on size. For
    // "m[2" the prefix "m[" would fit, so that failure comes from the missing bracket.
    char small[4];
    std::int32_t index = 0;
    EXPECT_FALSE(FormatArrayOperand("matrix[i]", small, sizeof small, index));
    EXPECT_FALSE(FormatArrayOperand("m[2", small, sizeof small, index));
}

// The second argument picks the form: 0 plain, 1 negated, 2 the complement "1-". A slot holds 63
// characters and a terminator, so a sign in front of a 63-character operand is already too much
// and gives an empty string.
TEST(ScriptTextTest, ScratchPoolRefusesOverflowInsteadOfWritingPastIt) {
    ResetScratchPool();
    EXPECT_STREQ(MakeOperandForm("c14", 1), "-c14");
    EXPECT_STREQ(MakeOperandForm("r2", 2), "1-r2");
    EXPECT_STREQ(MakeOperandForm("v0", 0), "v0");
    EXPECT_FALSE(ScratchPoolFailed());

    const std::string fits(63, 'x');
    EXPECT_EQ(std::string(MakeOperandForm(fits.c_str(), 0)), fits);
    EXPECT_FALSE(ScratchPoolFailed());
    EXPECT_STREQ(MakeOperandForm(fits.c_str(), 1), "");  // 64 characters do not fit
    EXPECT_TRUE(ScratchPoolFailed());

    // Clears the failure left by the long operand, then uses up exactly the slots there are; that
    // alone is no failure.
    ResetScratchPool();
    for (int i = 0; i < kScratchStringCount; ++i) AllocScratchString();
    EXPECT_FALSE(ScratchPoolFailed());
    char* spare = AllocScratchString();
    EXPECT_TRUE(ScratchPoolFailed());
    const char* poolStart = &ScratchStringPool[0][0];
    const char* poolEnd = poolStart + sizeof ScratchStringPool;
    // A request beyond the last slot must not yield an address inside the pool, or writing to it
    // would overwrite a string still in use.
    EXPECT_TRUE(spare < poolStart || spare >= poolEnd);
    ResetScratchPool();
    EXPECT_FALSE(ScratchPoolFailed());
    // After a reset the first slot is handed out again, so strings obtained earlier must no longer
    // be used.
    EXPECT_EQ(AllocScratchString(), ScratchStringPool[0]);
}

}  // namespace
