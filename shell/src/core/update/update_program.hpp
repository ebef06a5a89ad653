#pragma once
// The program an update package brings, judged before it replaces the installed one: it must be an
// ELF executable for this machine that carries the offered version in its version note, which the
// build writes into every program (cmake/version_note.cmake). Nothing here runs the program.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/result.hpp"

namespace zc {

inline constexpr std::string_view kVersionNoteOwner = "Zorvik";
inline constexpr std::uint32_t kVersionNoteType = 1;

// The version text of the program's version note; an error unless `program` is an ELF executable
// (or position-independent executable) of this machine's class, byte order and architecture.
Result<std::string> read_program_version(std::string_view program);

// Whether `program` may be installed as version `offered`: its note names exactly that version.
Result<void> check_program(std::string_view program, std::string_view offered);

}  // namespace zc
