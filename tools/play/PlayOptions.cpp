// Command-line parsing of tinelo-play.
#include "tools/play/PlayOptions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace tinelo {

namespace {

// A number counts only when strtod consumed at least one character and the whole text, reported no
// range error and gave a finite result: "48000" passes, "48k" stops at 'k', an empty text leaves
// end at text, "1e999" sets ERANGE, and "inf" or "nan" parse but fail isfinite.
bool readNumber(const char* text, double& number) {
    char* end = nullptr;
    // strtod sets errno only on an error, so a value left over from an earlier call would
    // otherwise refuse a good number.
    errno = 0;
    number = std::strtod(text, &end);
    return end != text && *end == '\0' && errno == 0 && std::isfinite(number);
}

} // namespace

const char* playUsage() {
    return "usage: tinelo-play [options] [FILE.mid]\n"
           "Plays a Standard MIDI File (without one, a built-in demo phrase) on the instrument\n"
           "and writes a stereo WAV file.\n"
           "  --out FILE          output file (default tinelo.wav)\n"
           "  --rate HZ           sample rate, 8000..384000 (default 44100)\n"
           "  --block N           frames per processed block, 1..8192 (default 512)\n"
           "  --seconds S         length of the rendering, 0..3600 (default: the\n"
           "                      performance and 3 seconds of its tail)\n"
           "  --param ID=VALUE    sets a parameter to a normalised value 0..1 before playing,\n"
           "                      e.g. --param revamount=0.5 (ids: rel1 rel2 dgain dcurve\n"
           "                      vcurve ogain freq q room roomsize revamount revlength damping)\n"
           "  -h, --help          shows this text\n"
           "Each option's value may also follow it after an equals sign (--rate=48000).\n"
           "Usage errors exit with status 2, failures while playing with 1.\n";
}

// Arguments are applied left to right over the defaults already in options. A repeated option
// other than --param overwrites its earlier value, while each --param appends one setting. Help
// returns at once, so arguments after it are not checked, but an error before it is still
// reported.
bool parsePlayOptions(int argc, char** argv, PlayOptions& options, bool& wantsHelp,
                      std::string& error) {
    static const char* const kValueOptions[] = {"--out", "--rate", "--block", "--seconds",
                                                "--param"};
    wantsHelp = false;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            wantsHelp = true;
            return true;
        }
        if (flag.empty() || flag[0] != '-') {
            if (!options.midiPath.empty()) {
                error = "more than one MIDI file: " + flag;
                return false;
            }
            options.midiPath = flag;
            continue;
        }
        // The name is known before its value is looked for, so that a misspelt option is
        // reported as such wherever it stands; --name=value is taken as --name value.
        std::string inlineValue;
        // Only a name starting with "--" is split, at its first '='. "--param=room=0.4" gives the
        // name "--param" and the value "room=0.4", and "--rate=" gives an empty value that
        // readNumber refuses.
        const bool hasInlineValue =
            flag.size() > 2 && flag.compare(0, 2, "--") == 0 && flag.find('=') != std::string::npos;
        if (hasInlineValue) {
            inlineValue = flag.substr(flag.find('=') + 1);
            flag.resize(flag.find('='));
        }
        if (std::find(std::begin(kValueOptions), std::end(kValueOptions), flag) ==
            std::end(kValueOptions)) {
            error = "unknown option " + flag;
            return false;
        }
        // Without an inline value the next argument is taken whatever it looks like, so "--seconds
        // -1" reaches the range check below and is refused there.
        if (!hasInlineValue && i + 1 >= argc) {
            error = "missing value after " + flag;
            return false;
        }
        const std::string valueText = hasInlineValue ? inlineValue : std::string(argv[++i]);
        const char* value = valueText.c_str();
        double number = 0.0;
        if (flag == "--out") {
            if (valueText.empty()) {
                error = "missing value after --out";
                return false;
            }
            options.outPath = valueText;
        } else if (flag == "--rate") {
            if (!readNumber(value, number) || number < 8000.0 || number > 384000.0) {
                error = "bad sample rate: " + valueText;
                return false;
            }
            options.sampleRate = static_cast<float>(number);
        } else if (flag == "--block") {
            // The range is checked before the floor test, so the cast below never sees a value
            // outside 1..8192, and a fraction such as 512.5 is refused.
            if (!readNumber(value, number) || number < 1.0 || number > 8192.0 ||
                number != std::floor(number)) {
                error = "bad block size: " + valueText;
                return false;
            }
            options.blockSize = static_cast<std::int32_t>(number);
        } else if (flag == "--seconds") {
            if (!readNumber(value, number) || number < 0.0 || number > 3600.0) {
                error = "bad length: " + valueText;
                return false;
            }
            options.seconds = number;
        } else { // --param
            // The id ends at the first '=', so "revamount=0.5" sets revamount to 0.5, "=0.5" is
            // refused for its empty id, and "a=b=1" fails because "b=1" is no number. Whether the
            // id exists is not checked here.
            const char* equals = std::strchr(value, '=');
            if (!equals || equals == value || !readNumber(equals + 1, number) || number < 0.0 ||
                number > 1.0) {
                error = "bad parameter setting (want ID=VALUE, VALUE 0..1): " + valueText;
                return false;
            }
            options.parameters.push_back({std::string(value, equals), static_cast<float>(number)});
        }
    }
    return true;
}

} // namespace tinelo
