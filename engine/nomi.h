#pragma once
// Naming rules of the output tree.
#include <filesystem>
#include <string>
#include <string_view>

namespace zomirel {

// ASCII letters folded to lower case; other bytes unchanged.
std::string minuscolo(std::string_view testo);

// True when `testo` ends with `coda`, ASCII letters compared without case;
// `coda` is lower case.
bool finisce_con(std::string_view testo, std::string_view coda);

// True when `nome`, lower-cased, ends with one of SIGNED_EXTS.
bool e_nome_firmato(std::string_view nome);

// Length of the extension of `nome` (its last "." and what follows, when a
// character other than "." stands before that dot), or 0 when it has none.
std::size_t lunghezza_estensione(const std::string& nome);

// `nome` without every trailing signature extension; never empty.
std::string _senza_p7m(const std::string& nome);

// The longest name, in bytes, that the file systems the program writes to
// take: 255 bytes on Linux; 255 UTF-16 units on Windows, which a name of
// 255 UTF-8 bytes never exceeds.
inline constexpr std::size_t NOME_MASSIMO = 255;

// The longest start of `testo` of at most `massimo` bytes that does not end
// inside a UTF-8 character. Bytes that are no UTF-8 are cut where they fall.
std::size_t fine_carattere(const std::string& testo, std::size_t massimo);

// `nome` as Windows takes it for a file: characters it forbids in names
// (<>:"/\|?* and the control characters) become "_", trailing dots and
// spaces, which it drops from a name itself, are dropped ("_" when nothing
// is left), and a device name (CON, aux.pdf, LPT9.txt, COM¹...) gets a "_"
// after the device part. Any other name comes back unchanged.
std::string nome_accettabile(std::string_view nome);

// `nome` as this system's folders take it: nome_accettabile on Windows,
// unchanged elsewhere, since Linux takes any name.
std::string nome_di_sistema(const std::string& nome);

// A key that two names share when this system's folders hold them as the
// same name: Windows compares names without case.
std::string chiave_nome(const std::string& nome);

// The longest start of `testo` of at most `massimo` bytes that does not end
// inside a UTF-8 character.
std::string accorciato(const std::string& testo, std::size_t massimo);

// The n-th alternative of a name: "stem (n)ext", the stem shortened, at a
// character's end, as far as the whole must be to fit NOME_MASSIMO.
std::string _nome_numerato(const std::string& nome, unsigned long n);

// The n-th alternative of a folder's name: "nome (n)", `nome` shortened,
// at a character's end, as far as the whole must be to fit NOME_MASSIMO.
// A folder has no extension to keep at the end.
std::string _nome_cartella_numerato(const std::string& nome, unsigned long n);

// "IT01234567890_FPR01 - allegati" for "IT01234567890_FPR01.xml": the
// folder of an invoice's attachments, the stem shortened where the whole
// would be too long for a name.
std::string nome_cartella_allegati(const std::string& nome_fattura);

// An attachment's `nome` as every file system takes it (nome_accettabile
// on every system), within NOME_MASSIMO with its extension kept, never one
// of the program's temporary names; "allegato" for an empty one. A name
// without extension gets the one its format names ("PDF": ".pdf").
std::string nome_allegato(std::string_view nome, std::string_view formato = {});

// The first name based on `nome`, as the system takes it, of which nothing
// exists in `dest_dir`.
std::string _nome_libero(const std::filesystem::path& dest_dir, const std::string& richiesto);

}  // namespace zomirel
