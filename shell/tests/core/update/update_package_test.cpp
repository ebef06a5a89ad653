/*
 * Packages are built in memory or through `tar_package`, fed to `zc::unpack_program`, and either
 * the program bytes or the exact Russian error text is checked. Archives that tar can produce come
 * from files in a `TempDir`; the rest are assembled block by block as tar headers and compressed
 * by `gzip`. The refusals follow the layers of a package: compression, tar structure, then member
 * name and type. Comparing whole messages matters, since a package refused for the wrong reason
 * would otherwise still pass.
 */
#include "core/update/update_package.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include "temp_dir.hpp"
#include "update_tools.hpp"

namespace fs = std::filesystem;
using namespace zc::test;

namespace {

// The explicit length is needed because the text holds a zero byte, where a plain C string would
// end. The 22 bytes are 1 for \x7f, 17 of text, 3 control bytes and the literal's own terminator,
// so the whole program is 70022 bytes. The literal is split after \x7f because the following E is
// a hex digit and would be read as part of the escape.
const std::string kProgram = std::string("\x7f" "ELF program bytes\0\1\2", 22) + std::string(70000, 'p');

// Compresses in one pass: the output is sized by `deflateBound` for the whole input, so a single
// `deflate` call with `Z_FINISH` has room to end the stream.
std::string gzip(std::string_view bytes) {
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // zlib wrapper.
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, bytes.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zs.avail_in = static_cast<uInt>(bytes.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    // `total_out` has to be read before the stream is torn down; it trims the buffer from the
    // upper bound to the bytes really written, as leftover zeros would count as data after the
    // end.
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

TEST(UpdatePackage, ReadsTheProgramFromTarballsOfGnuTar) {
    TempDir dir;
    write_file(dir.path() / "zorvik-call", kProgram);
    // Both formats put the member's own header first, so the same single-file package must unpack
    // identically from either.
    for (const char* format : {"ustar", "gnu"}) {
        SCOPED_TRACE(format);
        const auto program = zc::unpack_program(tar_package(dir.path(), "zorvik-call", format));
        ASSERT_TRUE(program) << program.error().text;
        EXPECT_EQ(*program, kProgram);
    }
    // pax archives put an extended header first, which could rename the member: refused whole.
    const auto pax = zc::unpack_program(tar_package(dir.path(), "zorvik-call", "posix"));
    // The assertion leaves the test if unpacking succeeded, so `error()` is read only from a
    // result that holds one.
    ASSERT_FALSE(pax);
    EXPECT_EQ(pax.error().text, "пакет обновления повреждён: лишний элемент «./PaxHeaders/zorvik-call» в архиве");
}

// Each case packs the listed names from one directory. A good program next to a stray member does
// not rescue the package: "zorvik-call README" is refused for README. Names are compared as
// stored, so a leading "./" or a directory part is already a different member.
TEST(UpdatePackage, RefusesEverythingButTheOneProgram) {
    TempDir dir;
    const fs::path d = dir.path();
    write_file(d / "zorvik-call", kProgram);
    write_file(d / "README", "x");
    fs::create_directories(d / "bin");
    write_file(d / "bin" / "zorvik-call", kProgram);
    // The target does not matter and is not read here; the link is there to be packed as a symlink
    // member.
    fs::create_symlink("/etc/passwd", d / "link");
    fs::create_directories(d / "deep");
    struct Case {
        std::string names;
        std::string_view text;
    };
    const Case cases[] = {
        {"README", "пакет обновления повреждён: лишний элемент «README» в архиве"},
        {"zorvik-call README", "пакет обновления повреждён: лишний элемент «README» в архиве"},
        {"bin/zorvik-call", "пакет обновления повреждён: лишний элемент «bin/zorvik-call» в архиве"},
        {"./zorvik-call", "пакет обновления повреждён: лишний элемент «./zorvik-call» в архиве"},
        {"link", "пакет обновления повреждён: лишний элемент «link» в архиве"},
        {"deep", "пакет обновления повреждён: лишний элемент «deep/» в архиве"},
        {"zorvik-call zorvik-call", "пакет обновления повреждён: лишний элемент «zorvik-call» в архиве"},  // then a hard link
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names);
        const auto program = zc::unpack_program(tar_package(d, c.names));
        ASSERT_FALSE(program);
        EXPECT_EQ(program.error().text, c.text);
    }
}

// Covers member names, types and sizes that need full control of the header bytes, then archives
// whose structure itself is broken.
TEST(UpdatePackage, RefusesPathsOutsideTheArchive) {
    // Names GNU tar will not write: headers made by hand, with valid checksums.
    auto header = [](std::string_view name, char type, std::size_t size) {
        // A tar header is one 512-byte block of fields at fixed offsets. Each `replace` below
        // swaps in as many bytes as it removes, so later offsets stay right; unused fields remain
        // zero.
        std::string h(512, '\0');
        h.replace(0, name.size(), name);
        h.replace(100, 7, "0000755");
        h.replace(108, 7, "0000000");
        h.replace(116, 7, "0000000");
        char sz[12];
        // Sizes are octal text: 11 digits and a terminator fill the 12-byte buffer. A size of 5000
        // becomes 00000011610.
        std::snprintf(sz, sizeof sz, "%011zo", size);
        h.replace(124, 11, sz);
        h.replace(136, 11, "00000000000");
        h[156] = type;
        h.replace(257, 6, std::string("ustar\0", 6));
        h.replace(263, 2, "00");
        // The checksum is defined over the header with its own field taken as eight spaces, so
        // these must be in place before summing, and every other field must already be final.
        h.replace(148, 8, "        ");
        unsigned sum = 0;
        for (unsigned char c : h) sum += c;
        char ck[8];
        // Six octal digits are enough, as 512 bytes of at most 255 sum to 130560, which is 377000
        // in octal. Digits and a zero byte replace seven of the eight spaces; the last space
        // stays, as the format expects.
        std::snprintf(ck, sizeof ck, "%06o", sum);
        h.replace(148, 7, std::string(ck, 6) + '\0');
        return h;
    };
    auto archive = [&](std::string_view name, char type, std::string_view body) {
        std::string t = header(name, type, body.size()) + std::string(body);
        // Rounds up to a whole number of 512-byte blocks, since the next header must start on a
        // block boundary. With a body of 3 bytes, 515 becomes 1024.
        t.resize((t.size() + 511) / 512 * 512, '\0');
        // Two zero blocks mark the end of a tar archive.
        return gzip(t + std::string(1024, '\0'));
    };
    // This control shows that the refusals below come from the changed name or type and not from a
    // malformed header.
    ASSERT_TRUE(zc::unpack_program(archive("zorvik-call", '0', "abc")));  // the hand-made form itself is fine
    EXPECT_EQ(*zc::unpack_program(archive("zorvik-call", '0', "abc")), "abc");

    struct Case {
        std::string name;
        char type;
        std::string_view text;
    };
    const Case cases[] = {
        {"../zorvik-call", '0', "пакет обновления повреждён: лишний элемент «../zorvik-call» в архиве"},
        {"/usr/bin/zorvik-call", '0', "пакет обновления повреждён: лишний элемент «/usr/bin/zorvik-call» в архиве"},
        {"zorvik-call", '2', "пакет обновления повреждён: лишний элемент «zorvik-call» в архиве"},  // symlink
        {"zorvik-call", '1', "пакет обновления повреждён: лишний элемент «zorvik-call» в архиве"},  // hard link
        {"zorvik-call", '5', "пакет обновления повреждён: лишний элемент «zorvik-call» в архиве"},  // directory
        {"zorvik-call", 'L', "пакет обновления повреждён: лишний элемент «zorvik-call» в архиве"},  // GNU long name
    };
    // The body is the same four bytes for each type, so the header's size field and the data agree
    // even for links and directories.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " type " + c.type);
        const auto program = zc::unpack_program(archive(c.name, c.type, "evil"));
        ASSERT_FALSE(program);
        EXPECT_EQ(program.error().text, c.text);
    }

    // One member is 512 bytes of header, 3 of body and 509 of padding, exactly two blocks, so
    // doubling the string gives two well-formed members of the same name. Both are regular files,
    // which is why the message is about a repeat and not about an extra member.
    std::string twice = header("zorvik-call", '0', 3) + "abc" + std::string(509, '\0');
    twice += twice;
    EXPECT_EQ(zc::unpack_program(gzip(twice + std::string(1024, '\0'))).error().text,
              "пакет обновления повреждён: элемент «zorvik-call» встречается дважды");

    // A corrupted header is not read as a name at all.
    std::string t = header("zorvik-call", '0', 3) + "abc" + std::string(509 + 1024, '\0');
    // Changing one letter after the checksum was computed lowers the real sum by 32, while the
    // stored sum stays.
    t[0] = 'Z';
    EXPECT_EQ(zc::unpack_program(gzip(t)).error().text, "пакет обновления повреждён: неверная контрольная сумма заголовка");
    // A member longer than the archive.
    std::string cut = header("zorvik-call", '0', 5000) + "abc";
    // The header promises 5000 bytes, but only one 512-byte block follows it.
    cut.resize(1024, '\0');
    EXPECT_EQ(zc::unpack_program(gzip(cut)).error().text, "пакет обновления повреждён: архив обрывается");
    // Two zero blocks alone are a well-formed empty archive, so the complaint is the absent
    // program.
    EXPECT_EQ(zc::unpack_program(gzip(std::string(1024, '\0'))).error().text,
              "пакет обновления повреждён: в архиве нет программы «zorvik-call»");
}

TEST(UpdatePackage, RefusesBrokenCompression) {
    TempDir dir;
    write_file(dir.path() / "zorvik-call", kProgram);
    const std::string good = tar_package(dir.path(), "zorvik-call");
    struct Case {
        const char* title;
        std::string package;
        std::size_t limit;
        std::string_view text;
    };
    // The text in parentheses of the first case is zlib's own message. The last case uses an
    // intact package: its 70022-byte program alone exceeds the limit of 4096, so only the limit
    // can cause the refusal.
    const Case cases[] = {
        {"not gzip", "PK\3\4 a zip file", zc::kMaxUnpackedBytes,
         "пакет обновления повреждён: не gzip (incorrect header check)"},
        {"empty", "", zc::kMaxUnpackedBytes, "пакет обновления повреждён: сжатые данные обрываются"},
        {"cut short", good.substr(0, good.size() / 2), zc::kMaxUnpackedBytes,
         "пакет обновления повреждён: сжатые данные обрываются"},
        {"bytes after the end", good + "junk", zc::kMaxUnpackedBytes,
         "пакет обновления повреждён: лишние данные после сжатого архива"},
        {"bigger than allowed unpacked", good, 4096, "пакет обновления повреждён: распакованный больше допустимого"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto program = zc::unpack_program(c.package, zc::kPackageMember, c.limit);
        ASSERT_FALSE(program);
        EXPECT_EQ(program.error().text, c.text);
    }
}

}  // namespace
