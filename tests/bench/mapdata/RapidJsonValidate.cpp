// The baseline for timing `hollowfen-map validate`: a small validator that reads a file and
// parses it with RapidJSON's DOM, then reports ok or the parse error.
#include <cstdio>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: rapidjson_validate FILE\n");
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "rb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    std::string text;
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        text.append(buffer, n);
    std::fclose(f);
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError()) {
        std::fprintf(stderr, "%s: %s at offset %zu\n", argv[1],
                     rapidjson::GetParseError_En(doc.GetParseError()), doc.GetErrorOffset());
        return 1;
    }
    if (!doc.IsObject()) {
        std::fprintf(stderr, "%s: not an object\n", argv[1]);
        return 1;
    }
    std::printf("%s: ok, %u members\n", argv[1], doc.MemberCount());
    return 0;
}
