// Writes the benchmarks' large map in both forms, for timing the map tool against other
// readers: make_big_map PLAIN_FILE PACKED_FILE.
#include <cstdio>
#include <fstream>
#include <string>

#include "game/mapdata/PackedMap.h"

#include "bench/mapdata/BigMap.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_big_map PLAIN_FILE PACKED_FILE\n");
        return 2;
    }
    hf::mapdata::World world = hf::mapdata::bench::MakeBigWorld();
    const std::string texts[2] = {hf::mapdata::World::Write(world),
                                  hf::mapdata::WorldRaw::Write(world)};
    for (int i = 0; i < 2; ++i) {
        std::ofstream out(argv[i + 1], std::ios::binary);
        out << texts[i];
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", argv[i + 1]);
            return 1;
        }
        std::printf("%s: %zu bytes\n", argv[i + 1], texts[i].size());
    }
    return 0;
}
