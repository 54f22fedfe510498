// hollowfen-map: validate, hash, normalize, pack, unpack and describe map files.
#include <iostream>
#include <string>
#include <vector>

#include "tools/mapcli/MapCli.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return hf::mapcli::Run(args, std::cout, std::cerr);
}
