#include "services/scrittura_disco.h"

#include <cerrno>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

namespace zomirel::servizi {
namespace {

std::error_code errore_di_sistema() {
    return {errno, std::generic_category()};
}

}  // namespace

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

}  // namespace zomirel::servizi
