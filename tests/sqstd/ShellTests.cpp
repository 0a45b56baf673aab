// The sq tool's shell: exit status, where reports go, compiling and the prompt.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/sqstd/TestFiles.h"
#include "tools/sq/ScriptShell.h"

namespace {

std::string Contents(FILE* f) {
    // Flushes first so buffered writes reach the file, then rewinds to read everything written
    // since it was opened.
    std::fflush(f);
    std::rewind(f);
    std::string s;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        s.push_back((char)c);
    return s;
}

// Output and errors go to separate temporary files so each stream is checked on its own.
struct Streams {
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    ~Streams() {
        std::fclose(out);
        std::fclose(err);
    }
};

TEST(Shell, RunsScriptsWithArgumentsAndExitStatus) {
    const std::string path = TestPath("shell_ok.nut");
    // ARGS holds the two arguments, so it prints 2 and then "b", giving "2b"; the script's return
    // value 3 becomes the run's status.
    WriteFile(path, "print(ARGS.len() + ARGS[1]);\nreturn 3;\n");
    Streams s;
    sqshell::Shell shell(s.out, s.err, false);
    EXPECT_EQ(3, shell.Run(path, {"a", "b"}));
    EXPECT_EQ("2b", Contents(s.out));
    EXPECT_EQ("", Contents(s.err));
}

TEST(Shell, ErrorsGoToTheErrorStreamWithStatusOne) {
    const std::string runtime = TestPath("shell_rt.nut"), syntax = TestPath("shell_syntax.nut");
    WriteFile(runtime, "print(\"before\");\nvar t = {};\nt.missing();\n");
    WriteFile(syntax, "x = = 1\n");
    Streams s;
    sqshell::Shell shell(s.out, s.err, false);
    // A runtime error, a syntax error and a missing file each give status 1; only the runtime
    // script prints to the output stream, and its "before" is there.
    EXPECT_EQ(1, shell.Run(runtime, {}));
    EXPECT_EQ(1, shell.Run(syntax, {}));
    EXPECT_EQ(1, shell.Run(TestPath("does_not_exist.nut"), {}));
    EXPECT_EQ("before", Contents(s.out));
    EXPECT_EQ("\nAN ERROR HAS OCCURED [the index 'missing' does not exist]\n"
              "\nCALLSTACK\n*FUNCTION [main()] " +
                  runtime +
                  " line [3]\n\nLOCALS\n[t] TABLE\n[this] TABLE\n"
                  "Error [the index 'missing' does not exist]\n" +
                  syntax +
                  " line = (1) column = (6) : error expression expected\n"
                  "Error [expression expected]\n"
                  "Error [cannot open the file]\n",
              Contents(s.err));
}

TEST(Shell, CompiledOutputRunsLikeTheSource) {
    const std::string source = TestPath("shell_src.nut"), compiled = TestPath("shell_out.cnut");
    WriteFile(source, "function f(n) { return n < 2 ? n : f(n - 1) + f(n - 2); }\nprint(f(10));\n");
    Streams s;
    // This shell is built with true, unlike the others, and is used to compile the script before
    // running it.
    sqshell::Shell shell(s.out, s.err, true);
    ASSERT_EQ(0, shell.Compile(source, compiled));
    // A compiled file starts with the two bytes 0xFA 0xFA.
    EXPECT_EQ("\xFA\xFA", ReadFile(compiled).substr(0, 2));
    EXPECT_EQ(0, shell.Run(compiled, {}));
    EXPECT_EQ(0, shell.Run(source, {}));
    // f(10) is 55, and both the compiled run and the source run print it, giving "5555".
    EXPECT_EQ("5555", Contents(s.out));
    EXPECT_EQ(1, shell.Compile(TestPath("does_not_exist.nut"), compiled));
}

TEST(Shell, InteractivePromptPrintsValuesAndStopsAtQuit) {
    Streams s;
    FILE* in = std::tmpfile();
    // "=" lines print their value: 3, then 10 after x <- 5. The backslash continues a line, so
    // f(2) + 1 prints 7. quit() ends the session, so "=9" never prints.
    std::fputs("=1+2\nx <- 5\n=x * 2\nprint(\"p\\n\")\n=nosuch\n"
               "function f(a) {\n  return a * 3;\n}\n=f(2) + \\\n1\n=\"{\"\nquit()\n=9\n",
               in);
    std::rewind(in);
    sqshell::Shell shell(s.out, s.err, false);
    EXPECT_EQ(0, shell.Interactive(in, false));
    std::fclose(in);
    EXPECT_EQ("3\n10\np\n7\n{\n", Contents(s.out));
    // The failed "=nosuch" reports to the error stream, and the prompt goes on to the next lines.
    EXPECT_NE(std::string::npos,
              Contents(s.err).find("AN ERROR HAS OCCURED [the index 'nosuch' does not exist]"));
}

} // namespace
