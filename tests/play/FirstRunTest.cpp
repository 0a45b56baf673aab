// The first run's scripts as a newcomer meets them. tools/setup.sh over a fake apt on PATH:
// a line for each step with the package count, apt's own output only on a terminal, apt's
// words when it fails, nothing when everything is present. tools/play.sh from a copy of the
// repository's layout whose build folder is this tree: the editor's picture is written only
// when a render runs, never for --help, a usage error or a failed render, and out/ is left only
// where something was written into it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/play/CommandRun.h"

namespace {

namespace fs = std::filesystem;

void writeScript(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

using tinelo::test::CommandResult;
using tinelo::test::readAll;

CommandResult run(const std::string& command, const fs::path& log) {
    return tinelo::test::runCommand(command, log);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("tinelo-first-run-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
};

// apt-get, dpkg-query and sudo as setup.sh calls them. The fake apt-get notes each call, plans
// one dependency more than it is asked for, and installs with the status lines it is asked for
// (APT::Status-Fd=1) or, otherwise, the text a terminal shows; with FAKE_APT_PAUSE it is
// silent that long between its steps, once in the middle of a status line.
const char* const kFakeDpkgQuery = R"sh(#!/bin/bash
for name in "$@"; do
  [[ $name == -* ]] && continue
  [[ " $FAKE_MISSING " == *" $name "* ]] || echo "ii  $name"
done
)sh";
const char* const kFakeAptGet = R"sh(#!/bin/bash
echo "apt-get $*" >>"$FAKE_APT_CALLS"
pause() { [[ -z $FAKE_APT_PAUSE ]] || sleep "$FAKE_APT_PAUSE"; }
call=" $* "
packages=()
while (($#)); do
  case $1 in
    -o) shift ;;
    -* | install | update) ;;
    *) packages+=("$1") ;;
  esac
  shift
done
case $call in
  *" update "*) echo "Hit:1 http://deb.example bookworm InRelease" ;;
  *" -s "*) for name in "${packages[@]}" libfake-dependency; do echo "Inst $name (1.0 Debian)"; done ;;
  *)
    if [[ -n $FAKE_APT_FAILS ]]; then
      echo "Reading package lists..."
      echo "E: Unable to fetch some archives" >&2
      exit 100
    fi
    status=$([[ $call == *" APT::Status-Fd=1 "* ]] && echo 1)
    echo "Reading package lists..."
    [[ -z $status ]] || echo "dlstatus:1:0.0000:Retrieving file 1 of 2"
    echo "Get:1 http://deb.example bookworm/main fake 1.0 [1 kB]"
    # With a pause, this status line comes in two parts.
    [[ -z $status ]] || { printf "dlstatus:2:50.0000:Retrieving"; pause; echo " file 2 of 2"; }
    for name in "${packages[@]}"; do
      pause
      [[ -z $status ]] || echo "pmstatus:$name:20.0000:Unpacking $name (amd64)"
      echo "Unpacking $name (1.0) ..."
      pause
      [[ -z $status ]] || echo "pmstatus:$name:60.0000:Configuring $name (amd64)"
      echo "Setting up $name (1.0) ..."
    done ;;
esac
)sh";

class SetupScript : public ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        fs::create_directories(folder / "bin");
        writeScript(folder / "bin/dpkg-query", kFakeDpkgQuery);
        writeScript(folder / "bin/apt-get", kFakeAptGet);
        // Whoever runs the tests, apt is never the real one.
        writeScript(folder / "bin/sudo", "#!/bin/sh\nexec \"$@\"\n");
    }

    // setup.sh for the formatting check's list, with the packages in `missing` not installed.
    std::string command(const std::string& missing, bool aptFails = false) const {
        return "PATH='" + (folder / "bin").string() + "':$PATH FAKE_MISSING='" + missing +
               "' FAKE_APT_CALLS='" + (folder / "apt-calls").string() +
               "' FAKE_APT_FAILS=" + (aptFails ? "1" : "") +
               " '" TINELO_SOURCE_DIR "/tools/setup.sh' ci/format";
    }
    std::string aptCalls() const { return readAll(folder / "apt-calls"); }
};

TEST_F(SetupScript, ALineForEachStepWithThePackageCountAndNoneOfAptsOwnOutput) {
    const CommandResult setup = run(command("git"), folder / "log");
    EXPECT_EQ(setup.status, 0) << setup.output;
    const std::vector<std::string> lines = linesOf(setup.output);
    const char* const expected[] = {
        "setup: missing 1 of the [0-9]+ packages for ci/format: git",
        "setup: updating the package lists",
        "setup: installing 2 packages \\(the missing ones with what they depend on\\)",
        "setup: downloading 2 packages",
        "setup: unpacking and setting up 2 packages",
        "setup: installed 2 packages in [0-9]+ s",
    };
    ASSERT_EQ(lines.size(), std::size(expected)) << setup.output;
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(expected[i]))) << lines[i];
    const std::string calls = aptCalls();
    EXPECT_NE(calls.find(" update"), std::string::npos) << calls;
    EXPECT_TRUE(std::regex_search(calls, std::regex("install .*--no-install-recommends git\n")))
        << calls;
}

// Without a terminal the step lines are all a log shows of minutes of unpacking: while apt
// works, a line every interval (here 0.1 s) says how far it is and what it does, also while
// apt is silent, from a status line read whole even when it came in parts.
TEST_F(SetupScript, WithoutATerminalALineOfProgressWhileAptWorks) {
    const CommandResult setup =
        run("TINELO_SETUP_PROGRESS_MS=100 FAKE_APT_PAUSE=0.4 " + command("git"), folder / "log");
    EXPECT_EQ(setup.status, 0) << setup.output;
    // Before apt's first status line, a slow start says it waits.
    const std::regex progress(
        "setup: ((downloading|unpacking and setting up): [0-9]+% \\(.*\\)|waiting for apt-get)");
    std::vector<std::string> steps, progressLines;
    for (const std::string& line : linesOf(setup.output))
        (std::regex_match(line, progress) ? progressLines : steps).push_back(line);
    const std::vector<std::string> expectedSteps = {
        "setup: updating the package lists",
        "setup: installing 2 packages (the missing ones with what they depend on)",
        "setup: downloading 2 packages",
        "setup: unpacking and setting up 2 packages",
    };
    ASSERT_EQ(steps.size(), expectedSteps.size() + 2) << setup.output;
    for (size_t i = 0; i < expectedSteps.size(); ++i)
        EXPECT_EQ(steps[i + 1], expectedSteps[i]);
    // Each while apt is silent after it, under its step.
    const std::string output = setup.output;
    const auto at = [&output](const std::string& line) { return output.find(line + "\n"); };
    const size_t downloading = at("setup: downloading: 50% (Retrieving file 2 of 2)");
    const size_t unpacking = at("setup: unpacking and setting up: 20% (Unpacking git (amd64))");
    ASSERT_NE(downloading, std::string::npos) << output;
    ASSERT_NE(unpacking, std::string::npos) << output;
    EXPECT_LT(at("setup: downloading 2 packages"), downloading);
    EXPECT_LT(at("setup: unpacking and setting up 2 packages"), unpacking);
    EXPECT_LT(unpacking, at(steps.back())) << "before the install ends";
}

TEST_F(SetupScript, QuietWhenEverythingIsPresent) {
    const CommandResult setup = run(command(""), folder / "log");
    EXPECT_EQ(setup.status, 0);
    EXPECT_EQ(setup.output, "");
    EXPECT_EQ(aptCalls(), "") << "apt is not called";
}

TEST_F(SetupScript, AFailedInstallShowsWhatAptSaid) {
    const CommandResult setup = run(command("git", true), folder / "log");
    EXPECT_NE(setup.status, 0);
    EXPECT_NE(setup.output.find("E: Unable to fetch some archives"), std::string::npos)
        << setup.output;
    EXPECT_EQ(setup.output.find("setup: installed"), std::string::npos) << setup.output;
}

// On a terminal (a pseudo-terminal made by script(1)) apt speaks for itself, with its progress
// bar, beside the step lines.
TEST_F(SetupScript, OnATerminalAptShowsItsOwnProgress) {
    const std::string inTerminal = "script -qec \"" + command("git") + "\" /dev/null";
    const CommandResult setup = run(inTerminal, folder / "log");
    EXPECT_EQ(setup.status, 0) << setup.output;
    for (const char* says : {"setup: updating the package lists", "Hit:1 http://deb.example",
                             "setup: installing 2 packages", "Get:1 http://deb.example",
                             "Setting up git (1.0)", "setup: installed 2 packages"})
        EXPECT_NE(setup.output.find(says), std::string::npos) << says << "\n" << setup.output;
    EXPECT_EQ(setup.output.find("dlstatus"), std::string::npos) << setup.output;
    EXPECT_NE(aptCalls().find("Dpkg::Progress-Fancy=1"), std::string::npos) << aptCalls();
}

class PlayScript : public ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        if (!fs::exists(TINELO_BUILD_DIR "/build.ninja"))
            GTEST_SKIP() << "tools/play.sh builds with Ninja";
        fs::create_directories(folder / "tools");
        fs::create_directories(folder / "out");
        fs::create_symlink(TINELO_SOURCE_DIR "/tools/play.sh", folder / "tools/play.sh");
        // The packages are this tree's concern, not the script's here.
        writeScript(folder / "tools/setup.sh", "#!/bin/sh\nexit 0\n");
        fs::create_directory_symlink(TINELO_BUILD_DIR, folder / "build");
        // play.sh builds what is out of date; the test must not build this tree.
        const CommandResult plan = run("ninja -C '" TINELO_BUILD_DIR
                                       "' -n tinelo-play tinelo-editorshot tinelo_vst2_module",
                                       folder / "plan");
        if (plan.status != 0 || plan.output.find("no work to do") == std::string::npos)
            GTEST_SKIP() << "this tree is not up to date:\n" << plan.output;
    }
};

TEST_F(PlayScript, ThePictureIsWrittenOnlyWhenARenderRuns) {
    struct Case {
        const char* arguments;
        int status;
        bool drawn;
        const char* says;
    };
    const Case cases[] = {
        {"--help", 0, false, "--out FILE"},
        {"--seconds 0.1 -h", 0, false, "--out FILE"},
        {"--bogus", 2, false, "unknown option --bogus"},
        {"--rate 1", 2, false, "bad sample rate: 1"},
        {"no-such-song.mid", 1, false, "no-such-song.mid"},
        {"--seconds 0.1", 0, true, "tinelo.png"},
    };
    const fs::path picture = folder / "out/tinelo.png";
    const std::string earlier = "the picture of an earlier render";
    for (const Case& c : cases) {
        std::ofstream(picture, std::ios::binary) << earlier;
        const CommandResult play =
            run("'" + (folder / "tools/play.sh").string() + "' " + c.arguments, folder / "log");
        EXPECT_EQ(play.status, c.status) << c.arguments << "\n" << play.output;
        EXPECT_NE(play.output.find(c.says), std::string::npos) << c.arguments << "\n"
                                                               << play.output;
        const std::string now = readAll(picture);
        if (c.drawn)
            EXPECT_EQ(now.substr(0, 4), "\x89PNG") << c.arguments << ": no picture drawn";
        else
            EXPECT_TRUE(now == earlier) << c.arguments << ": the picture was rewritten";
    }
}

// A run that writes nothing into out/ (help, a usage error, a failed render) leaves no out/ of
// its own making; one that was there stays. A failed render says in one line which file and why.
TEST_F(PlayScript, ARunThatWritesNothingLeavesNoOutFolderOfItsOwn) {
    const std::string missing = (folder / "no-such-folder/song.wav").string();
    const std::string cannotWrite =
        "tinelo-play: cannot write " + missing + ": No such file or directory\n";
    struct Case {
        std::string arguments;
        bool outBefore;
        int status;
        bool outAfter;
        std::string says;
    };
    const Case cases[] = {
        {"--out " + missing, false, 1, false, cannotWrite},
        {"--out " + missing, true, 1, true, cannotWrite},
        {"--help", false, 0, false, "--out FILE"},
        {"--bogus", false, 2, false, "unknown option --bogus"},
        {"--seconds 0.1 --out " + (folder / "song.wav").string(), false, 0, true, "tinelo.png"},
    };
    const fs::path out = folder / "out";
    for (const Case& c : cases) {
        fs::remove_all(out);
        if (c.outBefore)
            fs::create_directory(out);
        const CommandResult play =
            run("'" + (folder / "tools/play.sh").string() + "' " + c.arguments, folder / "log");
        EXPECT_EQ(play.status, c.status) << c.arguments << "\n" << play.output;
        EXPECT_EQ(fs::is_directory(out), c.outAfter) << c.arguments;
        if (c.says == cannotWrite)
            EXPECT_EQ(play.output, c.says) << "one line, nothing more";
        else
            EXPECT_NE(play.output.find(c.says), std::string::npos) << play.output;
    }
}

} // namespace
