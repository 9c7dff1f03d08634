// Invoices read by the batch: their data, and their attachments written
// beside them under safe names, archives unpacked within bounds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/allegati.h"
#include "engine/estrazione.h"
#include "engine/fattura.h"
#include "engine/nomi.h"
#include "tests/support/cartella_temporanea.h"
#include "tests/support/file_prova.h"
#include "tests/support/sistema_prova.h"
#include "tests/support/fatture_prova.h"
#include "tests/support/fixtures.h"

namespace zomirel {
namespace {

namespace sfs = std::filesystem;
using prova::AllegatoFatturaProva;
using prova::CartellaTemporanea;
using prova::CorpoProva;
using prova::TipoVoceZip;
using prova::VoceZip;

// The length comes from size(), so zero bytes inside archives and signed content survive. The view
// is built on the string's own storage, which must last as long as the view is read; a temporary
// passed inside a call lasts until that full expression ends.
Span vista(const std::string& testo) {
    return Span(reinterpret_cast<const std::uint8_t*>(testo.data()), testo.size());
}

TEST(LetturaFattura, PartiCorpiImportiEAllegati) {
    CorpoProva primo;
    // The amounts mix precisions and signs on purpose. 50.00 + 50.5 - 0.50 gives 100.00 with two
    // decimals, while 11.00 + 0.005 - 0.11 gives 10.895 with three; binary floating point or early
    // rounding could lose the last digit.
    primo.riepiloghi = {{"50.00", "11.00"}, {"50.5", "0.005"}, {"-0.50", "-0.11"}};
    // The fields of an attachment are name, content, compression and format, in this order. The
    // first one leaves the compression empty, so a reader that swapped the last two would fail on
    // the format check below.
    primo.allegati = {{"copia.pdf", "%PDF-1.4", "", "PDF"}, {"dati.zip", "PK", "ZIP", "ZIP"}};
    CorpoProva secondo;
    secondo.numero = "2/A";
    secondo.tipo = "TD04";
    secondo.totale = "";
    const Esito<DatiFattura> letta = leggi_fattura(vista(prova::fattura_xml({primo, secondo})));
    ASSERT_TRUE(letta.ok()) << letta.errore();
    const DatiFattura& d = letta.valore();
    EXPECT_EQ(d.cedente, "Alfa S.r.l.");
    EXPECT_EQ(d.cedente_iva, "IT01234567890");
    EXPECT_EQ(d.cessionario, "Mario Rossi");
    EXPECT_EQ(d.cessionario_iva, "RSSMRA80A01H501U");
    // The size is asserted before corpi[0] and corpi[1] are indexed, so a missing body ends the
    // test here.
    ASSERT_EQ(d.corpi.size(), 2u);
    const CorpoFattura& c = d.corpi[0];
    EXPECT_EQ(c.tipo, "TD01");
    EXPECT_EQ(c.numero, "1");
    EXPECT_EQ(c.data, "2024-03-12");
    // Summed exactly, at the finest precision among the addends.
    EXPECT_EQ(c.imponibile, "100.00");
    EXPECT_EQ(c.imposta, "10.895");
    EXPECT_EQ(c.totale, "122.00");
    EXPECT_EQ(c.divisa, "EUR");
    EXPECT_EQ(c.scadenza, "2024-04-30");
    ASSERT_EQ(c.allegati.size(), 2u);
    EXPECT_EQ(c.allegati[0].nome, "copia.pdf");
    EXPECT_EQ(c.allegati[0].formato, "PDF");
    EXPECT_EQ(std::string(c.allegati[0].contenuto.begin(), c.allegati[0].contenuto.end()), "%PDF-1.4");
    EXPECT_EQ(c.allegati[1].compressione, "ZIP");
    EXPECT_EQ(d.corpi[1].numero, "2/A");
    EXPECT_EQ(d.corpi[1].tipo, "TD04");
    // A body given no total reports an empty string; no figure is worked out from its summaries.
    EXPECT_EQ(d.corpi[1].totale, "");
    EXPECT_TRUE(d.corpi[1].allegati.empty());
}

TEST(LetturaFattura, UnaFatturaIllegibileDiceIlPerche) {
    const std::string buona = prova::fattura_xml({CorpoProva{}});
    const std::string senza_corpo = prova::fattura_xml({});
    std::string base64_rotto = prova::fattura_xml({CorpoProva{.allegati = {{"a.pdf", "x"}}}});
    // "<Attachment>" is 12 characters long, so the position found plus 12 is the first base64
    // character. An asterisk is outside the base64 alphabet, which spoils the content while the
    // XML stays well formed.
    base64_rotto.replace(base64_rotto.find("<Attachment>") + 12, 1, "*");
    // Each case breaks one thing. The DOCTYPE one keeps the good invoice from its root element on,
    // so the declaration alone explains the refusal, and the base64 one expects the attachment's
    // name in the message.
    const struct {
        const char* nome;
        std::string xml;
        const char* motivo;
    } casi[] = {
        {"troncata", buona.substr(0, buona.size() / 2), "XML non valido: "},
        {"vuota", "", "XML non valido: "},
        {"non FatturaPA", "<?xml version=\"1.0\"?><Ordine/>", "Non è una fattura elettronica FatturaPA"},
        {"senza corpo", senza_corpo, "Fattura senza corpo"},
        {"DOCTYPE", "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaa\">]>" + buona.substr(buona.find("<p:")),
         "XML non ammesso: dichiarazione DOCTYPE presente"},
        {"base64 non valido", base64_rotto, "Allegato non leggibile (base64 non valido): a.pdf"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        const Esito<DatiFattura> letta = leggi_fattura(vista(caso.xml));
        ASSERT_FALSE(letta.ok());
        // Just the start is compared, because after "XML non valido: " the message goes on with a
        // detail that this test does not fix.
        EXPECT_TRUE(letta.errore().starts_with(caso.motivo)) << letta.errore();
    }
}

TEST(NomiAllegati, OgniNomeVaBeneSuOgniSistema) {
    // With ".pdf" this makes 304 bytes. The expected name keeps 251 letters and the 4 of the
    // extension, 255 in all: the stem is shortened and the extension survives.
    const std::string lungo(300, 'a');
    // Separators and line breaks become underscores, and trailing dots and spaces go. Windows
    // reserves device names even with an extension, so the underscore enters the stem: nul.txt
    // becomes nul_.txt. A format is added in lower case as the extension, but "P D F", with its
    // spaces, is ignored. A name shaped like the batch's temporaries gains a leading underscore,
    // because files of that shape are swept away by a later run.
    const struct {
        std::string nome;
        std::string formato;
        std::string atteso;
    } casi[] = {
        {"copia.pdf", "", "copia.pdf"},
        {"../x", "", ".._x"},
        {"a/b", "", "a_b"},
        {"a\\b", "", "a_b"},
        {"CON", "", "CON_"},
        {"nul.txt", "", "nul_.txt"},
        {"nome. ", "", "nome"},
        {"", "", "allegato"},
        {"...", "", "_"},
        {"fattura", "PDF", "fattura.pdf"},
        {"fattura", "P D F", "fattura"},
        {"riga\nnuova", "", "riga_nuova"},
        {".zomirel-12-3.tmp", "", "_.zomirel-12-3.tmp"},
        {lungo + ".pdf", "", std::string(251, 'a') + ".pdf"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        EXPECT_EQ(nome_allegato(caso.nome, caso.formato), caso.atteso);
    }
    // Cut at a character's end, never inside one.
    std::string accentato;
    // Each è takes two bytes, 400 in all. Of 255 bytes, 251 are left before ".pdf", an odd number:
    // a cut by bytes would leave half a character, while 125 whole ones take 250 and give a name
    // of 254.
    for (int i = 0; i < 200; ++i) accentato += "\xC3\xA8";
    const std::string corto = nome_allegato(accentato + ".pdf");
    EXPECT_LE(corto.size(), NOME_MASSIMO);
    EXPECT_TRUE(corto.ends_with("\xC3\xA8.pdf")) << corto;
    EXPECT_EQ(nome_cartella_allegati("IT01234567890_FPR01.xml"), "IT01234567890_FPR01 - allegati");
    // The " - allegati" suffix counts towards the limit too: 300 letters plus its 11 characters
    // would be 311 bytes, so the invoice's stem has to give way.
    EXPECT_EQ(nome_cartella_allegati(lungo + ".xml").size(), NOME_MASSIMO);
}

// A batch over one invoice, signed or not, with the attachments asked for.
class AllegatiNelLotto : public ::testing::Test {
protected:
    // Writes the invoice into "in", wrapped in a signature or as plain XML, runs the batch on that
    // folder and hands back its result. The output lands below "in" itself, so a test that calls
    // this more than once removes "in" between runs to start from nothing.
    RisultatoEstrazione elabora(const std::string& xml, bool firmata = true, bool allegati = true) {
        const std::string nome = firmata ? "IT01234567890_FPR01.xml.p7m" : "IT01234567890_FPR01.xml";
        if (firmata) {
            prova::scrivi(t / ("in/" + nome), prova::firma(prova::bytes(xml)));
        } else {
            prova::scrivi(t / ("in/" + nome), xml);
        }
        OpzioniEstrazione opzioni;
        opzioni.estrai_allegati = allegati;
        Esito<RisultatoEstrazione> r = elabora_cartella(t / "in", opzioni);
        // ASSERT cannot be used in a function that returns a value, so a failed run is recorded
        // here and an empty result is returned.
        EXPECT_TRUE(r.ok());
        return r.ok() ? std::move(r).valore() : RisultatoEstrazione{};
    }

    // The same folder serves the signed and the plain invoice, because both .xml.p7m and .xml are
    // dropped from the name before the suffix is added.
    sfs::path cartella() const { return t / "in/ZoMirel_Estratti/IT01234567890_FPR01 - allegati"; }

    CartellaTemporanea t;
};

TEST_F(AllegatiNelLotto, NomiOstiliEDoppioniPrendonoNomiLiberi) {
    CorpoProva primo;
    // The two copia.pdf here and the one in the second body compete for one name, since the bodies
    // of an invoice share a folder. They become copia.pdf, copia (1).pdf and copia (2).pdf, in the
    // order of the invoice.
    primo.allegati = {{"copia.pdf", "uno"}, {"copia.pdf", "due"}, {"../x", "tre"}, {"CON", "quattro"}, {"", "cinque"}};
    CorpoProva secondo;
    secondo.allegati = {{"copia.pdf", "sei"}, {"nome. ", "sette"}};
    for (const bool firmata : {true, false}) {
        SCOPED_TRACE(firmata ? "estratta" : "copiata");
        const RisultatoEstrazione r = elabora(prova::fattura_xml({primo, secondo}), firmata);
        // The row and the counts are those of the invoice alone.
        ASSERT_EQ(r.righe.size(), 1u);
        EXPECT_EQ(r.righe[0].stato, firmata ? Stato::ESTRATTO : Stato::COPIATO);
        EXPECT_EQ(r.estratti + r.copiati, 1u);
        // The names are expected in byte order: capitals come before small letters, and the space
        // in "copia (1).pdf" comes before the dot in "copia.pdf".
        EXPECT_EQ(prova::file_sotto(cartella()), (std::vector<std::string>{".._x", "CON_", "allegato", "copia (1).pdf",
                                                                           "copia (2).pdf", "copia.pdf", "nome"}));
        EXPECT_EQ(prova::leggi(cartella() / "copia.pdf"), "uno");
        EXPECT_EQ(prova::leggi(cartella() / "copia (1).pdf"), "due");
        EXPECT_EQ(prova::leggi(cartella() / "copia (2).pdf"), "sei");
        ASSERT_TRUE(r.righe[0].fattura);
        // Five attachments of the first body and two of the second, all written and none of them
        // worth a note.
        EXPECT_EQ(r.righe[0].fattura->allegati.file.size(), 7u);
        EXPECT_TRUE(r.righe[0].fattura->allegati.note.empty());
        // The contents are not kept in memory once written.
        EXPECT_TRUE(r.righe[0].fattura->dati->corpi[0].allegati[0].contenuto.empty());
        // Takes away input and output together, so that the plain pass does not meet the names
        // already used by the signed one.
        sfs::remove_all(t / "in");
    }
}

TEST_F(AllegatiNelLotto, SenzaOpzioneNienteAccantoEDatiSoloSeChiesti) {
    const std::string xml = prova::fattura_xml({CorpoProva{.allegati = {{"copia.pdf", "uno"}}}});
    const RisultatoEstrazione senza = elabora(xml, true, false);
    EXPECT_FALSE(sfs::exists(cartella()));
    // With neither attachments nor data requested, the row carries no invoice at all, not an empty
    // one.
    EXPECT_FALSE(senza.righe[0].fattura);
    sfs::remove_all(t / "in");

    prova::scrivi(t / "in/f.xml", xml);
    OpzioniEstrazione opzioni;
    // Reading the data is a separate request from writing the attachments: the attachment is
    // listed in the body, yet no folder appears beside the invoice.
    opzioni.leggi_fatture = true;
    const Esito<RisultatoEstrazione> dati = elabora_cartella(t / "in", opzioni);
    ASSERT_TRUE(dati.ok());
    ASSERT_TRUE(dati.valore().righe[0].fattura);
    EXPECT_EQ(dati.valore().righe[0].fattura->dati->corpi[0].allegati.size(), 1u);
    EXPECT_FALSE(sfs::exists(t / "in/ZoMirel_Estratti/f - allegati"));
}

TEST_F(AllegatiNelLotto, UnoZipNonEsceDallaCartellaENonCreaCollegamenti) {
    // Entry paths are cleaned piece by piece. Parent steps are dropped, not resolved, so
    // doc/../../su.txt stays in doc as doc/su.txt; a leading slash is lost; backslashes separate
    // folders and the colon of a drive becomes an underscore, giving C_/win/b.txt. Reserved names
    // are changed inside folders too.
    const std::string archivio = prova::zip({
        {"doc/a.pdf", "a"},
        {"../fuori.txt", "fuori"},
        {"/assoluto.txt", "assoluto"},
        {"doc/../../su.txt", "su"},
        {"C:\\win\\b.txt", "b"},
        {"vuota/", "", TipoVoceZip::cartella},
        {"link", "/etc/passwd", TipoVoceZip::collegamento},
        {"doc/CON", "con"},
    });
    const RisultatoEstrazione r =
        elabora(prova::fattura_xml({CorpoProva{.allegati = {{"pacco.zip", archivio, "ZIP", "ZIP"}}}}));
    // The listing starts one level above the attachments folder, where a single "../" would have
    // landed, so an escaped file would show up here. pacco.zip is absent: an archive unpacked in
    // full is not kept beside its contents.
    EXPECT_EQ(prova::file_sotto(t / "in/ZoMirel_Estratti"),
              (std::vector<std::string>{"IT01234567890_FPR01 - allegati/C_/win/b.txt",
                                        "IT01234567890_FPR01 - allegati/assoluto.txt",
                                        "IT01234567890_FPR01 - allegati/doc/CON_",
                                        "IT01234567890_FPR01 - allegati/doc/a.pdf",
                                        "IT01234567890_FPR01 - allegati/doc/su.txt",
                                        "IT01234567890_FPR01 - allegati/fuori.txt", "IT01234567890_FPR01.xml"}));
    EXPECT_FALSE(sfs::exists(t / "in/fuori.txt"));
    EXPECT_FALSE(sfs::exists(t / "su.txt"));
    // symlink_status looks at the link itself. A plain exists would follow it and answer for its
    // target, reporting a dangling link as absent.
    EXPECT_FALSE(sfs::exists(sfs::symlink_status(cartella() / "link")));
    ASSERT_TRUE(r.righe[0].fattura);
    EXPECT_EQ(r.righe[0].fattura->allegati.note,
              (std::vector<std::string>{"Voce dell'archivio non estratta (non è un file ordinario): link"}));
}

// RAR archives, from libarchive's own test data (dati/LEGGIMI.md).
TEST_F(AllegatiNelLotto, GliArchiviRarSiEstraggonoSenzaCollegamenti) {
    // The archives are found from the path of this source file as the compiler recorded it, so
    // that path must still lead to the sources when the test runs.
    const sfs::path dati = sfs::path(__FILE__).parent_path() / "dati";
    const std::vector<std::uint8_t> rar4 = prova::leggi_byte(dati / "libarchive_rar4.rar");
    const std::vector<std::uint8_t> rar5 = prova::leggi_byte(dati / "libarchive_rar5_stored.rar");
    const RisultatoEstrazione r = elabora(prova::fattura_xml({CorpoProva{
        .allegati = {{"vecchio.rar", std::string(rar4.begin(), rar4.end()), "RAR"},
                     {"nuovo.rar", std::string(rar5.begin(), rar5.end()), "RAR"}}}}));
    // Both archives unpack into the one folder of the invoice, keeping their inner folders, and
    // neither .rar remains.
    EXPECT_EQ(prova::file_sotto(cartella()),
              (std::vector<std::string>{"helloworld.txt", "test.txt", "testdir/test.txt"}));
    EXPECT_EQ(prova::leggi(cartella() / "test.txt"), "test text document\r\n");
    EXPECT_EQ(prova::leggi(cartella() / "helloworld.txt"), "hello libarchive test suite!\n");
    ASSERT_TRUE(r.righe[0].fattura);
    EXPECT_EQ(r.righe[0].fattura->allegati.note,
              (std::vector<std::string>{"Voce dell'archivio non estratta (non è un file ordinario): testlink"}));
}

TEST_F(AllegatiNelLotto, UnArchivioOltreILimitiSiFermaESiTieneCompresso) {
    std::vector<VoceZip> tanti;
    // The loop includes its upper bound, so the archive holds MAX_FILE_ALLEGATI + 1 entries, one
    // more than allowed.
    for (std::size_t i = 0; i <= MAX_FILE_ALLEGATI; ++i) tanti.push_back({"f" + std::to_string(i), "x"});
    // The file limit keeps what was extracted before it was reached, whereas an entry one byte
    // over the size limit leaves nothing of itself. Something that is no archive at all ends the
    // same way, with a note and zero files.
    const struct {
        const char* nome;
        std::string archivio;
        std::size_t estratti;
        const char* motivo;
    } casi[] = {
        {"troppi file", prova::zip(tanti), MAX_FILE_ALLEGATI, "più di 10000 file"},
        {"troppi byte", prova::zip_di_zeri("zeri.bin", MAX_BYTE_ALLEGATI + 1), 0, "oltre 256 MiB una volta estratto"},
        {"non è uno zip", "non è uno zip", 0, "archivio non leggibile"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        const RisultatoEstrazione r =
            elabora(prova::fattura_xml({CorpoProva{.allegati = {{"bomba", caso.archivio, "ZIP"}}}}));
        ASSERT_TRUE(r.righe[0].fattura);
        const AllegatiScritti& scritti = r.righe[0].fattura->allegati;
        ASSERT_EQ(scritti.note.size(), 1u);
        EXPECT_NE(scritti.note[0].find(caso.motivo), std::string::npos) << scritti.note[0];
        // The archive itself is kept, as the invoice carries it.
        EXPECT_EQ(prova::leggi(cartella() / "bomba.zip"), caso.archivio);
        // The extra file is the archive, which may exceed the limit: the first case reports 10000
        // extracted entries and bomba.zip, 10001 in all.
        EXPECT_EQ(scritti.file.size(), caso.estratti + 1);
        // Disk and report must agree, so a half-written entry left in the folder would fail here.
        EXPECT_EQ(prova::file_sotto(cartella()).size(), scritti.file.size());
        sfs::remove_all(t / "in");
    }
}

TEST_F(AllegatiNelLotto, MigliaiaDiAllegatiSiFermanoAlLimiteConUnaNota) {
    CorpoProva corpo;
    // Two attachments over the limit, all with the same name, which also makes the search for a
    // free name go through thousands of duplicates.
    for (std::size_t i = 0; i < MAX_FILE_ALLEGATI + 2; ++i) corpo.allegati.push_back({"a.txt", "x"});
    const RisultatoEstrazione r = elabora(prova::fattura_xml({corpo}));
    ASSERT_TRUE(r.righe[0].fattura);
    EXPECT_EQ(r.righe[0].fattura->allegati.file.size(), MAX_FILE_ALLEGATI);
    // 10002 - 10000 leaves 2, summed up in one note instead of one for each attachment.
    EXPECT_EQ(r.righe[0].fattura->allegati.note,
              (std::vector<std::string>{"2 allegati non estratti: più di 10000 file per fattura"}));
}

TEST_F(AllegatiNelLotto, ITemporaneiDiUnaCorsaInterrottaSpariscono) {
    // The leftover is planted before the run, in the folder where the attachments will go; the run
    // must remove it and still write a.pdf.
    prova::scrivi(cartella() / ".zomirel-999999-1.tmp", "mezzo allegato");
    elabora(prova::fattura_xml({CorpoProva{.allegati = {{"a.pdf", "a"}}}}));
    EXPECT_EQ(prova::file_sotto(cartella()), std::vector<std::string>{"a.pdf"});
}

TEST_F(AllegatiNelLotto, UnaFatturaIllegibileRestaEstrattaConIlMotivo) {
    // The signature is sound and only the XML inside breaks off. Extraction therefore succeeds and
    // keeps its status, while the invoice part of the row holds an error in place of data.
    const RisultatoEstrazione r = elabora("<?xml version=\"1.0\"?><p:FatturaElettronica><FatturaElettronicaHeader>");
    ASSERT_EQ(r.righe.size(), 1u);
    EXPECT_EQ(r.righe[0].stato, Stato::ESTRATTO);
    ASSERT_TRUE(r.righe[0].fattura);
    EXPECT_FALSE(r.righe[0].fattura->dati);
    EXPECT_TRUE(r.righe[0].fattura->errore.starts_with("XML non valido: ")) << r.righe[0].fattura->errore;
}

TEST_F(AllegatiNelLotto, UnaCartellaAllegatiCheECollegamentoNonVieneSeguita) {
    sfs::create_directories(t / "altrove");
    // Creating symbolic links can require a privilege, on Windows for example; without it the test
    // is skipped, not failed.
    if (!prova::collegamenti_possibili(t.percorso())) {
        GTEST_SKIP() << "questo utente non può creare collegamenti simbolici";
    }
    sfs::create_directories(t / "in/ZoMirel_Estratti");
    // The link stands exactly where the attachments folder would be made. Following it would write
    // a.pdf into "altrove", outside the output; the run has to leave that folder empty and explain
    // itself in one note.
    sfs::create_directory_symlink(t / "altrove", cartella());
    const RisultatoEstrazione r = elabora(prova::fattura_xml({CorpoProva{.allegati = {{"a.pdf", "a"}}}}));
    EXPECT_TRUE(sfs::is_empty(t / "altrove"));
    ASSERT_TRUE(r.righe[0].fattura);
    ASSERT_EQ(r.righe[0].fattura->allegati.note.size(), 1u);
    const std::string& nota = r.righe[0].fattura->allegati.note[0];
    EXPECT_TRUE(nota.starts_with("Allegati non estratti: ")) << nota;
}

}  // namespace
}  // namespace zomirel

namespace zomirel {
namespace {

// The real invoices of the corpus, signed or not, in every encoding it
// has: each is read whole, every body with its type, number and date.
TEST(FattureDelCorpus, OgniFatturaSiLeggeConOgniCorpo) {
    const char* corpus = std::getenv("ZOMIREL_CORPUS");
    if (corpus == nullptr || !sfs::is_directory(sfs::path(corpus) / "fatturapa")) {
        GTEST_SKIP() << "ZOMIREL_CORPUS non indicato";
    }
    CartellaTemporanea t;
    OpzioniEstrazione opzioni;
    // The output goes to a temporary folder, because by default it would be created inside the
    // corpus.
    opzioni.out_dir = (t / "uscita").string();
    opzioni.leggi_fatture = true;
    const Esito<RisultatoEstrazione> r = elabora_cartella(sfs::path(corpus) / "fatturapa", opzioni);
    ASSERT_TRUE(r.ok()) << r.errore();
    std::size_t lette = 0;
    std::size_t corpi = 0;
    for (const RigaRisultato& riga : r.valore().righe) {
        // Files that are not invoices have no such part and are passed over; the totals at the end
        // keep the test from succeeding when nothing was read.
        if (!riga.fattura) continue;
        SCOPED_TRACE(riga.rel);
        ASSERT_TRUE(riga.fattura->dati) << riga.fattura->errore;
        ++lette;
        EXPECT_FALSE(riga.fattura->dati->cedente.empty());
        for (const CorpoFattura& corpo : riga.fattura->dati->corpi) {
            ++corpi;
            EXPECT_TRUE(corpo.tipo.starts_with("TD")) << corpo.tipo;
            EXPECT_FALSE(corpo.numero.empty());
            // Ten characters is the length of a date written like 2024-03-12, with no time or zone
            // after it.
            EXPECT_EQ(corpo.data.size(), 10u) << corpo.data;
        }
    }
    EXPECT_GE(lette, 10u);
    EXPECT_GT(corpi, lette);  // some hold several bodies
}

}  // namespace
}  // namespace zomirel
