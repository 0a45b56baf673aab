// Listings of prototypes; opcode names come from the opcode list itself.
#include "script/compiler/Disassembler.h"

#include <cstdio>

#include "script/compiler/NumberText.h"

namespace sqcompiler {

namespace {

// Prints the opcode name with a leading "OP_" cut off (a name without that prefix is printed
// whole), then all four arguments in order.
std::string instructionText(const SQInstruction& i) {
    const char* name = sq_opcode_name(i.op);
    if (std::string(name).rfind("OP_", 0) == 0)
        name += 3;
    int arg3 = i._arg3;
    // For the increment opcodes arg3 holds a signed step packed in a byte, so a stored 255 prints
    // as -1; every other opcode prints it unsigned.
    if (i.op == OP_INC || i.op == OP_INCL || i.op == OP_PINC || i.op == OP_PINCL)
        arg3 = static_cast<signed char>(i._arg3);
    char line[96];
    scsprintf(line, sizeof line, "%s %d %d %d %d", name, i._arg0, i._arg1, i._arg2, arg3);
    return line;
}

// Floats are widened to double for %g, so 0.1f prints as 0.1. Strings are quoted without escaping,
// and a userdata shows only its byte count.
std::string literalText(const Literal& l) {
    char text[64];
    switch (l.kind) {
    case Literal::Kind::Null: return "null";
    case Literal::Kind::Integer: scsprintf(text, sizeof text, "%d", l.integer); return text;
    case Literal::Kind::Float:
        scsprintf(text, sizeof text, "%g", static_cast<double>(l.real));
        return text;
    case Literal::Kind::String: return "\"" + l.bytes + "\"";
    case Literal::Kind::Userdata:
        scsprintf(text, sizeof text, "userdata(%zu bytes)", l.bytes.size());
        return text;
    }
    // Reached only for a kind value outside the enumerators.
    return "?";
}

// Appends the header, literals, parameters, outer values and code of `f`, then recurses into
// nested functions with four more spaces, so nesting depth shows as indentation.
void listFunction(const FunctionPrototype& f, const std::string& indent, std::string& out) {
    char text[160];
    out += indent + "function " + (f.hasName ? f.name : std::string("<anonymous>")) + " source " +
           (f.hasSourceName ? f.sourceName : std::string("<none>"));
    scsprintf(text, sizeof text, " stack %d%s%s\n", f.stackSize, f.isGenerator ? " generator" : "",
              f.hasVarParams ? " varparams" : "");
    out += text;
    for (size_t n = 0; n < f.literals.size(); n++) {
        scsprintf(text, sizeof text, "%zu", n);
        out += indent + "  literal " + text + " " + literalText(f.literals[n]) + "\n";
    }
    out += indent + "  parameters";
    for (const std::string& p : f.parameters)
        out += " " + p;
    out += "\n";
    for (const OuterValue& o : f.outerValues) {
        scsprintf(text, sizeof text, " kind %u index %d", static_cast<unsigned>(o.kind),
                  o.sourceIndex);
        out += indent + "  outer " + o.name + text + "\n";
    }
    for (size_t n = 0; n < f.instructions.size(); n++) {
        // The instruction index is padded to three digits, e.g. "[007]".
        scsprintf(text, sizeof text, "  [%03zu] ", n);
        out += indent + text + instructionText(f.instructions[n]) + "\n";
    }
    for (const auto& nested : f.functions)
        listFunction(*nested, indent + "    ", out);
}

} // namespace

// Lists only this function's own instructions, without header or nested functions.
std::string disassembleCode(const FunctionPrototype& function) {
    std::string out;
    for (const SQInstruction& i : function.instructions)
        out += instructionText(i) + "\n";
    return out;
}

std::string disassemble(const FunctionPrototype& function) {
    std::string out;
    listFunction(function, "", out);
    return out;
}

} // namespace sqcompiler
