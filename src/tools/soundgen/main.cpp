// hollowfen-soundgen: synthesises the game's sound bank into a folder (assets/audio).
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/soundgen/Generator.h"

// Returns 0 once the clips are generated and 1 when an exception stops the work, its message going
// to stderr even with --quiet.
int main(int argc, char** argv) {
    CLI::App app{"Synthesises the Hollowfen sound bank (WAV clips and bank.json)"};
    std::string out = "assets/audio";
    std::vector<std::string> only;
    bool quiet = false;
    app.add_option("-o,--out", out, "Folder to write into")->capture_default_str();
    app.add_option("--only", only, "Render only these entries (no bank.json then)");
    app.add_flag("-q,--quiet", quiet, "Print nothing but errors");
    // The macro itself returns from main on a bad argument or --help, so nothing is generated
    // then.
    CLI11_PARSE(app, argc, argv);
    try {
        // Without --only the list is passed on empty. The table below is printed after Generate
        // returns, so a failed run prints none.
        auto clips = hf::soundgen::Generate(out, only);
        if (!quiet) {
            for (const auto& c : clips)
                std::printf("%-26s %6.2f s  peak %6.1f dB  rms %6.1f dB\n", c.stem.c_str(),
                            c.seconds, c.peakDb, c.rmsDb);
            std::printf("%zu clips written to %s\n", clips.size(), out.c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hollowfen-soundgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
