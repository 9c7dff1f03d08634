#pragma once
// The walk of a folder tree shared by the analysis and the batch.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zomirel {

// Calls `per_file` with the path of every entry that is not a folder,
// top-down and depth-first: a folder's own files in listing order, then each
// subfolder's subtree in listing order. Links to folders are not followed; a
// folder that cannot be listed is skipped with everything below it. A folder
// for which `escludi` answers true contributes nothing, nor does anything
// below it.
void visita_albero(const std::filesystem::path& radice,
                   const std::function<bool(const std::filesystem::path&)>& escludi,
                   const std::function<void(std::string&& percorso)>& per_file);

// The paths `visita_albero` visits, in its order.
std::vector<std::filesystem::path> elenca_albero(const std::filesystem::path& radice,
                                                 const std::function<bool(const std::filesystem::path&)>& escludi);

// Absolute and lexically normalised, without resolving links, and without
// a trailing separator (except for the file system's root itself).
std::filesystem::path percorso_assoluto(const std::filesystem::path& percorso);

// True when a component of `cartella` equals "ZoMirel_Estratti".
bool contiene_cartella_uscita(const std::filesystem::path& cartella);

}  // namespace zomirel
