/*
 * Writes a file's bytes through a POSIX descriptor and flushes them to the disk. A separate step
 * flushes a folder, so that a rename made inside it lasts. The write reports the first failure it
 * meets, and the descriptor is closed even after one.
 */
#include "services/scrittura_disco.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace zomirel::servizi {
namespace {

std::error_code errore_di_sistema() {
    return {errno, std::generic_category()};
}

std::error_code scrivi_tutto(int fd, std::string_view contenuto) {
    while (!contenuto.empty()) {
        const ssize_t scritti = ::write(fd, contenuto.data(), contenuto.size());
        if (scritti < 0 && errno == EINTR) {
            continue;
        }
        // A count of zero sets no errno, so it becomes io_error instead of whatever errno held
        // before, and the loop cannot spin without progress.
        if (scritti <= 0) {
            return scritti < 0 ? errore_di_sistema() : std::make_error_code(std::errc::io_error);
        }
        contenuto.remove_prefix(static_cast<std::size_t>(scritti));
    }
    return {};
}

}  // namespace

std::error_code scrivi_su_disco(const std::filesystem::path& file, std::string_view contenuto) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return errore_di_sistema();
    }
    std::error_code errore = scrivi_tutto(fd, contenuto);
    if (!errore && ::fsync(fd) != 0) {
        errore = errore_di_sistema();
    }
    if (::close(fd) != 0 && !errore) {
        errore = errore_di_sistema();
    }
    return errore;
}

void rendi_durevole_la_cartella(const std::filesystem::path& cartella) {
    const int fd = ::open(cartella.empty() ? "." : cartella.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace zomirel::servizi
