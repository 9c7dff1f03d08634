/*
 * Supplies the wording of the terms of use as two read-only tables keyed by language code. One
 * holds the titled sections, the other the closing sentence, so a caller reads both with the same
 * code to get the whole text. Neither function chooses a language or falls back on another; that
 * is left to the caller.
 */
#include "ui/contenuti/termini.h"

namespace zomirel {

const std::map<std::string, std::vector<SezioneTermini>>& EULA_SEZIONI() {
    // Built on the first call and kept until the program ends, so references to its sections stay
    // valid. Sections are shown in vector order and nothing but position links the two languages:
    // a section added to one needs its counterpart at the same place in the other. A body split
    // over several literals is joined as it stands, so each piece carries its own space at the
    // join.
    static const std::map<std::string, std::vector<SezioneTermini>> sezioni{
        {"it",
         {
             {"Solo lettura",
              "I file originali (.p7m) non vengono mai modificati né eliminati. Il software opera esclusivamente in "
              "lettura."},
             {"Non è validazione legale",
              "La verifica «firma valida» indica solo che il certificato del firmatario non era scaduto al momento "
              "dell'estrazione. Non è una validazione legale e non verifica catena di fiducia, revoca del certificato "
              "né Trusted List AgID/eIDAS. Per la validazione legale usa strumenti certificati."},
             {"Valore giuridico",
              "Il valore giuridico risiede nel file .p7m originale firmato. Il documento estratto è una copia di "
              "lavoro, non lo sostituisce."},
             {"100% locale",
              "I tuoi documenti non lasciano mai il dispositivo: l'elaborazione dei file avviene interamente in "
              "locale. Il programma si collega a internet solo per controllare la disponibilità di aggiornamenti."},
             {"Responsabilità",
              "Tamvik non è responsabile per perdite di dati, danni diretti o indiretti derivanti dall'uso del "
              "software, fornito «così com'è»."},
             {"Uso lecito", "L'utilizzo è consentito esclusivamente per scopi leciti."},
         }},
        {"en",
         {
             {"Read-only",
              "Original files (.p7m) are never modified or deleted. The software operates in read-only mode."},
             {"Not a legal validation",
              "The «valid signature» check only means the signer's certificate was not expired at extraction time. "
              "It is not a legal validation and does not verify the trust chain, certificate revocation, or the "
              "AgID/eIDAS Trusted List. Use certified tools for legal validation."},
             {"Legal value",
              "Legal value resides in the original signed .p7m file. The extracted document is a working copy only."},
             {"100% local",
              "Your documents never leave your device: file processing is entirely local. The program connects to "
              "the internet only to check for updates."},
             {"Liability",
              "Tamvik is not liable for data loss, direct or indirect damages arising from use of the software, "
              "provided «as is»."},
             {"Lawful use", "Use is permitted for lawful purposes only."},
         }},
    };
    return sezioni;
}

const std::map<std::string, std::string>& EULA_CHIUSURA() {
    // Uses the same codes as the sections; a language added there needs its sentence here too. The
    // map is const, so callers look it up with `at` or `find`, not with square brackets.
    static const std::map<std::string, std::string> chiusura{
        {"it", "Continuando dichiari di aver letto e accettato questi termini."},
        {"en", "By continuing you confirm you have read and accepted these terms."},
    };
    return chiusura;
}

}  // namespace zomirel
