// Fuzzes the check of an unpacked update program: any bytes are either refused with a text or
// accepted, and accepted only when they begin with the ELF magic and carry the offered version.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/update/update_program.hpp"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string_view program(reinterpret_cast<const char*>(data), size);
    const auto version = zc::read_program_version(program);
    const auto checked = zc::check_program(program, "0.2.0");
    if (!version && version.error().text.empty()) std::abort();
    if (checked && (!program.starts_with("\x7f" "ELF") || !version || *version != "0.2.0")) {
        std::fprintf(stderr, "accepted a program that is not version 0.2.0\n");
        std::abort();
    }
    return 0;
}
