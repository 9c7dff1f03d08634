#pragma once
// Read-only mappings of source files that another program may cut short
// while the batch reads them. Reading a mapped page past a file's new end
// raises SIGBUS, which would end the whole program with the batch half
// done; inside these mappings such pages read as zeros instead, and the
// mapping records that it was cut, so the caller can discard what it read.
// Windows refuses to cut a mapped file, but a page it cannot bring in (a
// network share or a disk gone) raises EXCEPTION_IN_PAGE_ERROR, which is
// turned into the same zeros and the same record.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/bytes.h"
#include "engine/file_sistema.h"

namespace zomirel::fs {

class Mappatura {
public:
    // Maps the first `lunghezza` (> 0) bytes of `fd`; nothing, with errno
    // (GetLastError on Windows) set, when the system refuses or too many
    // mappings are open (EMFILE).
    static std::unique_ptr<Mappatura> crea(Maniglia fd, std::size_t lunghezza);
    ~Mappatura();
    Mappatura(const Mappatura&) = delete;
    Mappatura& operator=(const Mappatura&) = delete;

    Span dati() const { return Span(inizio_, lunghezza_); }
    // True once a read found the file shorter than the mapping.
    bool troncata() const;

private:
    Mappatura(const std::uint8_t* inizio, std::size_t lunghezza, std::size_t posto)
        : inizio_(inizio), lunghezza_(lunghezza), posto_(posto) {}

    const std::uint8_t* inizio_;
    std::size_t lunghezza_;
    std::size_t posto_;
};

}  // namespace zomirel::fs
