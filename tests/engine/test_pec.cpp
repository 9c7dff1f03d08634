// Mail messages (.eml) as containers: the original message's attachments in
// a folder named after it, signed ones unwrapped, the certification data of
// PEC messages and receipts, the provider's signature, hostile names and
// the bounds; the rows of the batch stay as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/estrazione.h"
#include "engine/posta.h"
#include "tests/support/cartella_temporanea.h"
#include "tests/support/file_prova.h"
#include "tests/support/sistema_prova.h"
#include "tests/support/fixtures.h"
#include "tests/support/posta_prova.h"

namespace zomirel {
namespace {

namespace sfs = std::filesystem;
using prova::AllegatoProva;
using prova::Byte;
using prova::bytes;
using prova::CartellaTemporanea;

// Folder name that results from the date and subject prova::messaggio uses when a test sets
// neither. The time is written with a dot because Windows does not allow a colon in a name.
const std::string CARTELLA_PEC = "2024-03-12 10.15 - Contratto di fornitura";

// Runs the batch with message extraction turned on; the integrity check stays off unless asked
// for. The output lands in "ZoMirel_Estratti" inside the source folder, where the tests look for
// it. An error of the whole batch is thrown, which fails the test.
RisultatoEstrazione estrai(const sfs::path& radice, bool verifica = false) {
    Esito<RisultatoEstrazione> esito = elabora_cartella(radice, {.verifica_integrita = verifica, .estrai_pec = true});
    if (!esito.ok()) throw std::runtime_error(esito.errore());
    return std::move(esito).valore();
}

// The PEC of a signed contract: its original carries contratto.pdf.p7m and a plain note.
std::string pec_con_contratto(const prova::BustaPecProva& modifiche = {}) {
    // Works on a copy and fills in only the fields left empty, so a test can change one trait,
    // such as altera_dopo_firma, and still get a complete message.
    prova::BustaPecProva b = modifiche;
    if (b.daticert.empty()) b.daticert = prova::daticert();
    if (b.postacert.empty()) {
        b.postacert = prova::messaggio({.allegati = {{"contratto.pdf.p7m", prova::firma(bytes("%PDF-1.7 contratto"))},
                                                     {"nota.txt", bytes("nota")}}});
    }
    return prova::busta_pec(b);
}

// The message is still copied as a file of its own, while its attachments go to a folder beside
// the copy. Three files are written, yet there is one row and copiati is 1: attachments do not
// enter the batch's counts.
TEST(MessaggiPec, UnaPecDaIlSuoDocumentoELaRigaDelRegistroSenzaCambiareLeRighe) {
    CartellaTemporanea t;
    prova::scrivi(t / "in/pec.eml", pec_con_contratto());
    const RisultatoEstrazione r = estrai(t / "in");

    ASSERT_EQ(r.righe.size(), 1u);
    EXPECT_EQ(r.righe[0].stato, Stato::COPIATO);
    EXPECT_EQ(r.copiati, 1u);
    const sfs::path uscita = t / "in/ZoMirel_Estratti";
    EXPECT_EQ(prova::file_sotto(uscita),
              (std::vector<std::string>{CARTELLA_PEC + "/contratto.pdf", CARTELLA_PEC + "/nota.txt", "pec.eml"}));
    EXPECT_EQ(prova::leggi(uscita / CARTELLA_PEC / "contratto.pdf"), "%PDF-1.7 contratto");

    ASSERT_EQ(r.messaggi_pec.size(), 1u);
    const RigaPec& riga = r.messaggi_pec[0];
    EXPECT_EQ(riga.rel, "pec.eml");
    ASSERT_TRUE(riga.dati);
    // These values come from the certification data, not from the mail headers. The time keeps its
    // seconds here, while the folder's name stops at the minutes.
    EXPECT_EQ(riga.dati->tipo, "posta-certificata");
    EXPECT_EQ(riga.dati->mittente, "mario.rossi@pec.example.it");
    EXPECT_EQ(riga.dati->destinatari, (std::vector<std::string>{"studio@pec.example.it", "info@example.it"}));
    EXPECT_EQ(riga.dati->oggetto, "Contratto di fornitura");
    EXPECT_EQ(riga.dati->giorno, "12/03/2024");
    EXPECT_EQ(riga.dati->ora, "10:15:00");
    EXPECT_EQ(riga.dati->zona, "+0100");
    EXPECT_EQ(riga.dati->identificativo, "opec2024.0312@pec.example.it");
    // The folder is recorded with its full path, unlike rel, which is relative to the source
    // folder.
    EXPECT_EQ(riga.cartella, (uscita / CARTELLA_PEC).string());
    EXPECT_TRUE(riga.note.empty()) << riga.note.front();
    EXPECT_FALSE(riga.firma_gestore);  // checked only with the integrity check
}

// Calls elabora_cartella directly, since the estrai helper would turn message extraction on.
TEST(MessaggiPec, SpentoPerDifettoNullaSiAggiunge) {
    CartellaTemporanea t;
    prova::scrivi(t / "in/pec.eml", pec_con_contratto());
    const Esito<RisultatoEstrazione> r = elabora_cartella(t / "in");
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.valore().messaggi_pec.empty());
    EXPECT_EQ(prova::file_sotto(t / "in/ZoMirel_Estratti"), std::vector<std::string>{"pec.eml"});
}

TEST(MessaggiPec, OgniTipoDiRicevutaHaLaSuaRigaESenzaOriginaleNessunaCartella) {
    for (const char* tipo : {"accettazione", "non-accettazione", "presa-in-carico", "avvenuta-consegna",
                             "errore-consegna", "preavviso-errore-consegna", "rilevazione-virus"}) {
        SCOPED_TRACE(tipo);
        CartellaTemporanea t;
        // postacert is left empty, so the receipt has certification data but no original message.
        // The row must still be filled in, with an empty folder field and no folder on disk.
        prova::scrivi(t / "in/ricevuta.eml", prova::busta_pec({.daticert = prova::daticert({.tipo = tipo})}));
        const RisultatoEstrazione r = estrai(t / "in");
        ASSERT_EQ(r.messaggi_pec.size(), 1u);
        ASSERT_TRUE(r.messaggi_pec[0].dati);
        EXPECT_EQ(r.messaggi_pec[0].dati->tipo, tipo);
        EXPECT_EQ(r.messaggi_pec[0].cartella, "");
        EXPECT_EQ(prova::file_sotto(t / "in/ZoMirel_Estratti"), std::vector<std::string>{"ricevuta.eml"});
    }
}

// With no certification data, the folder's name comes from the message's own headers: "01 Mar 2024
// 09:05:00" and "Preventivo" give "2024-03-01 09.05 - Preventivo". The signed attachment is
// unwrapped just as in a PEC message. A row is still added, with dati empty and a note saying why.
TEST(MessaggiPec, UnMessaggioCheNonEPecDaISuoiAllegatiConDataEOggettoPropri) {
    CartellaTemporanea t;
    prova::scrivi(t / "in/posta.eml",
                  prova::messaggio({.oggetto = "Preventivo",
                                    .data = "Fri, 01 Mar 2024 09:05:00 +0000",
                                    .allegati = {{"preventivo.xml.p7m", prova::firma(bytes("<xml/>"))}}}));
    const RisultatoEstrazione r = estrai(t / "in");
    EXPECT_EQ(prova::file_sotto(t / "in/ZoMirel_Estratti"),
              (std::vector<std::string>{"2024-03-01 09.05 - Preventivo/preventivo.xml", "posta.eml"}));
    ASSERT_EQ(r.messaggi_pec.size(), 1u);
    EXPECT_FALSE(r.messaggi_pec[0].dati);
    EXPECT_EQ(r.messaggi_pec[0].note, std::vector<std::string>{"messaggio senza daticert.xml: non è PEC"});
}

TEST(MessaggiPec, MessaggiAllegatiInCartelleProprieEOltreIlLimiteSoloUnAvviso) {
    // The innermost of PROFONDITA_MESSAGGI + 1 messages, each attached to the next.
    std::string catena = prova::messaggio({.oggetto = "Livello 0", .allegati = {{"fondo.txt", bytes("fondo")}}});
    // Each turn wraps the chain in one more message, so "Livello 8" ends up outermost and "Livello
    // 0" innermost, nine in all. The outermost counts as the first level: levels 8 to 1 use up the
    // eight allowed, and "Livello 0", which holds fondo.txt, is left out.
    for (int livello = 1; livello <= PROFONDITA_MESSAGGI; ++livello) {
        catena = prova::messaggio({.oggetto = "Livello " + std::to_string(livello), .messaggi = {catena}});
    }
    // Eight folders of about 25 characters each, inside the temporary folder.
    if (prova::PERCORSO_MASSIMO < 1024) {
        GTEST_SKIP() << "la lettura delle cartelle delle prove non arriva oltre " << prova::PERCORSO_MASSIMO
                     << " caratteri su questo sistema";
    }
    CartellaTemporanea t;
    prova::scrivi(t / "in/inoltro.eml",
                  prova::messaggio({.oggetto = "Inoltro",
                                    .messaggi = {prova::messaggio({.oggetto = "Originale",
                                                                   .allegati = {{"a.txt", bytes("a")}}})}}));
    prova::scrivi(t / "in/catena.eml", catena);
    const RisultatoEstrazione r = estrai(t / "in");
    const std::vector<std::string> file = prova::file_sotto(t / "in/ZoMirel_Estratti");
    EXPECT_NE(std::find(file.begin(), file.end(), "2024-03-12 10.15 - Inoltro/2024-03-12 10.15 - Originale/a.txt"),
              file.end());
    EXPECT_EQ(std::count_if(file.begin(), file.end(), [](const std::string& f) { return f.ends_with("fondo.txt"); }),
              0);
    ASSERT_EQ(r.messaggi_pec.size(), 2u);
    // The order of the two rows is not assumed; the one for the chain is picked by its name. The
    // note below spells out the number 8, so a change to PROFONDITA_MESSAGGI needs a change there
    // too.
    const RigaPec& profonda = r.messaggi_pec[0].rel == "catena.eml" ? r.messaggi_pec[0] : r.messaggi_pec[1];
    EXPECT_NE(std::find(profonda.note.begin(), profonda.note.end(), "messaggi allegati oltre 8 livelli non estratti"),
              profonda.note.end());
}

TEST(MessaggiPec, NomiEOggettiOstiliRestanoNellaCartellaDelMessaggio) {
    // Separators become "_", so "../../fuori" turns into the single name ".._.._fuori". Windows'
    // rules are expected on every system here: the attachment "NUL" becomes "NUL_", while the
    // subject "CON" stays, because the date in front of it means the folder's name is no device. A
    // subject of dots vanishes along with the space before it. The folder's name is cut at 200
    // characters, 19 of them date and dash, which leaves 181 for the subject; the file's name is
    // cut at 255, extension kept.
    const struct {
        const char* nome;
        std::string oggetto;
        std::string allegato;
        std::string cartella_attesa;
        std::string file_atteso;
    } casi[] = {
        {"risalita", "../../fuori", "../../fuori.txt", "2024-03-12 10.15 - .._.._fuori", ".._.._fuori.txt"},
        {"separatori", "a/b\\c", "x/y/z.txt", "2024-03-12 10.15 - a_b_c", "x_y_z.txt"},
        {"dispositivo", "CON", "NUL", "2024-03-12 10.15 - CON", "NUL_"},
        {"punti", "...", "..", "2024-03-12 10.15 -", "_"},
        {"controllo",
         "riga\x01"
         "due",
         "a\x1b[2J.txt", "2024-03-12 10.15 - riga_due", "a_[2J.txt"},
        {"lunghissimo", std::string(400, 'x'), std::string(300, 'y') + ".txt",
         "2024-03-12 10.15 - " + std::string(200 - 19, 'x'), std::string(251, 'y') + ".txt"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        CartellaTemporanea t;
        // The length depends on where the temporary folder lies, so it is measured at run time. A
        // skip would end the whole test, while this passes over one case.
        if (testo_percorso(t / "in/ZoMirel_Estratti" / caso.cartella_attesa / caso.file_atteso).size() >
            prova::PERCORSO_MASSIMO) {
            continue;  // past what the tests' reading of folders reaches on this system
        }
        prova::scrivi(t / "in/m.eml",
                      prova::messaggio({.oggetto = caso.oggetto, .allegati = {{caso.allegato, bytes("dati")}}}));
        const RisultatoEstrazione r = estrai(t / "in");
        const sfs::path uscita = t / "in/ZoMirel_Estratti";
        const std::vector<std::string> file = prova::file_sotto(uscita);
        ASSERT_EQ(file.size(), 2u);
        // The list is in order, and a name starting with "2024" comes before "m.eml", so the
        // attachment is the first entry.
        EXPECT_EQ(file[0], caso.cartella_attesa + "/" + caso.file_atteso);
        EXPECT_EQ(prova::leggi(uscita / file[0]), "dati");
        ASSERT_EQ(r.messaggi_pec.size(), 1u);
        EXPECT_EQ(r.messaggi_pec[0].note.size(), 1u);  // no PEC, and nothing else
    }
}

// Both messages have the same date and subject, and a folder of that name is already there, as
// after an earlier run. Each message must get a folder of its own: adding to the old one would mix
// two runs, and sharing one would mix two messages. The attachments are identical, so the test
// does not depend on which message gets "(1)".
TEST(MessaggiPec, LaCartellaDelMessaggioPrendeUnNomeLiberoSenzaRiusarneUnaEsistente) {
    CartellaTemporanea t;
    const std::string m = prova::messaggio({.allegati = {{"a.txt", bytes("nuovo")}}});
    prova::scrivi(t / "in/uno.eml", m);
    prova::scrivi(t / "in/due.eml", m);
    prova::scrivi(t / "in/ZoMirel_Estratti" / CARTELLA_PEC / "a.txt", "vecchio");
    estrai(t / "in");
    const sfs::path uscita = t / "in/ZoMirel_Estratti";
    EXPECT_EQ(prova::leggi(uscita / CARTELLA_PEC / "a.txt"), "vecchio");
    EXPECT_EQ(prova::leggi(uscita / "2024-03-12 10.15 - Contratto di fornitura (1)/a.txt"), "nuovo");
    EXPECT_EQ(prova::leggi(uscita / "2024-03-12 10.15 - Contratto di fornitura (2)/a.txt"), "nuovo");
}

TEST(MessaggiPec, UnCollegamentoColNomeDellaCartellaNonVieneSeguito) {
    CartellaTemporanea t;
    prova::scrivi(t / "in/m.eml", prova::messaggio({.allegati = {{"a.txt", bytes("allegato")}}}));
    sfs::create_directories(t / "altrove");
    if (!prova::collegamenti_possibili(t.percorso())) {
        GTEST_SKIP() << "questo utente non può creare collegamenti simbolici";
    }
    sfs::create_directories(t / "in/ZoMirel_Estratti");
    // The link points to a real folder, so writing through it would succeed and put a.txt in
    // "altrove", outside the output. The name must count as taken, which sends the attachment to
    // the "(1)" folder.
    sfs::create_directory_symlink(t / "altrove", t / "in/ZoMirel_Estratti" / CARTELLA_PEC);
    estrai(t / "in");
    EXPECT_TRUE(sfs::is_empty(t / "altrove"));
    EXPECT_EQ(prova::leggi(t / "in/ZoMirel_Estratti" / (CARTELLA_PEC + " (1)") / "a.txt"), "allegato");
}

TEST(MessaggiPec, UnaCartellaDiOrigineConIlNomeDelMessaggioNonVieneOccupata) {
    // The source folder's mirror is kept for its own files.
    CartellaTemporanea t;
    prova::scrivi(t / "in/m.eml", prova::messaggio({.allegati = {{"a.txt", bytes("allegato")}}}));
    prova::scrivi(t / "in" / CARTELLA_PEC / "b.txt", "sorgente");
    estrai(t / "in");
    const sfs::path uscita = t / "in/ZoMirel_Estratti";
    // The message's folder is listed first because a space sorts before "/".
    EXPECT_EQ(prova::file_sotto(uscita),
              (std::vector<std::string>{CARTELLA_PEC + " (1)/a.txt", CARTELLA_PEC + "/b.txt", "m.eml"}));
}

// The verdict must be present in all three cases, even with no signature to check: that one is
// NON_VERIFICABILE, not ALTERATA. The reason is empty only for an intact message. Whatever the
// verdict, the attachments are extracted.
TEST(MessaggiPec, LaFirmaDelGestoreConIlControlloDiIntegrita) {
    const struct {
        const char* nome;
        std::string messaggio;
        StatoIntegrita stato;
        std::string motivo;
    } casi[] = {
        {"integra", pec_con_contratto(), StatoIntegrita::INTEGRA, ""},
        {"alterata", pec_con_contratto({.altera_dopo_firma = true}), StatoIntegrita::ALTERATA,
         "l'impronta indicata nella firma non corrisponde al documento"},
        {"assente", pec_con_contratto({.firmata = false}), StatoIntegrita::NON_VERIFICABILE,
         "firma del gestore assente"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        CartellaTemporanea t;
        prova::scrivi(t / "in/pec.eml", caso.messaggio);
        const RisultatoEstrazione r = estrai(t / "in", true);
        ASSERT_EQ(r.messaggi_pec.size(), 1u);
        ASSERT_TRUE(r.messaggi_pec[0].firma_gestore);
        EXPECT_EQ(r.messaggi_pec[0].firma_gestore->stato, caso.stato);
        EXPECT_EQ(r.messaggi_pec[0].firma_gestore->motivo, caso.motivo);
        EXPECT_TRUE(sfs::exists(t / "in/ZoMirel_Estratti" / CARTELLA_PEC / "contratto.pdf"));
    }
}

TEST(MessaggiPec, LaFirmaDelGestoreResistaAlleRigheSalvateConSoloLf) {
    std::string lf = pec_con_contratto();
    // Removes the "\r" of each pair and leaves the "\n", starting again from the beginning until
    // no pair is left. The signature covers the text with CRLF line ends, so the message can be
    // found intact only if the check restores them before it computes the digest.
    for (std::size_t i; (i = lf.find("\r\n")) != std::string::npos;) lf.erase(i, 1);
    CartellaTemporanea t;
    prova::scrivi(t / "in/pec.eml", lf);
    const RisultatoEstrazione r = estrai(t / "in", true);
    ASSERT_EQ(r.messaggi_pec.size(), 1u);
    ASSERT_TRUE(r.messaggi_pec[0].firma_gestore);
    EXPECT_EQ(r.messaggi_pec[0].firma_gestore->stato, StatoIntegrita::INTEGRA)
        << r.messaggi_pec[0].firma_gestore->motivo;
}

// Four messages, each past a different bound, go through one batch, which also shows that a
// refused message does not stop the others. The first two are refused outright and get a single
// note; the other two are read and extracted up to their limit, with a note for what was left out.
TEST(MessaggiPec, IlimitiDiDimensioneStrutturaENumero) {
    CartellaTemporanea t;
    // Larger than MASSIMO_EML, as a sparse file: refused before it is read.
    prova::scrivi(t / "in/enorme.eml", "Subject: x\r\n");
    sfs::resize_file(t / "in/enorme.eml", MASSIMO_EML + 1);
    // Forty boundaries, one inside the other.
    std::string annidato = "Content-Type: text/plain\r\n\r\nfondo\r\n";
    // Built from the inside out: each turn wraps the text so far in a multipart with its own
    // boundary, so c39 is the outermost.
    for (int i = 0; i < 40; ++i) {
        const std::string c = "c" + std::to_string(i);
        annidato = "Content-Type: multipart/mixed; boundary=\"" + c + "\"\r\n\r\n--" + c + "\r\n" + annidato +
                   "\r\n--" + c + "--\r\n";
    }
    prova::scrivi(t / "in/annidato.eml", "Subject: x\r\nMIME-Version: 1.0\r\n" + annidato);
    // One attachment past MASSIMO_ALLEGATI.
    std::string molti = "Subject: molti\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"m\"\r\n\r\n";
    // The "<=" makes one attachment more than allowed. All are called "a.txt", so each one after
    // the first also needs a numbered name.
    for (std::size_t i = 0; i <= MASSIMO_ALLEGATI; ++i) {
        molti += "--m\r\nContent-Disposition: attachment; filename=\"a.txt\"\r\n\r\nx\r\n";
    }
    prova::scrivi(t / "in/molti.eml", molti + "--m--\r\n");
    // Messages inside messages as deep as the structure bound lets the parser go.
    std::string profondo = "Subject: profondo\r\nMIME-Version: 1.0\r\n";
    // These levels have no boundaries, so they add depth without adding to the boundary count. The
    // message is accepted by the structure bound and then stopped by the limit of 8 levels, as its
    // note shows.
    for (int i = 0; i < 1990; ++i) profondo += "Content-Type: message/rfc822\r\n\r\n";
    prova::scrivi(t / "in/profondo.eml", profondo + "Subject: fondo\r\n\r\ntesto\r\n");

    const RisultatoEstrazione r = estrai(t / "in");
    // Notes are looked up by file name because the order of the rows is not assumed. A missing row
    // would read as an empty list and fail its comparison.
    std::map<std::string, std::vector<std::string>> note;
    for (const RigaPec& riga : r.messaggi_pec) note[riga.rel] = riga.note;
    EXPECT_EQ(note["enorme.eml"], std::vector<std::string>{"Messaggio di posta troppo grande"});
    EXPECT_EQ(note["annidato.eml"], std::vector<std::string>{"Messaggio di posta troppo complesso"});
    EXPECT_EQ(note["molti.eml"],
              (std::vector<std::string>{"messaggio senza daticert.xml: non è PEC", "allegati oltre 500 non estratti"}));
    EXPECT_EQ(note["profondo.eml"], (std::vector<std::string>{"messaggio senza daticert.xml: non è PEC",
                                                              "messaggi allegati oltre 8 livelli non estratti"}));
    std::size_t scritti = 0;
    // The message has no Date header, so its folder is named after the subject alone. Counting the
    // files on disk shows that the first 500 were really written and that the bound did not
    // discard the whole message.
    for (const sfs::directory_entry& voce : sfs::directory_iterator(t / "in/ZoMirel_Estratti/molti")) {
        scritti += voce.is_regular_file();
    }
    EXPECT_EQ(scritti, MASSIMO_ALLEGATI);
}

// The attachment keeps both its bytes and its ".p7m" extension, since what was written is still
// not a document. Its note comes second, after the one about the missing daticert.xml; only the
// file name at its start is checked, so the wording of the error may change.
TEST(MessaggiPec, UnAllegatoFirmatoCheNonSiAprePassaComeArrivaConLaSuaNota) {
    CartellaTemporanea t;
    prova::scrivi(t / "in/m.eml", prova::messaggio({.allegati = {{"rotto.pdf.p7m", bytes("non una busta")}}}));
    const RisultatoEstrazione r = estrai(t / "in");
    EXPECT_EQ(prova::leggi(t / "in/ZoMirel_Estratti" / CARTELLA_PEC / "rotto.pdf.p7m"), "non una busta");
    ASSERT_EQ(r.messaggi_pec.size(), 1u);
    ASSERT_EQ(r.messaggi_pec[0].note.size(), 2u);
    EXPECT_TRUE(r.messaggi_pec[0].note[1].starts_with("rotto.pdf.p7m: ")) << r.messaggi_pec[0].note[1];
}

}  // namespace
}  // namespace zomirel
