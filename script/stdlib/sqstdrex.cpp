// sqstdrex.cpp: the regular expressions of the string library.
//
// A pattern compiles to a small program for a backtracking matcher: SPLIT tries its first
// branch and, when that fails, its second; a quantified single-character item becomes one
// REPEAT that counts greedily and backs off, so the common `.*` / `\d+` cost no recursion per
// character. Loops over groups record the position at each pass (MARK) and refuse a pass that
// consumed nothing (PROGRESS), so `(a*)*` terminates. Recursion depth and steps are bounded;
// a match that would exceed them is reported as no match instead of exhausting the stack.
#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "script/stdlib/include/sqstdstring.h"

namespace {

constexpr int kMaxProgram = 20000;  // instructions after expanding {n,m}
constexpr int kMaxCount = 0xFFFF;   // largest n or m in {n,m}
constexpr int kMaxDepth = 2000;     // nested backtracking points
constexpr int kMaxNesting = 200;    // nested groups (the compiler recurses per group)
constexpr long kMaxSteps = 2000000; // instructions executed for one start position
// The max of an unbounded quantifier: a Repeat counts until the text stops matching, and a group
// gets a loop instead of copies.
constexpr int kInfinite = INT_MAX;

// Char, Any and Set consume one character; Bol, Eol and the word-boundary tests consume none;
// Split, Jmp, Save, Mark, Progress and Repeat steer the backtracking; Match ends a successful
// path.
enum class Op : unsigned char {
    Char,
    Any,
    Set,
    Bol,
    Eol,
    WordB,
    NotWordB,
    Split,
    Jmp,
    Save,
    Mark,
    Progress,
    Repeat,
    Match
};

// One character test (Char, Any or Set), also the body of a Repeat.
struct Matcher {
    // set indexes SQRex::sets and is read only when kind is Set; c is read only for Char.
    Op kind = Op::Any;
    unsigned char c = 0;
    int set = -1;
};

// One program instruction; for Char, Any and Set, and for Repeat's body, the character test is
// held in m.
struct Inst {
    explicit Inst(Op o) : op(o) {}
    Op op;
    Matcher m;
    int x = 0, y = 0;     // Split: relative targets; Jmp: relative target; Save/Mark/Progress: slot
    int min = 0, max = 0; // Repeat
};

using Fragment = std::vector<Inst>;
using CharSet = std::vector<bool>; // 256 entries

// A negative c is never a word character, which also keeps negative values away from isalnum.
bool IsWord(int c) {
    return c >= 0 && (std::isalnum(c) || c == '_');
}

// The character class of a class escape letter, or false when the letter is none.
bool ClassOf(char letter, CharSet& out) {
    // Fills the 256-entry table by running the ctype test on every byte and flipping each result
    // when negate is set; w and W use IsWord. l and u have no negated letters here, so \L and \U
    // fall through as plain escaped characters.
    out.assign(256, false);
    int (*test)(int) = nullptr;
    bool negate = false;
    switch (letter) {
    case 'a': test = ::isalpha; break;
    case 'A':
        test = ::isalpha;
        negate = true;
        break;
    case 'w': break;
    case 'W': negate = true; break;
    case 's': test = ::isspace; break;
    case 'S':
        test = ::isspace;
        negate = true;
        break;
    case 'd': test = ::isdigit; break;
    case 'D':
        test = ::isdigit;
        negate = true;
        break;
    case 'x': test = ::isxdigit; break;
    case 'X':
        test = ::isxdigit;
        negate = true;
        break;
    case 'c': test = ::iscntrl; break;
    case 'C':
        test = ::iscntrl;
        negate = true;
        break;
    case 'p': test = ::ispunct; break;
    case 'P':
        test = ::ispunct;
        negate = true;
        break;
    case 'l': test = ::islower; break;
    case 'u': test = ::isupper; break;
    default: return false;
    }
    for (int c = 0; c < 256; c++) {
        bool in = test ? test(c) != 0 : IsWord(c);
        out[c] = in != negate;
    }
    return true;
}

int EscapedChar(char c) {
    switch (c) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case 'f': return '\f';
    case 'v': return '\v';
    default: return (unsigned char)c;
    }
}

class Compiler {
public:
    Compiler(const char* pattern, std::vector<CharSet>& sets) : _p(pattern), _sets(sets) {}

    // Parses the whole pattern. On success ngroups is the count of capturing groups and nloops the
    // count of group loops; both size the slot vector used while matching.
    bool Compile(Fragment& out, int& ngroups, int& nloops, const char*& error) {
        out = Alternation();
        // Alternation stops at ) or at the end, so a leftover character here is an unmatched ), as
        // in a)b.
        if (!_error && *_p)
            Fail("unexpected character");
        // Checked again here because the Split and Jmp instructions added by Alternation come
        // after the per-sequence checks.
        if (!_error && (int)out.size() > kMaxProgram)
            Fail("overflow in numeric constant");
        if (_error) {
            error = _error;
            return false;
        }
        ngroups = _groups;
        nloops = _loops;
        return true;
    }

private:
    // Keeps only the first error; the parsing functions test _error and unwind after it.
    void Fail(const char* e) {
        if (!_error)
            _error = e;
    }

    static void Append(Fragment& to, const Fragment& f) { to.insert(to.end(), f.begin(), f.end()); }

    // Example a|b|c: branch sizes 1, 1, 1 give total 7. Layout: 0 SPLIT +1,+3; 1 a; 2 JMP +5; 3
    // SPLIT +1,+3; 4 b; 5 JMP +2; 6 c. Both jumps land on 7, the end, and earlier branches are
    // tried first.
    Fragment Alternation() {
        std::vector<Fragment> branches;
        branches.push_back(Sequence());
        while (!_error && *_p == '|') {
            _p++;
            branches.push_back(Sequence());
        }
        if (branches.size() == 1)
            return branches[0];
        // SPLIT next, other; branch; JMP end ... last branch.
        Fragment out;
        size_t total = 0;
        for (size_t i = 0; i < branches.size(); i++)
            total += branches[i].size() + (i + 1 < branches.size() ? 2 : 0);
        for (size_t i = 0; i < branches.size(); i++) {
            if (i + 1 < branches.size()) {
                Inst s{Op::Split};
                s.x = 1;
                s.y = (int)branches[i].size() + 2;
                out.push_back(s);
                Append(out, branches[i]);
                Inst j{Op::Jmp};
                j.x = (int)(total - out.size());
                out.push_back(j);
            } else {
                Append(out, branches[i]);
            }
        }
        return out;
    }

    // Stops at | or ) without consuming them, leaving them to Alternation and Atom.
    Fragment Sequence() {
        Fragment out;
        while (!_error && *_p && *_p != '|' && *_p != ')') {
            Fragment atom;
            bool single = false;
            Atom(atom, single);
            if (_error)
                break;
            Quantified(out, atom, single);
            if ((int)out.size() > kMaxProgram)
                Fail("overflow in numeric constant");
        }
        return out;
    }

    // Reads a decimal count; a value above kMaxCount fails at the digit that crosses it, so
    // {99999} is refused.
    int Number() {
        if (!std::isdigit((unsigned char)*_p)) {
            Fail("number expected");
            return 0;
        }
        long n = 0;
        while (std::isdigit((unsigned char)*_p)) {
            n = n * 10 + (*_p++ - '0');
            if (n > kMaxCount) {
                Fail("overflow in numeric constant");
                return 0;
            }
        }
        return (int)n;
    }

    // Applies a following quantifier to the atom just parsed. A single-character atom becomes one
    // Repeat; any other atom is copied min times and then followed by either a loop (when
    // unbounded) or max - min optional copies.
    void Quantified(Fragment& out, const Fragment& atom, bool single) {
        int min = 1, max = 1;
        switch (*_p) {
        case '*':
            min = 0;
            max = kInfinite;
            _p++;
            break;
        case '+':
            min = 1;
            max = kInfinite;
            _p++;
            break;
        case '?':
            min = 0;
            max = 1;
            _p++;
            break;
        case '{':
            _p++;
            min = max = Number();
            if (_error)
                return;
            if (*_p == ',') {
                // After the comma only a closing brace may follow the optional maximum.
                _p++;
                // {n,} has no maximum: {2,} means min 2 and unbounded max.
                max = std::isdigit((unsigned char)*_p) ? Number() : kInfinite;
                if (_error)
                    return;
                if (*_p != '}')
                    return Fail("expected paren");
            } else if (*_p != '}') {
                return Fail(", or } expected");
            }
            _p++;
            if (max < min)
                return Fail("invalid range");
            break;
        default: Append(out, atom); return;
        }
        if (single) {
            Inst r{Op::Repeat};
            // Takes the atom's Matcher and drops the atom's own instruction.
            r.m = atom[0].m;
            r.min = min;
            r.max = max;
            out.push_back(r);
            return;
        }
        // Mandatory copies: (ab){3,} repeats the atom's instructions three times before the loop.
        for (int i = 0; i < min && !_error; i++) {
            Append(out, atom);
            if ((int)out.size() > kMaxProgram)
                return Fail("overflow in numeric constant");
        }
        // For an atom of k instructions starting at L: the SPLIT at L goes to L+1 or to L+k+4,
        // past the loop, and the JMP at L+k+3 returns to L. Each loop gets its own register r, and
        // so its own mark slot.
        if (max == kInfinite) {
            const int reg = _loops++;
            // L: SPLIT +1, end; MARK r; atom; PROGRESS r; JMP L
            Inst s{Op::Split};
            s.x = 1;
            s.y = (int)atom.size() + 4;
            out.push_back(s);
            Inst mark{Op::Mark};
            mark.x = reg;
            out.push_back(mark);
            Append(out, atom);
            Inst prog{Op::Progress};
            prog.x = reg;
            out.push_back(prog);
            Inst j{Op::Jmp};
            j.x = -(int)(atom.size() + 3);
            out.push_back(j);
            return;
        }
        // Optional copies: each may be skipped straight to the end of all of them.
        const int copies = max - min;
        const int each = (int)atom.size() + 1;
        if ((long)copies * each + (long)out.size() > kMaxProgram)
            return Fail("overflow in numeric constant");
        for (int i = 0; i < copies; i++) {
            Inst s{Op::Split};
            s.x = 1;
            s.y = (copies - i) * each;
            out.push_back(s);
            Append(out, atom);
        }
    }

    // Emits a one-character test and marks the atom single, which lets Quantified turn it into a
    // Repeat.
    void Single(Fragment& out, Matcher m, bool& single) {
        Inst i{m.kind};
        i.m = m;
        out.push_back(i);
        single = true;
    }

    // Parses one atom and advances _p past it; single stays false for groups and zero-width items,
    // so quantifying them uses copies or a loop.
    void Atom(Fragment& out, bool& single) {
        single = false;
        const char c = *_p++;
        switch (c) {
        case '(': {
            int group = -1;
            if (_p[0] == '?') {
                if (_p[1] != ':')
                    return Fail("expected paren"); // only (?: is a group form
                _p += 2;
            } else {
                // Groups are numbered at their opening parenthesis, so in ((a)b) the outer group
                // is match 1 and the inner group is match 2.
                group = _groups++;
            }
            if (_nesting >= kMaxNesting)
                return Fail("pattern nested too deeply");
            _nesting++;
            Fragment inner = Alternation();
            _nesting--;
            if (_error)
                return;
            if (*_p != ')')
                return Fail("expected paren");
            _p++;
            if (group >= 0) {
                Inst s{Op::Save};
                // Group g (counted from 0) saves its start in slot 2(g+1) and its end in slot
                // 2(g+1)+1. Slots 0 and 1 stay unused, since the whole match is taken from the
                // start position and matchEnd.
                s.x = 2 * (group + 1);
                out.push_back(s);
            }
            Append(out, inner);
            if (group >= 0) {
                Inst e{Op::Save};
                e.x = 2 * (group + 1) + 1;
                out.push_back(e);
            }
            return;
        }
        case '[': return Class(out, single);
        case '.': return Single(out, Matcher{Op::Any}, single);
        case '^': out.push_back(Inst{Op::Bol}); return;
        case '$': out.push_back(Inst{Op::Eol}); return;
        case '\\': {
            const char e = *_p;
            if (!e)
                return Fail("letter expected");
            _p++;
            if (e == 'b')
                return out.push_back(Inst{Op::WordB});
            if (e == 'B')
                return out.push_back(Inst{Op::NotWordB});
            CharSet set;
            // A class letter becomes a Set; any other escape becomes a literal Char.
            if (ClassOf(e, set))
                return Single(out, Matcher{Op::Set, 0, AddSet(set)}, single);
            return Single(out, Matcher{Op::Char, (unsigned char)EscapedChar(e)}, single);
        }
        default:
            // Control and non-ASCII bytes are written as escapes, never as themselves.
            if (!std::isprint((unsigned char)c))
                return Fail("letter expected");
            return Single(out, Matcher{Op::Char, (unsigned char)c}, single);
        }
    }

    // Each set is stored once in the shared vector and referred to by index, which keeps Inst
    // small.
    int AddSet(const CharSet& s) {
        _sets.push_back(s);
        return (int)_sets.size() - 1;
    }

    // One class member: a character (class false) or a class escape merged into `set`.
    bool Member(int& ch, bool& isClass, CharSet& set) {
        isClass = false;
        if (*_p == '\\') {
            _p++;
            if (!*_p) {
                Fail("letter expected");
                return false;
            }
            CharSet cls;
            if (ClassOf(*_p, cls)) {
                _p++;
                for (int i = 0; i < 256; i++)
                    if (cls[i])
                        set[i] = true;
                isClass = true;
                return true;
            }
            ch = EscapedChar(*_p++);
            return true;
        }
        if (!std::isprint((unsigned char)*_p)) {
            Fail("letter expected");
            return false;
        }
        ch = (unsigned char)*_p++;
        return true;
    }

    // Builds the set from its members and ranges, then negates it for [^...] once every member is
    // in, so [^\d] excludes every digit.
    void Class(Fragment& out, bool& single) {
        bool negate = false;
        if (*_p == '^') {
            negate = true;
            _p++;
        }
        if (*_p == ']')
            return Fail("empty class");
        CharSet set(256, false);
        while (*_p && *_p != ']') {
            int first = 0;
            bool firstClass;
            if (!Member(first, firstClass, set))
                return;
            // A - just before ] is literal: [a-] holds a and -, because the next pass of the loop
            // reads - as a plain member.
            if (*_p == '-' && _p[1] != ']') {
                _p++;
                if (!*_p)
                    return Fail("unfinished range");
                int last = 0;
                bool lastClass;
                if (!Member(last, lastClass, set))
                    return;
                if (firstClass || lastClass)
                    return Fail("cannot use character classes in ranges");
                // Ranges compare byte values: [z-a] is refused, and [0-9] sets bytes 48 to 57.
                if (first > last)
                    return Fail("invalid range");
                for (int i = first; i <= last; i++)
                    set[i] = true;
            } else if (!firstClass) {
                set[first] = true;
            }
        }
        if (*_p != ']')
            return Fail("expected paren");
        _p++;
        if (negate)
            set.flip();
        Single(out, Matcher{Op::Set, 0, AddSet(set)}, single);
    }

    const char* _p;
    std::vector<CharSet>& _sets;
    const char* _error = nullptr;
    int _groups = 0;
    int _loops = 0;
    int _nesting = 0; // groups open at the current position
};

} // namespace

// Holds the compiled program and the state of the last match. An SQRex is not reentrant, since
// each search rewrites bol, eol, slots and matches.
struct SQRex {
    Fragment program;
    std::vector<CharSet> sets;
    int ngroups = 0;
    int nloops = 0;
    std::vector<SQRexMatch> matches; // of the last successful match

    // Matching state of one attempt.
    const char* bol = nullptr;
    const char* eol = nullptr;
    bool toEnd = false;
    std::vector<const char*> slots; // captures (2 per group, from index 2) then loop marks
    long steps = 0;
    bool aborted = false;
    const char* matchEnd = nullptr;

    // Never reads at or past eol, so searchrange works on text that is not terminated at text_end.
    bool Test(const Matcher& m, const char* sp) const {
        if (sp >= eol)
            return false;
        switch (m.kind) {
        case Op::Char: return (unsigned char)*sp == m.c;
        case Op::Any: return true;
        default: return sets[m.set][(unsigned char)*sp];
        }
    }

    // Runs the program from pc at sp. Straight-line steps loop in place; only Split and Repeat
    // recurse, trying one choice in a nested Run and continuing with the other here. depth counts
    // these nested choices.
    bool Run(int pc, const char* sp, int depth) {
        for (;;) {
            // Hitting either budget sets aborted, and every caller up the chain then returns false
            // at once instead of trying alternatives.
            if (++steps > kMaxSteps || depth > kMaxDepth) {
                aborted = true;
                return false;
            }
            const Inst& in = program[pc];
            switch (in.op) {
            case Op::Char:
            case Op::Any:
            case Op::Set:
                if (!Test(in.m, sp))
                    return false;
                sp++;
                pc++;
                break;
            case Op::Bol:
                if (sp != bol)
                    return false;
                pc++;
                break;
            case Op::Eol:
                if (sp != eol)
                    return false;
                pc++;
                break;
            case Op::WordB:
            case Op::NotWordB: {
                // A boundary lies where the characters on either side differ in being word
                // characters; the text edges count as non-word.
                const bool before = sp > bol && IsWord((unsigned char)sp[-1]);
                const bool after = sp < eol && IsWord((unsigned char)*sp);
                if ((before != after) != (in.op == Op::WordB))
                    return false;
                pc++;
                break;
            }
            case Op::Split: {
                // The slots are copied before the first branch is tried, because a failed branch
                // may have written captures or marks that the second branch must not see.
                std::vector<const char*> saved = slots;
                if (Run(pc + in.x, sp, depth + 1))
                    return true;
                if (aborted)
                    return false;
                slots = saved;
                pc += in.y;
                break;
            }
            case Op::Jmp: pc += in.x; break;
            case Op::Save:
            case Op::Mark:
                // Mark slots follow the capture slots: loop r uses slot 2(ngroups+1)+r.
                slots[in.op == Op::Save ? in.x : 2 * (ngroups + 1) + in.x] = sp;
                pc++;
                break;
            case Op::Progress:
                // A pass that consumed nothing fails. For (a*)* on b, the inner a* matches empty,
                // Progress fails, and the Split's second branch leaves the loop.
                if (slots[2 * (ngroups + 1) + in.x] == sp)
                    return false;
                pc++;
                break;
            case Op::Repeat: {
                long n = 0;
                // Counts greedily how many characters match, up to max: for a*b on aaac, n reaches
                // 3.
                while (n < in.max && Test(in.m, sp + n))
                    n++;
                if (n < in.min)
                    return false;
                std::vector<const char*> saved = slots;
                // Backs off one character at a time, recursing once for each count above min; each
                // recursion returns before the next, so depth grows by one however long the run.
                // At min the match continues here without recursion.
                for (; n > in.min; n--) {
                    if (Run(pc + 1, sp + n, depth + 1))
                        return true;
                    if (aborted)
                        return false;
                    slots = saved;
                }
                sp += in.min;
                pc++;
                break;
            }
            case Op::Match:
                // toEnd is set by sqstd_rex_match, where the match must cover the text up to eol.
                if (toEnd && sp != eol)
                    return false;
                matchEnd = sp;
                return true;
            }
        }
    }

    // One attempt at `start`; fills the matches on success.
    bool At(const char* start) {
        // Each start position gets fresh captures, fresh marks and a fresh step budget.
        slots.assign(2 * (ngroups + 1) + nloops, nullptr);
        steps = 0;
        if (!Run(0, start, 0))
            return false;
        matches.assign(ngroups + 1, SQRexMatch{nullptr, 0});
        matches[0] = SQRexMatch{start, (SQInteger)(matchEnd - start)};
        for (int g = 1; g <= ngroups; g++) {
            const char* b = slots[2 * g];
            const char* e = slots[2 * g + 1];
            // A group that took no part keeps begin null and len 0.
            if (b && e && e >= b)
                matches[g] = SQRexMatch{b, (SQInteger)(e - b)};
        }
        return true;
    }
};

// A null pattern compiles as the empty pattern, which matches empty text at any position.
SQRex* sqstd_rex_compile(const SQChar* pattern, const SQChar** error) {
    SQRex* rex = new SQRex();
    const char* err = nullptr;
    Compiler c(pattern ? pattern : "", rex->sets);
    if (!c.Compile(rex->program, rex->ngroups, rex->nloops, err)) {
        if (error)
            *error = err;
        delete rex;
        return nullptr;
    }
    // The program always ends in Match, so every path that runs past the compiled code reaches it.
    rex->program.push_back(Inst{Op::Match});
    // matches is sized before any match, so getsubexp answers empty slots until a match succeeds.
    rex->matches.assign(rex->ngroups + 1, SQRexMatch{nullptr, 0});
    return rex;
}

void sqstd_rex_free(SQRex* exp) {
    delete exp;
}

// Tries only the start of the text and requires the match to reach its terminating null.
SQBool sqstd_rex_match(SQRex* exp, const SQChar* text) {
    exp->bol = text;
    exp->eol = text + std::strlen(text);
    exp->toEnd = true;
    exp->aborted = false;
    return exp->At(text) ? SQTrue : SQFalse;
}

SQBool sqstd_rex_searchrange(SQRex* exp, const SQChar* text_begin, const SQChar* text_end,
                             const SQChar** out_begin, const SQChar** out_end) {
    exp->bol = text_begin;
    exp->eol = text_end;
    exp->toEnd = false;
    exp->aborted = false;
    // Tries each start from text_begin through text_end inclusive, so an empty match is found even
    // at the end, and the first success wins. An abort at one start ends the whole search with no
    // match.
    for (const char* p = text_begin; p <= text_end && !exp->aborted; p++) {
        if (exp->At(p)) {
            if (out_begin)
                *out_begin = exp->matches[0].begin;
            if (out_end)
                *out_end = exp->matches[0].begin + exp->matches[0].len;
            return SQTrue;
        }
    }
    return SQFalse;
}

SQBool sqstd_rex_search(SQRex* exp, const SQChar* text, const SQChar** out_begin,
                        const SQChar** out_end) {
    // Searches the whole null-terminated text.
    return sqstd_rex_searchrange(exp, text, text + std::strlen(text), out_begin, out_end);
}

SQInteger sqstd_rex_getsubexpcount(SQRex* exp) {
    return exp->ngroups + 1;
}

// n 0 is the whole match and 1 to ngroups are the groups. The slots hold the last successful
// match, and a failed match does not clear them.
SQBool sqstd_rex_getsubexp(SQRex* exp, SQInteger n, SQRexMatch* subexp) {
    if (n < 0 || n > exp->ngroups)
        return SQFalse;
    *subexp = exp->matches[n];
    return SQTrue;
}
