// Command-line parsing of tinelo-play.
#include "tools/play/PlayOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tinelo {

namespace {

bool readNumber(const char* text, double& number) {
    char* end = nullptr;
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
           "                      vcurve ogain freq q room roomsize revamount revlength damping)\n";
}

bool parsePlayOptions(int argc, char** argv, PlayOptions& options, bool& wantsHelp,
                      std::string& error) {
    wantsHelp = false;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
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
        if (i + 1 >= argc) {
            error = "missing value after " + flag;
            return false;
        }
        const char* value = argv[++i];
        double number = 0.0;
        if (flag == "--out") {
            options.outPath = value;
        } else if (flag == "--rate") {
            if (!readNumber(value, number) || number < 8000.0 || number > 384000.0) {
                error = std::string("bad sample rate: ") + value;
                return false;
            }
            options.sampleRate = static_cast<float>(number);
        } else if (flag == "--block") {
            if (!readNumber(value, number) || number < 1.0 || number > 8192.0 ||
                number != std::floor(number)) {
                error = std::string("bad block size: ") + value;
                return false;
            }
            options.blockSize = static_cast<std::int32_t>(number);
        } else if (flag == "--seconds") {
            if (!readNumber(value, number) || number < 0.0 || number > 3600.0) {
                error = std::string("bad length: ") + value;
                return false;
            }
            options.seconds = number;
        } else if (flag == "--param") {
            const char* equals = std::strchr(value, '=');
            if (!equals || equals == value || !readNumber(equals + 1, number) || number < 0.0 ||
                number > 1.0) {
                error = std::string("bad parameter setting (want ID=VALUE, VALUE 0..1): ") + value;
                return false;
            }
            options.parameters.push_back({std::string(value, equals), static_cast<float>(number)});
        } else {
            error = "unknown option " + flag;
            return false;
        }
    }
    return true;
}

} // namespace tinelo
