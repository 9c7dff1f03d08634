// Writing a whole file through a temporary one, and the failures of the
// file layer as records that name their path.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/file_sistema.h"
#include "engine/scrittura_file.h"
#include "tests/support/cartella_temporanea.h"
#include "tests/support/file_prova.h"
#include "tests/support/sistema_prova.h"

namespace zomirel {
namespace {

namespace sfs = std::filesystem;
using prova::CartellaTemporanea;

// What stands at the destination before the writing, and what the writing
// must leave there and say.
struct CasoScrittura {
    const char* nome;
    const char* prima;  // nullptr: nothing
    Sostituzione sostituzione;
    const char* dopo;
    const char* errore;  // nullptr: success
};

TEST(ScritturaFile, SostituisceOLasciaAlSuoPostoCiòCheTrova) {
    const CasoScrittura casi[] = {
        {"nulla, sostituzione ammessa", nullptr, Sostituzione::ammessa, "nuovo", nullptr},
        {"nulla, sostituzione esclusa", nullptr, Sostituzione::esclusa, "nuovo", nullptr},
        {"un file, sostituzione ammessa", "vecchio", Sostituzione::ammessa, "nuovo", nullptr},
        {"un file, sostituzione esclusa", "vecchio", Sostituzione::esclusa, "vecchio", "esiste già"},
    };
    for (const CasoScrittura& caso : casi) {
        SCOPED_TRACE(caso.nome);
        const CartellaTemporanea t;
        const sfs::path file = t / "dati.json";
        if (caso.prima) prova::scrivi(file, caso.prima);

        const std::optional<Errore> fallito = scrivi_file(file, "nuovo", caso.sostituzione);

        EXPECT_EQ(prova::leggi(file), caso.dopo);
        EXPECT_EQ(prova::file_sotto(t.percorso()), std::vector<std::string>{"dati.json"});
        if (!caso.errore) {
            EXPECT_FALSE(fallito) << fallito->messaggio;
            continue;
        }
        ASSERT_TRUE(fallito);
        EXPECT_EQ(fallito->messaggio, "Scrittura non riuscita: " + file.native() + ": " + caso.errore);
        EXPECT_EQ(fallito->percorso, file);
        EXPECT_EQ(fallito->codice, EEXIST);
    }
}

// A link in the destination's place is replaced itself: the file it leads
// to is not written through it.
TEST(ScritturaFile, UnCollegamentoAlPostoDellaDestinazioneNonVieneAttraversato) {
    const CartellaTemporanea t;
    prova::scrivi(t / "altrove/vittima", "di qualcun altro");
    sfs::create_directories(t / "uscita");
    sfs::create_symlink(t / "altrove/vittima", t / "uscita/report.txt");

    EXPECT_FALSE(scrivi_file(t / "uscita/report.txt", "report", Sostituzione::ammessa));

    EXPECT_FALSE(sfs::is_symlink(t / "uscita/report.txt"));
    EXPECT_EQ(prova::leggi(t / "uscita/report.txt"), "report");
    EXPECT_EQ(prova::leggi(t / "altrove/vittima"), "di qualcun altro");
}

// The temporary file's own name: what a killed writer left there gives
// way, while a folder, or a file that a running writer holds, makes the
// writing fail and stays; a link there is removed, never written through.
TEST(ScritturaFile, IlNomeProprioDelTemporaneo) {
    enum class Trovato { file_lasciato, file_tenuto, collegamento, cartella };
    struct Caso {
        const char* nome;
        Trovato trovato;
        bool scritto;
    };
    const Caso casi[] = {
        {"un file lasciato", Trovato::file_lasciato, true},
        {"un file tenuto da chi scrive", Trovato::file_tenuto, false},
        {"un collegamento", Trovato::collegamento, true},
        {"una cartella", Trovato::cartella, false},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        const CartellaTemporanea t;
        const sfs::path file = t / "uscita/dati.json";
        const sfs::path temporaneo = t / "uscita/dati.json.tmp";
        prova::scrivi(file, "vecchio");
        prova::scrivi(t / "vittima", "di qualcun altro");
        fs::Descrittore tenuto;
        switch (caso.trovato) {
            case Trovato::file_lasciato: prova::scrivi(temporaneo, "{\"a\": 1, \"rece"); break;
            case Trovato::file_tenuto:
                prova::scrivi(temporaneo, "a metà");
                tenuto = fs::Descrittore(::open(temporaneo.c_str(), O_RDONLY | O_CLOEXEC));
                ASSERT_EQ(::flock(tenuto.get(), LOCK_EX), 0);
                break;
            case Trovato::collegamento: sfs::create_symlink(t / "vittima", temporaneo); break;
            case Trovato::cartella: sfs::create_directories(temporaneo / "dentro"); break;
        }

        const std::optional<Errore> fallito = scrivi_file(file, "nuovo", Sostituzione::ammessa, "dati.json.tmp");

        EXPECT_EQ(!fallito, caso.scritto);
        EXPECT_EQ(prova::leggi(file), caso.scritto ? "nuovo" : "vecchio");
        EXPECT_EQ(prova::leggi(t / "vittima"), "di qualcun altro");
        EXPECT_EQ(sfs::exists(sfs::symlink_status(temporaneo)), !caso.scritto);
        if (fallito) {
            EXPECT_EQ(fallito->messaggio, "Scrittura non riuscita: " + file.native() + ": esiste già");
        }
    }
}

// Where the writing cannot happen, the message names the destination and
// the system's reason, and the record keeps both.
TEST(ScritturaFile, UnFallimentoNominaLaDestinazione) {
    const CartellaTemporanea t;
    prova::scrivi(t / "file", "x");
    struct Caso {
        const char* nome;
        sfs::path destinazione;
        const char* motivo;
        int codice;
    };
    const Caso casi[] = {
        {"cartella assente", t / "manca/dati.json", "file o cartella inesistente", ENOENT},
        {"un file al posto della cartella", t / "file/dati.json", "non è una cartella", ENOTDIR},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        const std::optional<Errore> fallito = scrivi_file(caso.destinazione, "nuovo", Sostituzione::ammessa);
        ASSERT_TRUE(fallito);
        EXPECT_EQ(fallito->messaggio, "Scrittura non riuscita: " + caso.destinazione.native() + ": " + caso.motivo);
        EXPECT_EQ(fallito->codice, caso.codice);
        EXPECT_EQ(fallito->percorso, caso.destinazione);
    }
}

// A folder that cannot be listed, and a file whose start cannot be read,
// say why and where instead of looking empty.
TEST(ErroriDelFileSistema, CartellaEInizioIlleggibiliNominanoIlPercorso) {
    const CartellaTemporanea t;
    prova::scrivi(t / "file", "x");
    sfs::create_directories(t / "chiusa");
    sfs::permissions(t / "chiusa", sfs::perms::none);
    const prova::SenzaScavalcarePermessi senza_privilegi;
    struct Caso {
        const char* nome;
        sfs::path percorso;
        const char* motivo;
    };
    const Caso cartelle[] = {
        {"assente", t / "manca", "file o cartella inesistente"},
        {"un file", t / "file", "non è una cartella"},
        {"senza permesso", t / "chiusa", "permesso negato"},
    };
    for (const Caso& caso : cartelle) {
        SCOPED_TRACE(caso.nome);
        const Esito<std::vector<fs::Voce>> voci = fs::leggi_cartella(caso.percorso.native());
        ASSERT_FALSE(voci.ok());
        EXPECT_EQ(voci.errore(), "Lettura non riuscita: " + caso.percorso.native() + ": " + caso.motivo);
        EXPECT_EQ(voci.motivo().percorso, caso.percorso);
    }
    const Esito<std::vector<std::uint8_t>> inizio = fs::leggi_inizio(t / "manca.xml", 16);
    ASSERT_FALSE(inizio.ok());
    EXPECT_EQ(inizio.errore(), "Lettura non riuscita: " + (t / "manca.xml").native() + ": file o cartella inesistente");
    EXPECT_EQ(inizio.motivo().codice, ENOENT);
}

}  // namespace
}  // namespace zomirel
