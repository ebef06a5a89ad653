/*
 * Unpacks an update package in memory: gunzip inflates the whole archive under a size limit, then
 * read_single_tar_member walks its 512-byte blocks and copies out the one expected file. The walk
 * is strict, so a second element or a foreign name fails the whole package instead of being
 * skipped. Nothing is written to disk here; failures come back as errors, and no partial output is
 * returned.
 */
#include "core/update/update_package.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

namespace zc {
namespace {

constexpr std::size_t kBlock = 512;

Error broken(std::string_view why) { return Error{"пакет обновления повреждён: " + std::string(why)}; }

// A NUL- or length-terminated header field.
std::string_view field(std::string_view header, std::size_t offset, std::size_t length) {
    std::string_view f = header.substr(offset, length);
    return f.substr(0, f.find('\0'));
}

// Octal digits, with optional leading spaces and trailing spaces or NULs.
std::optional<std::uint64_t> octal(std::string_view f) {
    while (!f.empty() && f.front() == ' ') f.remove_prefix(1);
    while (!f.empty() && (f.back() == ' ' || f.back() == '\0')) f.remove_suffix(1);
    // 21 octal digits are 63 bits, so the sum below cannot overflow and also fits a signed 64-bit
    // number. "0000644" gives 420.
    if (f.empty() || f.size() > 21) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : f) {
        if (c < '0' || c > '7') return std::nullopt;
        v = v * 8 + static_cast<std::uint64_t>(c - '0');
    }
    return v;
}

bool checksum_matches(std::string_view header) {
    const auto stored = octal(header.substr(148, 8));
    if (!stored) return false;
    std::uint64_t sum_unsigned = 0;
    std::int64_t sum_signed = 0;  // some old writers summed signed chars
    for (std::size_t i = 0; i < kBlock; ++i) {
        // The checksum is defined with its own eight bytes counted as spaces, since it is not
        // known while being summed.
        const char c = (i >= 148 && i < 156) ? ' ' : header[i];
        sum_unsigned += static_cast<unsigned char>(c);
        sum_signed += static_cast<signed char>(c);
    }
    return *stored == sum_unsigned || static_cast<std::int64_t>(*stored) == sum_signed;
}

bool all_zero(std::string_view block) {
    return std::all_of(block.begin(), block.end(), [](char c) { return c == '\0'; });
}

}  // namespace

Result<std::string> gunzip(std::string_view compressed, std::size_t max_unpacked) {
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return Error{"zlib: не удалось начать распаковку"};  // gzip only
    struct End {
        z_stream* zs;
        // Frees zlib's state on every return below, errors included.
        ~End() { inflateEnd(zs); }
    } end{&zs};

    std::string out;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    zs.avail_in = static_cast<uInt>(compressed.size());
    // avail_in is narrower than size_t on 64-bit machines; a size that changed in the cast would
    // silently cut the input.
    if (compressed.size() != zs.avail_in) return broken("слишком большой");
    for (;;) {
        const std::size_t old = out.size();
        const std::size_t chunk = 1u << 20;
        // Reached again only while the stream has not ended, so output that fills the limit
        // without the end being seen is refused.
        if (old >= max_unpacked) return broken("распакованный больше допустимого");
        out.resize(old + std::min(chunk, max_unpacked - old));
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + old);
        zs.avail_out = static_cast<uInt>(out.size() - old);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        // Drops the unused tail, so the next turn appends right after the last byte written.
        out.resize(out.size() - zs.avail_out);
        if (rc == Z_STREAM_END) break;
        // No progress and no input left means the stream was cut short; without this return the
        // loop would keep calling inflate in vain.
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) return broken("сжатые данные обрываются");
        if (rc != Z_OK && rc != Z_BUF_ERROR) return broken(std::string("не gzip (") + (zs.msg ? zs.msg : "zlib") + ")");
    }
    // A second gzip stream appended to the first also ends up here.
    if (zs.avail_in != 0) return broken("лишние данные после сжатого архива");
    return out;
}

Result<std::string> read_single_tar_member(std::string_view tar, std::string_view member) {
    std::optional<std::string> found;
    std::size_t pos = 0;
    for (;;) {
        if (tar.size() - pos < kBlock) {
            if (pos == tar.size() && found) break;  // some writers leave out the end blocks
            return broken("архив обрывается");
        }
        const std::string_view header = tar.substr(pos, kBlock);
        pos += kBlock;
        if (all_zero(header)) break;  // end of archive
        if (!checksum_matches(header)) return broken("неверная контрольная сумма заголовка");

        const std::string_view magic = header.substr(257, 8);
        // The explicit length matters: the literal holds a NUL, at which a plain C-string view
        // would stop.
        const bool posix = magic.substr(0, 6) == std::string_view("ustar\0", 6);
        const bool gnu = magic == std::string_view("ustar  \0", 8);
        if (!posix && !gnu) return broken("архив не в формате ustar");

        std::string name(field(header, 0, 100));
        // The GNU format uses these bytes for other things, so the prefix is read from POSIX
        // headers only.
        if (posix && !field(header, 345, 155).empty()) name = std::string(field(header, 345, 155)) + "/" + name;
        const char type = header[156];
        // The name must match byte for byte; even a leading "./" makes it a different element.
        if ((type != '0' && type != '\0') || name != member)
            return broken("лишний элемент «" + name + "» в архиве");
        if (found) return broken("элемент «" + name + "» встречается дважды");

        const auto size = octal(header.substr(124, 12));
        if (!size) return broken("неверный размер элемента");
        // Comparing with what is left, rather than adding to `pos`, cannot overflow on a huge
        // size.
        if (*size > tar.size() - pos) return broken("архив обрывается");
        found = std::string(tar.substr(pos, *size));
        // Contents are padded to whole blocks: 513 bytes advance `pos` by (513 + 511) / 512 * 512
        // = 1024.
        pos += (*size + kBlock - 1) / kBlock * kBlock;
        // The last padding may be missing. `pos` must not pass the end, or the subtraction at the
        // top of the loop would wrap.
        if (pos > tar.size()) pos = tar.size();
    }
    if (!found) return broken("в архиве нет программы «" + std::string(member) + "»");
    return std::move(*found);
}

Result<std::string> unpack_program(std::string_view package, std::string_view member, std::size_t max_unpacked) {
    // The limit covers the whole archive, headers and padding included, not just the member.
    auto tar = gunzip(package, max_unpacked);
    if (!tar) return tar.error();
    return read_single_tar_member(*tar, member);
}

}  // namespace zc
