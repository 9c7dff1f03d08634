#pragma once
// Hand-offs to the desktop. None of them fails towards its caller.
#include <filesystem>
#include <string>

namespace zomirel {

// Opens a file or folder with the system's default application; logs
// "Apertura fallita ({path}): {error}" when the opener cannot be started.
void _open(const std::filesystem::path& percorso) noexcept;

// Hands a web, mail or file address to the default browser or mail program.
void apri_indirizzo(const std::string& url) noexcept;

// A desktop notification from "ZoMirel", shown for 5 seconds.
void _notifica(const std::string& titolo, const std::string& messaggio) noexcept;

// The system's notification sound, where the platform has one.
void _suono() noexcept;

}  // namespace zomirel
