// The baseline of the backend's load test: a bare cpp-httplib server that answers GET /maps and
// GET /maps/{id} with fixed bytes read from two files (what the real server answered), so that
// the real server's cost beyond the HTTP library shows as a ratio.
// Usage: backend_bare_server PORT LIST_FILE MAP_FILE
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <httplib.h>

namespace {

std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: backend_bare_server PORT LIST_FILE MAP_FILE\n";
        return 2;
    }
    const std::string list = ReadFile(argv[2]);
    const std::string map = ReadFile(argv[3]);
    httplib::Server server;
    // The same keep-alive and socket options as the backend's, so that both serve wrk's
    // connections alike.
    server.set_keep_alive_max_count(10000);
    server.set_tcp_nodelay(true);
    server.Get("/maps", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(list, "application/json");
    });
    server.Get("/maps/([^/]+)", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(map, "application/json");
    });
    server.Get("/healthz", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{\"status\":\"ok\"}", "application/json");
    });
    return server.listen("127.0.0.1", std::atoi(argv[1])) ? EXIT_SUCCESS : EXIT_FAILURE;
}
