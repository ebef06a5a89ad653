/*
 * Replaces a program file on disk in one step. replace_program first asks check_replaceable for
 * permission and the old mode, then fills a temporary file in the same directory, flushes it and
 * renames it over the target. Every failure up to the rename removes the temporary file and leaves
 * the target as it was.
 */
#include "core/update/update_install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/base/errno_text.hpp"

namespace zc {
namespace fs = std::filesystem;

namespace {

Error cannot_replace(const fs::path& target, std::string_view why) {
    return Error{"нельзя заменить " + target.string() + ": " + std::string(why)};
}

// A write may take only part of the bytes, so the rest is offered again; an interrupting signal is
// no failure.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

Result<fs::path> installed_program_path() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return Error{"не удалось найти файл программы: " + ec.message()};
    // The kernel marks a file that was removed or renamed over since the start.
    if (exe.string().ends_with(" (deleted)")) return Error{"файл программы " + exe.string() + " уже заменён"};
    return exe;
}

Result<unsigned> check_replaceable(const fs::path& target) {
    // A bare file name has an empty parent path, which stands for the current directory.
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    struct stat dir_st {};
    if (::stat(dir.c_str(), &dir_st) != 0) return cannot_replace(target, "каталог недоступен: " + errno_text(errno));
    // Owner and write bit checked here, not only access(): root passes access() for any directory.
    if (dir_st.st_uid != ::geteuid())
        return cannot_replace(target, "каталог " + dir.string() + " принадлежит другому пользователю");
    if ((dir_st.st_mode & S_IWUSR) == 0 || ::access(dir.c_str(), W_OK) != 0)
        return cannot_replace(target, "нет права записи в каталог " + dir.string());

    struct stat target_st {};
    // lstat does not follow links, so a symbolic link is refused here; the rename would replace
    // the link and not the file it points to.
    if (::lstat(target.c_str(), &target_st) != 0) return cannot_replace(target, errno_text(errno));
    if (!S_ISREG(target_st.st_mode)) return cannot_replace(target, "это не обычный файл");
    // The file type is masked off and the permission bits stay: 0100755 gives 0755.
    return static_cast<unsigned>(target_st.st_mode & 07777);
}

Result<void> replace_program(const fs::path& target, std::string_view program) {
    const auto mode = check_replaceable(target);
    if (!mode) return mode.error();
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();

    // For "/opt/a/prog" the pattern is "/opt/a/.prog.update-XXXXXX". The same directory keeps the
    // rename within one file system, without which it would fail.
    std::string temp = (dir / ("." + target.filename().string() + ".update-XXXXXX")).string();
    // mkostemp writes the chosen name back into temp, which the later unlink and rename rely on.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return cannot_replace(target, "не удалось создать временный файл: " + errno_text(errno));

    const auto fail = [&](std::string_view what) {
        // Saved first, because close and unlink may overwrite errno.
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return cannot_replace(target, std::string(what) + ": " + errno_text(err));
    };
    if (!write_all(fd, program)) return fail("запись не удалась");
    // The temporary file starts as 0600, so without this the new program could not be executed. It
    // comes after the writing because a write can clear set-user-ID bits.
    if (::fchmod(fd, static_cast<mode_t>(*mode)) != 0) return fail("не удалось выставить права");
    // The contents must be on disk before the rename, or a power cut could leave the final name on
    // an incomplete file.
    if (::fsync(fd) != 0) return fail("запись на диск не удалась");
    // The fail helper is not used from here on, as it would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return cannot_replace(target, "запись не удалась: " + errno_text(err));
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return cannot_replace(target, "переименование не удалось: " + errno_text(err));
    }
    // The rename itself reaches the disk with the directory.
    if (const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    // The new program is already in place here, so a failed directory flush is not reported.
    return {};
}

}  // namespace zc
