// sq: runs a script, compiles it to a closure stream, or offers an interactive prompt.
//   sq [-d] [-c] [-o FILE] [-v] [-h] [script [args...]]
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/sq/ScriptShell.h"

namespace {

void Usage(FILE* to) {
    std::fputs("usage: sq [options] [script [args]]\n"
               "  -d       emit line information (for the debug hook)\n"
               "  -c       compile only; write the closure to out.cnut unless -o names a file\n"
               "  -o FILE  compile only and write the closure to FILE\n"
               "  -v       print the version\n"
               "  -h       print this help\n"
               "without a script: interactive prompt (=expr prints a value, quit() leaves)\n",
               to);
}

} // namespace

// Option parsing stops at the first argument that does not start with '-', or that is a lone "-".
// Everything after the script name goes to the script, even if it looks like an option.
int main(int argc, char** argv) {
    bool debugInfo = false, compileOnly = false;
    std::string output = "out.cnut";
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; i++) {
        const char* opt = argv[i];
        if (!std::strcmp(opt, "-d")) {
            debugInfo = true;
        } else if (!std::strcmp(opt, "-c")) {
            compileOnly = true;
        } else if (!std::strcmp(opt, "-o")) {
            if (i + 1 >= argc) {
                std::fputs("sq: -o needs a file name\n", stderr);
                return 1;
            }
            output = argv[++i];
            compileOnly = true;
        } else if (!std::strcmp(opt, "-v")) {
            std::printf("%s %s\n", SQUIRREL_VERSION, SQUIRREL_COPYRIGHT);
            return 0;
        } else if (!std::strcmp(opt, "-h")) {
            Usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "sq: unknown option '%s'\n", opt);
            Usage(stderr);
            return 1;
        }
    }

    // The shell is built only after all options are read, so the debug setting is in place before
    // anything is compiled.
    sqshell::Shell shell(stdout, stderr, debugInfo);
    if (i >= argc) {
        if (compileOnly) {
            std::fputs("sq: nothing to compile\n", stderr);
            return 1;
        }
        // The prompt is shown only when standard input is a terminal, so input from a pipe runs
        // without prompts.
        return shell.Interactive(stdin, isatty(0) != 0);
    }
    const std::string script = argv[i++];
    if (compileOnly)
        return shell.Compile(script, output);
    // The arguments after the script name become the ARGS array.
    std::vector<std::string> args(argv + i, argv + argc);
    return shell.Run(script, args);
}
