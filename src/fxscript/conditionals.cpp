/*
 * Rewrites the text of a script section so that its conditionals become plain assignments, with no
 * branch left. LowerConditionals walks the statements, copies ordinary ones line by line and hands
 * each "if(" to a fresh ConditionalLowering. That object collects the assignments of both blocks,
 * writes two comparisons into the register ifelse, and then writes selections that multiply the
 * then-value by ifelse.x and the else-value by ifelse.y. Both write to one bounded output and
 * report to one error channel; after an error in a conditional, reading resumes behind it or
 * behind its first statement.
 */
#include "fxscript/conditionals.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fxscript/bounded_text.h"
#include "fxscript/script_text.h"

// The entry owns both texts, which RecordBranchAssignment made with CopyText. One of them is null
// when only one block assigns the variable.
BranchAssignment::~BranchAssignment() {
    FreeText(thenText);
    FreeText(elseText);
}

// Keeps one entry per variable, keyed by all the text before "=", selection included, so "c.x" and
// "c" are separate entries. The length of the name is not checked here; ReadBlock has already
// limited it. A statement without "=" is ignored.
void RecordBranchAssignment(const char* statement, BranchList& list, bool thenBlock) {
    const char* equals = std::strchr(statement, '=');
    if (equals == nullptr) return;
    std::size_t nameLength = static_cast<std::size_t>(equals - statement);
    BranchList::Node* node = list.head;
    // The lengths are compared as well, since a comparison of nameLength characters alone would
    // let "col" match an entry named "color".
    while (node != nullptr && !(std::strlen(node->value.name) == nameLength &&
                                std::strncmp(node->value.name, statement, nameLength) == 0)) {
        node = node->next;
    }
    if (node == nullptr) {
        node = list.Emplace();
        std::memcpy(node->value.name, statement, nameLength);
        node->value.name[nameLength] = '\0';
    }
    char*& text = thenBlock ? node->value.thenText : node->value.elseText;
    // A second assignment to the same variable in the same block replaces the first: of "x=1;x=2"
    // only "2" remains. This suits the merged form, which is used only when no right-hand side
    // could have read the earlier value.
    FreeText(text);
    text = CopyText(equals + 1);
}

namespace {

// One assignment of a block: the whole statement and its variable.
struct BlockAssignment {
    // The name keeps its selection or index, because it is written out again as the target of the
    // selection. Readers that need the bare variable cut it with BaseLength.
    char name[kBranchNameLength + 1];
    char statement[kBranchStatementLength + 1];
    bool thenBlock;
};

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Length of a variable's base name: the name without selection or index.
std::size_t BaseLength(const char* name) {
    // "color.x" gives 5 and "m[2].x" gives 1; a plain name gives its full length.
    return std::strcspn(name, ".[");
}

// Whether the right-hand side names the variable: a word of name characters
// that is not a component selection, with a leading number (the "4" of "*4M")
// set aside. A false match only costs the merged form.
bool ReadsVariable(const char* rhs, const char* name, std::size_t nameLength) {
    // In "a.x*4b" the words are "a", "x" and "4b". The "x" is skipped because a dot precedes it,
    // and "4b" loses its digit and matches a variable named "b". A plain number shrinks to an
    // empty word.
    const char* at = rhs;
    while (*at != '\0') {
        if (!IsNameChar(*at)) {
            ++at;
            continue;
        }
        const char* start = at;
        while (IsNameChar(*at)) ++at;
        // The first test keeps the look at the preceding character from reading before the start
        // of the text.
        if (start > rhs && start[-1] == '.') continue;
        while (start < at && *start >= '0' && *start <= '9') ++start;
        if (static_cast<std::size_t>(at - start) == nameLength &&
            std::strncmp(start, name, nameLength) == 0) {
            return true;
        }
    }
    return false;
}

// One object serves one conditional: the collected assignments and the failure flag are not reset,
// so reuse would mix two conditionals.
class ConditionalLowering {
public:
    ConditionalLowering(const char* text, BoundedText& output, ScriptErrorChannel& errors)
        : text_(text), output_(output), errors_(errors) {}

    // Lowers the conditional that begins at the cursor; statementEnd is where its
    // first statement ends, where reading resumes when the conditional's
    // structure is broken.
    void Lower(std::int32_t& cursor, std::int32_t statementEnd);

private:
    // Index just past the group that opens at text_[open], or -1.
    std::int32_t MatchClose(std::int32_t open, char openChar, char closeChar, bool& nested) const;
    bool ReadBlock(std::int32_t open, std::int32_t& end, bool thenBlock);
    bool SplitCondition(const char* condition, char* left, char* right, bool& swapped);
    void WriteLine(const char* format, ...) __attribute__((format(printf, 2, 3)));

    const char* text_;
    BoundedText& output_;
    ScriptErrorChannel& errors_;
    // In source order, those of the then-block ahead of those of the else-block. The ordered form
    // in Lower depends on this.
    std::vector<BlockAssignment> assignments_;
    // Set by the first line that cannot be written; WriteLine then drops the remaining lines, so
    // one cause gives one report.
    bool failed_ = false;
};

// Counts depth from the opening character, which must stand at open, and stops where it returns to
// zero. In "(f(a)>b)" the inner bracket sets nested and the result is 8, just past the last one.
// Lower ignores nested for a condition, while ReadBlock treats it as an error.
std::int32_t ConditionalLowering::MatchClose(std::int32_t open, char openChar, char closeChar,
                                             bool& nested) const {
    std::int32_t depth = 0;
    nested = false;
    for (std::int32_t at = open; text_[at] != '\0'; ++at) {
        if (text_[at] == openChar) {
            if (depth > 0) nested = true;
            ++depth;
        }
        if (text_[at] == closeChar && --depth == 0) return at + 1;
    }
    return -1;
}

// Reads the block whose "{" is at open; end becomes the index after its "}".
bool ConditionalLowering::ReadBlock(std::int32_t open, std::int32_t& end, bool thenBlock) {
    bool nested = false;
    end = MatchClose(open, '{', '}', nested);
    if (end < 0) {
        errors_.Report("Error: a conditional's block does not close");
        return false;
    }
    if (nested) {
        errors_.Report("Error: a conditional inside a conditional's block");
        return false;
    }
    // end lies past the closing brace, so both braces are taken off: for "{x=1}" with open 0 and
    // end 5 the length is 3.
    std::int32_t length = end - open - 2;
    if (length > kBlockLength) {
        errors_.Report("Error: a conditional's block of more than %d characters", kBlockLength);
        return false;
    }
    char block[kBlockLength + 1];
    std::memcpy(block, text_ + open + 1, static_cast<std::size_t>(length));
    block[length] = '\0';

    std::int32_t cursor = 0;
    for (;;) {
        // Null means either the end of the block or a statement that is too long.
        // g_lastReadTooLong tells them apart and has to be read before the next call of
        // NextStatement.
        char* statement = NextStatement(block, cursor);
        if (statement == nullptr && !g_lastReadTooLong) break;
        if (statement == nullptr) {
            errors_.Report("Error: an assignment of more than %d characters in a block",
                           kBranchStatementLength);
            return false;
        }
        const char* equals = std::strchr(statement, '=');
        if (equals == nullptr) {
            errors_.Report("Error: '%.64s' inside a conditional's block is no assignment",
                           statement);
            return false;
        }
        std::size_t nameLength = static_cast<std::size_t>(equals - statement);
        if (nameLength == 0 || nameLength > static_cast<std::size_t>(kBranchNameLength)) {
            errors_.Report("Error: an assignment without a usable variable in a block");
            return false;
        }
        // The selections written later all read ifelse, so an assignment to it inside a block
        // would change the choice halfway. Comparing the base name also catches "ifelse.x" but
        // leaves a name such as "ifelse2" usable.
        if (BaseLength(statement) == 6 && std::strncmp(statement, "ifelse", 6) == 0) {
            errors_.Report("Error: a conditional's block assigns the select register ifelse");
            return false;
        }
        BlockAssignment& assignment = assignments_.emplace_back();
        std::memcpy(assignment.name, statement, nameLength);
        assignment.name[nameLength] = '\0';
        std::memcpy(assignment.statement, statement, std::strlen(statement) + 1);
        assignment.thenBlock = thenBlock;
    }
    return true;
}

// Splits "a>b" (or "a>=b") into a and b, and "a<b" (or "a<=b") into a and b
// with swapped set. Equal values take the then-block either way.
bool ConditionalLowering::SplitCondition(const char* condition, char* left, char* right,
                                         bool& swapped) {
    // left and right each need room for the whole condition. The split is at the first ">", or at
    // the first "<" if there is none.
    const char* at = std::strchr(condition, '>');
    swapped = false;
    if (at == nullptr) {
        at = std::strchr(condition, '<');
        swapped = true;
    }
    if (at == nullptr) {
        errors_.Report("Error: condition '%.64s' compares nothing (only >, <, >= and <= are known)",
                       condition);
        return false;
    }
    std::size_t leftLength = static_cast<std::size_t>(at - condition);
    const char* rest = at + 1;
    if (*rest == '=') ++rest;
    std::memcpy(left, condition, leftLength);
    left[leftLength] = '\0';
    std::memcpy(right, rest, std::strlen(rest) + 1);
    // The split ignores brackets, so "f(a>b)" falls into "f(a" and "b)" and fails the balance
    // test. A second comparison, as in "a>b>c", leaves an operator in one of the sides and is
    // refused too.
    bool usable = left[0] != '\0' && right[0] != '\0' && IsBalanced(left) && IsBalanced(right) &&
                  std::strpbrk(left, "<>=!") == nullptr && std::strpbrk(right, "<>=!") == nullptr;
    if (!usable) {
        errors_.Report("Error: condition '%.64s' is not one comparison of two values", condition);
    }
    return usable;
}

void ConditionalLowering::WriteLine(const char* format, ...) {
    if (failed_) return;
    char line[kLoweredLineLength + 2];
    std::va_list args;
    va_start(args, format);
    // vsnprintf returns the length the full line would have had, so an overlong line is detected
    // without writing past the buffer, and it is dropped instead of being output cut short.
    int written = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (written < 0 || written > kLoweredLineLength) {
        errors_.Report("Error: a lowered conditional line of more than %d characters",
                       kLoweredLineLength);
        failed_ = true;
        return;
    }
    if (!output_.Append(line, '\n')) {
        errors_.Report("Error: a section of more than %d characters", kSectionTextLength);
        failed_ = true;
    }
}

void ConditionalLowering::Lower(std::int32_t& cursor, std::int32_t statementEnd) {
    // The cursor moves to the end of the first statement at once, so each early return below
    // resumes there. It advances further only when a block has been read whole.
    std::int32_t start = cursor;
    cursor = statementEnd;
    bool nested = false;
    std::int32_t conditionEnd = MatchClose(start + 2, '(', ')', nested);
    if (conditionEnd < 0) {
        errors_.Report("Error: a conditional's condition does not close");
        return;
    }
    // Takes off "if(" and the closing bracket. For "if(a>b){" with start 0, conditionEnd is 7, the
    // length is 7 - 4 = 3 and the copy starts at offset 3.
    std::int32_t conditionLength = conditionEnd - start - 4;
    if (conditionLength > kConditionLength) {
        errors_.Report("Error: a condition of more than %d characters", kConditionLength);
        return;
    }
    char condition[kConditionLength + 1];
    std::memcpy(condition, text_ + start + 3, static_cast<std::size_t>(conditionLength));
    condition[conditionLength] = '\0';
    // A condition that lacks its bracket may find one in a later statement; a semicolon or brace
    // inside the copied text gives this away.
    if (std::strpbrk(condition, ";{}") != nullptr) {
        errors_.Report("Error: a conditional's condition does not close");
        return;
    }
    if (text_[conditionEnd] != '{') {
        errors_.Report("Error: a conditional without '{' after its condition");
        return;
    }
    std::int32_t blockEnd = 0;
    if (!ReadBlock(conditionEnd, blockEnd, true)) return;
    cursor = blockEnd;
    // The else-block may follow the empty statements that line breaks leave.
    std::int32_t elseAt = blockEnd;
    while (text_[elseAt] == ';') ++elseAt;
    // The brace is the fifth character of "else{", hence the offset 4. Without an else-block the
    // cursor stays right after the then-block, and whatever follows is read as ordinary
    // statements.
    if (std::strncmp(text_ + elseAt, "else{", 5) == 0) {
        if (!ReadBlock(elseAt + 4, blockEnd, false)) return;
        cursor = blockEnd;
    }

    char left[kConditionLength + 1];
    char right[kConditionLength + 1];
    bool swapped = false;
    if (!SplitCondition(condition, left, right, swapped)) return;
    // For "a<b" the sides change places, so ifelse.x is sge(b,a) and selects the then-block when b
    // is at least a.
    const char* a = swapped ? right : left;
    const char* b = swapped ? left : right;
    // The two comparisons complement each other: with a = 3 and b = 2, sge gives 1 and slt gives
    // 0, so each selection below keeps one of its two values.
    WriteLine("ifelse.x=sge(%s,%s)", a, b);
    WriteLine("ifelse.y=slt(%s,%s)", a, b);

    // The merged form selects each variable once, from the values before the
    // conditional; it holds only while no right-hand side reads a variable that
    // the conditional assigns. Otherwise each assignment is selected in order.
    bool merged = true;
    // Every right-hand side is tested against every assigned variable of both blocks, its own
    // included, so "x=x+1" also leads to the ordered form. ReadBlock accepted only statements with
    // "=", so the search for it cannot fail.
    for (const BlockAssignment& reader : assignments_) {
        const char* rhs = std::strchr(reader.statement, '=') + 1;
        for (const BlockAssignment& written : assignments_) {
            if (ReadsVariable(rhs, written.name, BaseLength(written.name))) merged = false;
        }
    }
    if (merged) {
        BranchList branches;
        for (const BlockAssignment& assignment : assignments_) {
            RecordBranchAssignment(assignment.statement, branches, assignment.thenBlock);
        }
        // A variable that one block leaves alone keeps its own value on that side:
        // "if(a>b){x=1}else{y=2}" gives "x=(1)*ifelse.x+(x)*ifelse.y" and
        // "y=(y)*ifelse.x+(2)*ifelse.y".
        for (BranchList::Node* node = branches.head; node != nullptr; node = node->next) {
            const BranchAssignment& branch = node->value;
            WriteLine("%s=(%s)*ifelse.x+(%s)*ifelse.y", branch.name,
                      branch.thenText != nullptr ? branch.thenText : branch.name,
                      branch.elseText != nullptr ? branch.elseText : branch.name);
        }
        return;
    }
    // For a then-block "x=1;y=x" the second line reads the x already selected, as the script means
    // it. When the else-block is chosen, the lines of the then-block leave each variable as it
    // was, so the else-lines still start from the old values.
    for (const BlockAssignment& assignment : assignments_) {
        const char* rhs = std::strchr(assignment.statement, '=') + 1;
        WriteLine("%s=(%s)*ifelse.x+(%s)*ifelse.y", assignment.name,
                  assignment.thenBlock ? rhs : assignment.name,
                  assignment.thenBlock ? assignment.name : rhs);
    }
}

}  // namespace

char* LowerConditionals(const char* text, ScriptErrorChannel& errors) {
    BoundedText output(kSectionTextLength);
    bool full = false;
    std::int32_t cursor = 0;
    for (;;) {
        // NextStatement moves the cursor, but Lower needs the place where the conditional begins
        // as well as the end of its first statement, so the start is kept.
        std::int32_t start = cursor;
        char* statement = NextStatement(text, cursor);
        if (statement == nullptr) {
            if (!g_lastReadTooLong) break;
            errors.Report("Error: a statement of more than %d characters", kTokenCapacity - 1);
            continue;
        }
        if (StartsWith(statement, "if(")) {
            ConditionalLowering lowering(text, output, errors);
            // Lower moves start to the point where reading goes on, and that becomes the new
            // cursor. The blocks it consumed are therefore not copied again as ordinary
            // statements.
            lowering.Lower(start, cursor);
            cursor = start;
            continue;
        }
        // Once the output is full, later ordinary statements are dropped and the error is reported
        // only once here. The walk still goes on, so mistakes further down are reported too.
        if (!full && !output.Append(statement, '\n')) {
            errors.Report("Error: a section of more than %d characters", kSectionTextLength);
            full = true;
        }
    }
    return output.Copy();
}
