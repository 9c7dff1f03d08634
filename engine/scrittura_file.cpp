/*
 * Writes a file by opening the destination's folder, filling a temporary file there and letting
 * that file take the destination's name only once all the bytes are in.
 */
#include "engine/scrittura_file.h"

#include <cstdint>
#include <string>
#include <utility>

#include "engine/file_sistema.h"
#include "engine/file_sistema_piattaforma.h"

namespace zomirel {

namespace {

Esito<fs::FileUscita> apri_temporaneo(const fs::Cartella& cartella, const std::filesystem::path& destinazione,
                                      std::string_view temporaneo) {
    const std::string nome = testo_percorso(destinazione.filename());
    if (temporaneo.empty()) return fs::crea_file_libero(cartella, nome);
    std::string proprio(temporaneo);
    // Must come before the creation, which is exclusive: a leftover of the same name would make it
    // fail. A file still held by a running writer stays, and the next step then fails.
    fs::piattaforma::rimuovi_se_lasciato(cartella, proprio);
    fs::Descrittore fd = fs::piattaforma::crea_temporaneo(cartella, proprio);
    if (!fd.valido()) return fs::errore_di_sistema(fs::SCRITTURA, destinazione, fs::piattaforma::ultimo_codice());
    return fs::FileUscita(std::move(fd), cartella, std::move(proprio), nome, nullptr);
}

}  // namespace

std::optional<Errore> scrivi_file(const std::filesystem::path& destinazione, std::string_view contenuto,
                                  Sostituzione sostituzione, std::string_view temporaneo) {
    const Esito<fs::Cartella> cartella = fs::apri_cartella(destinazione.parent_path());
    // Rebuilt from the folder's error code so that the message names the destination.
    if (!cartella.ok()) return fs::errore_di_sistema(fs::SCRITTURA, destinazione, cartella.motivo().codice);
    Esito<fs::FileUscita> file = apri_temporaneo(cartella.valore(), destinazione, temporaneo);
    if (!file.ok()) return file.motivo();
    const Span byte(reinterpret_cast<const std::uint8_t*>(contenuto.data()), contenuto.size());
    // Returning here skips chiudi_al_posto, so incomplete content never takes the destination's
    // name.
    if (fs::Fallimento fallito = file.valore().scrivi(byte)) return fallito;
    return file.valore().chiudi_al_posto(sostituzione);
}

}  // namespace zomirel
