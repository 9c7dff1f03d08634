#pragma once
// What the shared part of the file system layer (file_sistema.cpp) asks of
// each system's part (file_sistema_linux.cpp, file_sistema_windows.cpp).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file_sistema.h"

namespace zomirel::fs {

// The beginnings of the file system's messages, shared by both systems' parts.
inline constexpr std::string_view LETTURA = "Lettura non riuscita";
inline constexpr std::string_view SCRITTURA = "Scrittura non riuscita";
inline constexpr std::string_view COPIA = "Copia non riuscita";
inline constexpr std::string_view CREAZIONE = "Creazione cartella non riuscita";

}  // namespace zomirel::fs

namespace zomirel::fs::piattaforma {

// The code of the last failed system call (errno, GetLastError).
int ultimo_codice();

// This process's id, for the temporary names.
unsigned long id_processo();

// Reads up to `lunghezza` bytes from offset 0; fewer when the file ends
// first. Nonzero: the error code.
int leggi_da_inizio(Maniglia fd, std::vector<std::uint8_t>& buffer, std::size_t lunghezza);

// Creates `nome` in `cartella` exclusively and takes the lock that tells a
// later run that a batch holds it. An invalid descriptor on failure, with
// ultimo_codice() set.
Descrittore crea_temporaneo(const Cartella& cartella, const std::string& nome);

// Gives `da` the name `a` in `cartella` unless something has that name.
// 0 on success, else the error code.
int rinomina_senza_sostituire(const Cartella& cartella, const std::string& da, const std::string& a);

// Creates the folder `nome` in `cartella`, failing when anything has that
// name. 0 on success, else the error code.
int crea_cartella(const Cartella& cartella, const std::string& nome);

// Gives `da` the name `a` in `cartella`, in place of anything but a
// folder that has that name. 0 on success, else the error code.
int rinomina_sostituendo(const Cartella& cartella, const std::string& da, const std::string& a);

// Flushes what was written to `fd` to the disk. 0 on success, else the
// error code.
int svuota_su_disco(Maniglia fd);

// Makes the names given in `cartella` last through a power cut, where the
// system has a way to; best effort.
void rendi_durevoli_i_nomi(const Cartella& cartella);

// Removes `nome` from `cartella` when a killed writer left it there: a
// file that no running writer holds, or a link; quietly.
void rimuovi_se_lasciato(const Cartella& cartella, const std::string& nome);

// Removes `nome` from `cartella`, quietly.
void rimuovi(const Cartella& cartella, const std::string& nome);

}  // namespace zomirel::fs::piattaforma
