#pragma once
// Batch extraction over a folder tree or a list of files into an output
// tree that mirrors the source. Nothing is ever overwritten and the source
// files are only read.
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/esito.h"
#include "engine/estrazione_pec.h"
#include "engine/fattura.h"
#include "engine/firme.h"

namespace zomirel {

enum class Stato { ESTRATTO, COPIATO, SALTATO, ERRORE };

// "ESTRATTO", "COPIATO", "SALTATO" or "ERRORE".
std::string_view nome_stato(Stato stato);

// What the batch read of an invoice it wrote, with leggi_fatture or
// estrai_allegati.
struct FatturaLetta {
    std::optional<DatiFattura> dati;  // the attachments' contents left out
    std::string errore;               // why it could not be read, when `dati` is absent
    AllegatiScritti allegati;         // with estrai_allegati
};

// One processed file. Paths are text in the platform's encoding.
struct RigaRisultato {
    Stato stato = Stato::ERRORE;
    std::string rel;                      // relative to cartella_origine
    std::string dettaglio;                // the error's message, for ERRORE
    std::vector<InfoFirma> firme;         // for ESTRATTO
    std::optional<std::string> out_path;  // the file written, for ESTRATTO and COPIATO
    // With verifica_integrita, for ESTRATTO: the file's own time-stamps
    // (integrita.h); the signers' are in their records.
    std::vector<MarcaTemporale> marche{};
    // With firme_separate, for a detached signature (.p7s): the name of the
    // document beside it that it signs; its signers are in `firme`.
    std::string firma_separata_di{};
    // For a FatturaPA ".xml" written (ESTRATTO or COPIATO), with
    // leggi_fatture or estrai_allegati.
    std::optional<FatturaLetta> fattura{};
};

struct RisultatoEstrazione {
    std::string percorso_uscita;   // absolute output root
    std::string cartella_origine;  // absolute root of the relative paths
    std::vector<RigaRisultato> righe;
    std::size_t estratti = 0;
    std::size_t copiati = 0;
    std::size_t saltati = 0;
    std::size_t errori = 0;
    std::size_t totale = 0;  // files in the batch list, reached or not
    bool annullato = false;
    // With estrai_pec: one record for each mail message (.eml) processed.
    std::vector<RigaPec> messaggi_pec{};
};

// Called after each file on the batch's thread with (i from 1, totale, rel).
// An exception it throws ends the batch and reaches the caller.
using ProgressCallback = std::function<void(std::size_t i, std::size_t totale, const std::string& rel)>;

struct OpzioniEstrazione {
    ProgressCallback progress_callback;
    // Read before each file; another thread sets it to stop the batch.
    std::shared_ptr<const std::atomic<bool>> cancel_event;
    // Output root; empty means the root joined with OUTPUT_DIR_NAME.
    std::string out_dir;
    // Copy unsigned files (true) or skip them (false).
    bool copia_altri = true;
    // Check each signer's signature against the bytes it signed (see
    // integrita.h): the signer records then cover every envelope on the way
    // to the document, each with its `integrita`.
    bool verifica_integrita = false;
    // Write beside each mail message (.eml) the attachments of its
    // original message, and record its certification data (estrazione_pec.h).
    bool estrai_pec = false;
    // List the signers of each detached signature (.p7s) and, with
    // verifica_integrita, check it against the document of its name in its
    // folder.
    bool firme_separate = false;
    // Read every FatturaPA ".xml" written (extracted or copied) into the
    // row's `fattura`.
    bool leggi_fatture = false;
    // Also write the attachments of those invoices beside them
    // (allegati.h); implies leggi_fatture.
    bool estrai_allegati = false;
};

// The whole tree under a folder. Fails only when the output root cannot be created.
Esito<RisultatoEstrazione> elabora_cartella(const std::filesystem::path& cartella_origine,
                                            const OpzioniEstrazione& opzioni = {});

// A selection of files, possibly in different folders.
Esito<RisultatoEstrazione> elabora_files(const std::vector<std::filesystem::path>& paths,
                                         const OpzioniEstrazione& opzioni = {});

// One file; the root is its folder.
Esito<RisultatoEstrazione> elabora_file(const std::filesystem::path& file_path, const OpzioniEstrazione& opzioni = {});

// The common core: a ready list of absolute paths against a root.
Esito<RisultatoEstrazione> _elabora_lista(const std::filesystem::path& root,
                                          const std::vector<std::filesystem::path>& file_list,
                                          const OpzioniEstrazione& opzioni);

}  // namespace zomirel
