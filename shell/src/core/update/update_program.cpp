/*
 * Judges a program by its bytes alone: read_program_version checks the ELF header against the
 * machine this code was built for, walks the segment table and takes the version text from a note.
 * check_program then compares that text with the offered version. Each offset and size read from
 * the file is checked against the file's length before use, because the bytes come from the
 * package. The checks go from general to specific, so the error names the first thing that does
 * not fit.
 */
#include "core/update/update_program.hpp"

#include <elf.h>

#include <bit>
#include <cstring>
#include <optional>

#include "core/update/update_semver.hpp"

namespace zc {
namespace {

// This machine's ELF: what a program it can start must say in its header.
#if defined(__x86_64__)
constexpr unsigned char kClass = ELFCLASS64;
constexpr std::uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr unsigned char kClass = ELFCLASS64;
constexpr std::uint16_t kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr unsigned char kClass = ELFCLASS32;
constexpr std::uint16_t kMachine = EM_386;
#elif defined(__arm__)
constexpr unsigned char kClass = ELFCLASS32;
constexpr std::uint16_t kMachine = EM_ARM;
#elif defined(__riscv) && __riscv_xlen == 64
constexpr unsigned char kClass = ELFCLASS64;
constexpr std::uint16_t kMachine = EM_RISCV;
#else
#error "the updater does not know this machine's ELF architecture"
#endif
// The fields are read in native byte order without swapping, so a file of the other order has to
// be refused.
constexpr unsigned char kData = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;

using Ehdr = std::conditional_t<kClass == ELFCLASS64, Elf64_Ehdr, Elf32_Ehdr>;
using Phdr = std::conditional_t<kClass == ELFCLASS64, Elf64_Phdr, Elf32_Phdr>;

Error refused(const std::string& why) { return Error{"программа в пакете " + why}; }

// A record of `T` at `offset`, when the file holds all of it.
template <class T>
std::optional<T> record_at(std::string_view file, std::uint64_t offset) {
    // The offset is checked first, so the subtraction cannot wrap. The copy below is needed
    // because a record in the file may not be aligned for T.
    if (offset > file.size() || file.size() - offset < sizeof(T)) return std::nullopt;
    T value;
    std::memcpy(&value, file.data() + offset, sizeof(T));
    return value;
}

constexpr std::uint64_t align_up(std::uint64_t n, std::uint64_t a) { return (n + a - 1) / a * a; }

// The version text of our note among the notes of one PT_NOTE segment.
std::optional<std::string> version_in_notes(std::string_view notes, std::uint64_t alignment) {
    std::uint64_t pos = 0;
    // `pos` never exceeds the size here, which keeps this subtraction from wrapping; the check at
    // the end of the loop maintains that.
    while (notes.size() - pos >= sizeof(Elf32_Nhdr)) {  // the note header is the same in both classes
        Elf32_Nhdr head;
        std::memcpy(&head, notes.data() + pos, sizeof head);
        const std::uint64_t name_at = pos + sizeof head;
        const std::uint64_t desc_at = name_at + align_up(head.n_namesz, alignment);
        // Once `desc_at` is within the segment, the name before it is too, so one check covers
        // both.
        if (desc_at > notes.size() || head.n_descsz > notes.size() - desc_at) return std::nullopt;
        const std::string_view name = notes.substr(name_at, head.n_namesz);
        // The stored name size counts the terminating NUL: "Zorvik" has n_namesz 7. With 4-byte
        // alignment the name takes 8 bytes, so the text starts 12 + 8 = 20 bytes into the note.
        if (head.n_type == kVersionNoteType && name.size() == kVersionNoteOwner.size() + 1 &&
            name.starts_with(kVersionNoteOwner) && name.back() == '\0') {
            std::string_view desc = notes.substr(desc_at, head.n_descsz);
            // The text ends at its first NUL, or at the end of the descriptor when there is none.
            return std::string(desc.substr(0, desc.find('\0')));
        }
        pos = desc_at + align_up(head.n_descsz, alignment);
        if (pos > notes.size()) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

Result<std::string> read_program_version(std::string_view program) {
    if (program.empty()) return refused("пуста");
    const auto header = record_at<Ehdr>(program, 0);
    if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0) return refused("не исполняемый файл ELF");
    // This must precede the use of the segment table, whose fields differ in size and place
    // between the two classes.
    if (header->e_ident[EI_CLASS] != kClass || header->e_ident[EI_DATA] != kData || header->e_machine != kMachine)
        return refused("собрана не для этой машины (класс " + std::to_string(header->e_ident[EI_CLASS]) +
                       ", порядок байт " + std::to_string(header->e_ident[EI_DATA]) + ", архитектура " +
                       std::to_string(header->e_machine) + ")");
    const auto not_executable = [&] { return refused("не исполняемая (тип ELF " + std::to_string(header->e_type) + ")"); };
    if (header->e_type != ET_EXEC && header->e_type != ET_DYN) return not_executable();
    // The loop below steps by sizeof(Phdr), which is right only when the file's entries have that
    // size.
    if (header->e_phentsize != sizeof(Phdr)) return refused("повреждена: неверный размер заголовка сегмента");

    bool interpreter = false;
    std::optional<std::string> version;
    for (std::uint64_t i = 0; i < header->e_phnum; ++i) {
        const auto segment = record_at<Phdr>(program, header->e_phoff + i * sizeof(Phdr));
        if (!segment) return refused("повреждена: таблица сегментов обрывается");
        if (segment->p_type == PT_INTERP) interpreter = true;
        // The first version found is kept. A note segment without one leaves `version` empty, so
        // later note segments are still searched.
        if (segment->p_type != PT_NOTE || version) continue;
        // Offset first, then size against the remainder, so that huge values cannot wrap around.
        if (segment->p_offset > program.size() || segment->p_filesz > program.size() - segment->p_offset)
            return refused("повреждена: сегмент за концом файла");
        version = version_in_notes(program.substr(segment->p_offset, segment->p_filesz), segment->p_align == 8 ? 8 : 4);
    }
    // A position-independent executable is ET_DYN like a shared library; it names its loader.
    if (header->e_type == ET_DYN && !interpreter) return not_executable();
    if (!version) return refused("не несёт записи о своей версии");
    return std::move(*version);
}

Result<void> check_program(std::string_view program, std::string_view offered) {
    auto version = read_program_version(program);
    if (!version) return version.error();
    // Only a version is shown: the note's bytes are the package's, and the log line stays one line.
    const auto ours = parse_semver(*version);
    if (!ours) return refused("несёт неверную запись о версии");
    const auto wanted = parse_semver(offered);
    // Equal precedence is enough: a note of "0.2.0+5" satisfies an offer of "0.2.0", while
    // "0.2.0-rc.1" does not. An offered text that is no semantic version is refused with the same
    // message.
    if (!wanted || compare_semver(*ours, *wanted) != 0)
        return refused("версии «" + *version + "», а предложена версия " + std::string(offered));
    return {};
}

}  // namespace zc
