// The program an update package brings, judged before it is installed: real programs (the update
// test program of version 0.2.0, this test itself without a version note) and copies of them with
// one field of their ELF headers changed.
#include "core/update/update_program.hpp"

#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>

#include "temp_dir.hpp"

using zc::test::read_file;

namespace {

// The file is read once, on first use, and the reference stays valid for the rest of the run.
// Helpers that change bytes therefore work on a copy.
const std::string& program_0_2_0() {
    static const std::string bytes = read_file(ZC_UPDATE_TEST_PROGRAM);
    return bytes;
}

// Copying the bytes out avoids reading a struct through a char buffer with no alignment promise.
// The caller must pass at least `sizeof(Elf64_Ehdr)` bytes, which is 64.
Elf64_Ehdr header_of(const std::string& elf) {
    Elf64_Ehdr h;
    std::memcpy(&h, elf.data(), sizeof h);
    return h;
}

// The program with its ELF header changed by `edit`.
std::string with_header(const std::function<void(Elf64_Ehdr&)>& edit) {
    std::string elf = program_0_2_0();
    Elf64_Ehdr h = header_of(elf);
    // Only the header struct is written back, so the length and all later bytes match the real
    // program and a refusal can be traced to the edited field.
    edit(h);
    std::memcpy(elf.data(), &h, sizeof h);
    return elf;
}

// The program with every segment of type `from` turned into type `to`.
std::string with_segments_retyped(std::uint32_t from, std::uint32_t to) {
    std::string elf = program_0_2_0();
    const Elf64_Ehdr h = header_of(elf);
    for (unsigned i = 0; i < h.e_phnum; ++i) {
        Elf64_Phdr p;
        // Entries lie back to back from `e_phoff`. With a table at offset 64 and 56-byte entries,
        // entry 2 starts at 176.
        const std::size_t at = h.e_phoff + i * sizeof p;
        std::memcpy(&p, elf.data() + at, sizeof p);
        // Entries of other types are written back unchanged.
        if (p.p_type == from) p.p_type = to;
        std::memcpy(elf.data() + at, &p, sizeof p);
    }
    return elf;
}

// The program with the version text of its note replaced by `text` (of the same length).
std::string with_version_text(std::string_view text) {
    std::string elf = program_0_2_0();
    // An ELF note pads its name to a multiple of four, so the seven bytes of the name with its
    // terminator take eight, and the version text follows directly. Searching for both together
    // avoids hitting the same digits elsewhere in the file. Explicit lengths keep the zero bytes
    // in the pattern.
    const std::string note_tail = std::string("Zorvik\0\0", 8) + std::string("0.2.0\0", 6);
    const auto at = elf.find(note_tail);
    // A text of another length would shift everything behind it and break the offsets in the ELF
    // headers, so the helper throws instead of building a file that fails for an unrelated reason.
    if (at == std::string::npos || text.size() != 5) throw std::logic_error("no version note of 0.2.0 to replace");
    // Skips the eight name bytes and overwrites the five version characters; the terminating zero
    // stays.
    elf.replace(at + 8, 5, text);
    return elf;
}

TEST(UpdateProgram, ReadsTheVersionNoteOfARealProgram) {
    const auto version = zc::read_program_version(program_0_2_0());
    ASSERT_TRUE(version) << version.error().text;
    EXPECT_EQ(*version, "0.2.0");
}

// The offered version must equal the one in the note: older, newer and pre-release offers are all
// refused, while build metadata such as +build.7 makes no difference.
TEST(UpdateProgram, AcceptsOnlyAnExecutableOfThisMachineCarryingTheOfferedVersion) {
    const std::string& good = program_0_2_0();
    const std::string self = read_file("/proc/self/exe");  // a real executable without a version note
    struct Case {
        const char* title;
        std::string program;
        std::string offered;
        std::string error;  // "" = accepted
    };
    // The numbers in the messages are raw ELF values: class 1 is 32-bit and 2 is 64-bit, byte
    // order 1 is little-endian and 2 big-endian, machine 62 is x86-64 and 183 AArch64. The
    // expected texts thus hold for an x86-64 build. Type 3 (`ET_DYN`) covers both
    // position-independent executables and shared libraries, so it is refused only once the
    // `PT_INTERP` segment is gone. The 16-byte case keeps the whole `e_ident` but not the 64-byte
    // header. The last case keeps the full segment table, so the check gets past it and fails on a
    // segment's contents.
    const Case cases[] = {
        {"the offered version", good, "0.2.0", ""},
        {"the offered version with build metadata", good, "0.2.0+build.7", ""},
        {"a position-dependent executable", with_header([](Elf64_Ehdr& h) { h.e_type = ET_EXEC; }), "0.2.0", ""},
        {"an older version than offered", good, "0.3.0", "программа в пакете версии «0.2.0», а предложена версия 0.3.0"},
        {"a newer version than offered", good, "0.1.0", "программа в пакете версии «0.2.0», а предложена версия 0.1.0"},
        {"a pre-release of the offered version", good, "0.2.0-rc.1",
         "программа в пакете версии «0.2.0», а предложена версия 0.2.0-rc.1"},
        {"a note that is not a version", with_version_text("0.2\n0"), "0.2.0",
         "программа в пакете несёт неверную запись о версии"},
        {"a note of another version", with_version_text("0.1.9"), "0.2.0",
         "программа в пакете версии «0.1.9», а предложена версия 0.2.0"},
        {"no version note", self, "0.2.0", "программа в пакете не несёт записи о своей версии"},
        {"empty", "", "0.2.0", "программа в пакете пуста"},
        {"a shell script", "#!/bin/sh\necho 'Zorvik Call 0.2.0'\n", "0.2.0", "программа в пакете не исполняемый файл ELF"},
        {"the ELF magic alone", good.substr(0, 16), "0.2.0", "программа в пакете не исполняемый файл ELF"},
        {"32-bit", with_header([](Elf64_Ehdr& h) { h.e_ident[EI_CLASS] = ELFCLASS32; }), "0.2.0",
         "программа в пакете собрана не для этой машины (класс 1, порядок байт 1, архитектура 62)"},
        {"big-endian", with_header([](Elf64_Ehdr& h) { h.e_ident[EI_DATA] = ELFDATA2MSB; }), "0.2.0",
         "программа в пакете собрана не для этой машины (класс 2, порядок байт 2, архитектура 62)"},
        {"another architecture", with_header([](Elf64_Ehdr& h) { h.e_machine = EM_AARCH64; }), "0.2.0",
         "программа в пакете собрана не для этой машины (класс 2, порядок байт 1, архитектура 183)"},
        {"an object file", with_header([](Elf64_Ehdr& h) { h.e_type = ET_REL; }), "0.2.0",
         "программа в пакете не исполняемая (тип ELF 1)"},
        {"a core dump", with_header([](Elf64_Ehdr& h) { h.e_type = ET_CORE; }), "0.2.0",
         "программа в пакете не исполняемая (тип ELF 4)"},
        {"a shared library (no loader named)", with_segments_retyped(PT_INTERP, PT_NULL), "0.2.0",
         "программа в пакете не исполняемая (тип ELF 3)"},
        {"segment table past the end", with_header([](Elf64_Ehdr& h) { h.e_phoff = 1u << 30; }), "0.2.0",
         "программа в пакете повреждена: таблица сегментов обрывается"},
        {"foreign segment header size", with_header([](Elf64_Ehdr& h) { h.e_phentsize = 32; }), "0.2.0",
         "программа в пакете повреждена: неверный размер заголовка сегмента"},
        {"cut after its segment table",
         good.substr(0, header_of(good).e_phoff + header_of(good).e_phnum * sizeof(Elf64_Phdr)), "0.2.0",
         "программа в пакете повреждена: сегмент за концом файла"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto checked = zc::check_program(c.program, c.offered);
        // An empty expected text selects the accepting branch. The streamed `error()` there is
        // evaluated only when the expectation fails, that is, when an error exists.
        if (c.error.empty()) {
            EXPECT_TRUE(checked) << checked.error().text;
        } else {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error().text, c.error);
        }
    }
}

}  // namespace
