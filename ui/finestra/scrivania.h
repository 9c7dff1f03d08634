#pragma once
// The desktop hand-offs the window makes (opening files and addresses, the
// notification, the sound), behind a seam so that tests can record them
// instead of starting a real opener.
#include <filesystem>
#include <functional>
#include <string>

namespace zomirel {

struct Scrivania {
    // Opens a file or folder with the system's default application.
    std::function<void(const std::filesystem::path& percorso)> apri;
    // Hands a web or mail address to the browser or the mail program.
    std::function<void(const std::string& indirizzo)> apri_indirizzo;
    // A desktop notification with this title and message.
    std::function<void(const std::string& titolo, const std::string& messaggio)> notifica;
    // The system's notification sound.
    std::function<void()> suono;
};

// The real hand-offs; none of them fails towards the caller.
Scrivania scrivania_di_sistema();

}  // namespace zomirel
