#include "services/scrittura_sicura.h"

#include <cerrno>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zomirel::servizi {
namespace {

std::error_code errore_di_sistema() {
    return {errno, std::generic_category()};
}

#ifdef _WIN32

std::error_code scrivi_su_disco(const std::filesystem::path& file, std::string_view contenuto) {
    int fd = -1;
    if (_wsopen_s(&fd, file.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _SH_DENYNO,
                  _S_IREAD | _S_IWRITE) != 0) {
        return errore_di_sistema();
    }
    std::error_code errore;
    if (_write(fd, contenuto.data(), static_cast<unsigned>(contenuto.size())) != static_cast<int>(contenuto.size())) {
        errore = errore_di_sistema();
    }
    if (!errore && _commit(fd) != 0) {
        errore = errore_di_sistema();
    }
    if (_close(fd) != 0 && !errore) {
        errore = errore_di_sistema();
    }
    return errore;
}

void rendi_durevole_la_cartella(const std::filesystem::path&) {
    // Windows has no flush for a folder entry; after a power cut the rename
    // may be undone, which still leaves the old file whole.
}

#else

std::error_code scrivi_tutto(int fd, std::string_view contenuto) {
    while (!contenuto.empty()) {
        const ssize_t scritti = ::write(fd, contenuto.data(), contenuto.size());
        if (scritti < 0 && errno == EINTR) {
            continue;
        }
        if (scritti <= 0) {
            return scritti < 0 ? errore_di_sistema() : std::make_error_code(std::errc::io_error);
        }
        contenuto.remove_prefix(static_cast<std::size_t>(scritti));
    }
    return {};
}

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

// Makes the rename itself survive a power cut; without it the old file may
// come back, which is still whole. Best effort.
void rendi_durevole_la_cartella(const std::filesystem::path& cartella) {
    const int fd = ::open(cartella.empty() ? "." : cartella.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

#endif

}  // namespace

std::error_code sostituisci_file(const std::filesystem::path& file, std::string_view contenuto) noexcept {
    try {
        std::filesystem::path temporaneo = file;
        temporaneo += ".tmp";
        if (const std::error_code errore = scrivi_su_disco(temporaneo, contenuto)) {
            return errore;
        }
        std::error_code errore;
        std::filesystem::rename(temporaneo, file, errore);
        if (!errore) {
            rendi_durevole_la_cartella(file.parent_path());
        }
        return errore;
    } catch (...) {
        return std::make_error_code(std::errc::not_enough_memory);
    }
}

}  // namespace zomirel::servizi
