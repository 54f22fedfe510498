// The game client: parse the command line, then run the client loop.
#include "Client.h"
#include "ClientOptions.h"

int main(int argc, char** argv) {
    hf::client::ClientOptions options;
    const hf::client::ParseResult parsed = hf::client::ParseClientOptions(argc, argv, options);
    if (!parsed.run)
        return parsed.exitCode;
    return hf::client::RunClient(options);
}
