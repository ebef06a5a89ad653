// The loopback server on its own, for benchmarks: the compiled-in files and the proxy to a given
// backend, on a given port, with the roots of a given PEM file. No window, no log file.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>

#include "core/server/proxy_ready.hpp"
#include "core/server/proxy_server.hpp"

namespace {

int usage() {
    std::cerr << "usage: zc-bench-server --port N --backend https://127.0.0.1:M --roots ca.pem\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    zc::ServerOptions options;
    std::string roots_file;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view flag = argv[i];
        const char* value = argv[i + 1];
        if (flag == "--port") {
            options.port = static_cast<std::uint16_t>(std::strtoul(value, nullptr, 10));
        } else if (flag == "--backend") {
            options.backend_origin = value;
        } else if (flag == "--roots") {
            roots_file = value;
        } else {
            return usage();
        }
    }
    if (options.port == 0 || options.backend_origin.empty() || roots_file.empty()) return usage();
    std::ifstream in(roots_file, std::ios::binary);
    options.trusted_roots_pem.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());

    auto [sender, receiver] = zc::make_proxy_ready();
    std::thread server(zc::proxy_thread_main, std::move(sender), options);
    if (!receiver.wait(std::chrono::seconds(10))) {
        std::cerr << "the loopback server did not start\n";
        server.detach();
        return 1;
    }
    std::cout << "ready" << std::endl;
    server.join();  // serves until the process is ended
    return 0;
}
