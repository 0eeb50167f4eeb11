// The entry of dranovexs, the CGI search program.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "StdCGI_Framework.h"

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

int main(int argc, char** argv) {
    // `dranovexs --version` started by hand; a web server never asks it (and sets these).
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0 && !IsSet("GATEWAY_INTERFACE") &&
        !IsSet("REQUEST_METHOD")) {
        std::puts("dranovexs " DRANOVEXS_VERSION);
        return 0;
    }
    dranovex::CgiMain();
}
