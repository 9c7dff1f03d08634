// The sources are only read. Every byte, permission, owner, timestamp and
// extended attribute of a source tree (the signed files, the folders and
// the links included, and the files outside it that links reach) is the
// same after a batch with copying on and after a second one; and no file
// that was in the output before a batch is changed by it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "engine/classifica.h"
#include "reports/report_pdf.h"
#include "reports/report_testo.h"
#include "tests/robustezza/lotto.h"
#include "tests/support/fixtures.h"

namespace zomirel {
namespace {

namespace sfs = std::filesystem;
using prova::Byte;
using prova::CartellaTemporanea;

// Path relative to the snapshot's root -> everything known about the entry.
using Istantanea = std::map<std::string, std::string>;

std::string tempo(const timespec& t) {
    return std::to_string(t.tv_sec) + "." + std::to_string(t.tv_nsec);
}

std::string sha256(const sfs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOATIME | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return "illeggibile";
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
    std::vector<unsigned char> blocco(1 << 16);
    ssize_t n;
    while ((n = ::read(fd, blocco.data(), blocco.size())) > 0) EVP_DigestUpdate(ctx.get(), blocco.data(), n);
    ::close(fd);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int lunghezza = 0;
    EVP_DigestFinal_ex(ctx.get(), md, &lunghezza);
    std::string esa;
    char cifre[3];
    for (unsigned int i = 0; i < lunghezza; ++i) {
        std::snprintf(cifre, sizeof cifre, "%02x", md[i]);
        esa += cifre;
    }
    return n < 0 ? "errore di lettura" : esa;
}

std::string attributi(const sfs::path& voce) {
    std::vector<char> nomi(::llistxattr(voce.c_str(), nullptr, 0) > 0 ? 65536 : 0);
    const ssize_t n = nomi.empty() ? 0 : ::llistxattr(voce.c_str(), nomi.data(), nomi.size());
    std::string out;
    for (ssize_t i = 0; i < n; i += static_cast<ssize_t>(std::strlen(nomi.data() + i)) + 1) {
        char valore[4096];
        const ssize_t v = ::lgetxattr(voce.c_str(), nomi.data() + i, valore, sizeof valore);
        out += std::string(nomi.data() + i) + "=" + (v >= 0 ? std::string(valore, v) : "?") + ";";
    }
    return out;
}

const char* tipo(mode_t modo) {
    if (S_ISDIR(modo)) return "cartella";
    if (S_ISREG(modo)) return "file";
    if (S_ISLNK(modo)) return "collegamento";
    return "speciale";
}

// A link's access time is left out: reading its target (here, and in any
// program that opens a file through it) sets it, and nothing can prevent that.
std::string descrivi_voce(const sfs::path& voce, const struct stat& st) {
    std::string d = std::string(tipo(st.st_mode)) + " modo " + std::to_string(st.st_mode) + " proprietario " +
                    std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " dimensione " +
                    std::to_string(st.st_size) + " collegamenti " + std::to_string(st.st_nlink) + " modifica " +
                    tempo(st.st_mtim) + " cambio " + tempo(st.st_ctim) + " attributi " + attributi(voce);
    if (!S_ISLNK(st.st_mode)) d += " accesso " + tempo(st.st_atim);
    if (S_ISREG(st.st_mode)) d += " sha256 " + sha256(voce);
    if (S_ISLNK(st.st_mode)) d += " punta a " + sfs::read_symlink(voce).native();
    return d;
}

// Folders are listed through a descriptor opened with O_NOATIME too: an
// ordinary listing would move their access times.
void visita(const sfs::path& radice, const sfs::path& cartella, const sfs::path& escluso, Istantanea& out) {
    const int fd = ::open(cartella.c_str(), O_RDONLY | O_DIRECTORY | O_NOATIME | O_NOFOLLOW | O_CLOEXEC);
    ASSERT_GE(fd, 0) << cartella;
    DIR* flusso = ::fdopendir(fd);
    std::vector<sfs::path> sottocartelle;
    while (const dirent* e = ::readdir(flusso)) {
        const std::string nome = e->d_name;
        if (nome == "." || nome == "..") continue;
        const sfs::path voce = cartella / nome;
        if (voce == escluso) continue;
        struct stat st;
        ASSERT_EQ(::lstat(voce.c_str(), &st), 0) << voce;
        out[voce.lexically_relative(radice).native()] = descrivi_voce(voce, st);
        if (S_ISDIR(st.st_mode)) sottocartelle.push_back(voce);
    }
    ::closedir(flusso);
    for (const sfs::path& s : sottocartelle) visita(radice, s, escluso, out);
}

// Every entry below `radice` except `escluso` and what it holds.
Istantanea istantanea(const sfs::path& radice, const sfs::path& escluso = {}) {
    Istantanea out;
    visita(radice, radice, escluso, out);
    return out;
}

// The entries that are not folders.
Istantanea solo_file(Istantanea tutto) {
    std::erase_if(tutto, [](const auto& voce) { return voce.second.starts_with("cartella "); });
    return tutto;
}

// The entries of `prima` missing or changed in `dopo`, and, when
// `anche_nuove`, the entries that `dopo` has in addition.
std::string differenze(const Istantanea& prima, const Istantanea& dopo, bool anche_nuove) {
    std::string out;
    for (const auto& [rel, stato] : prima) {
        const auto trovata = dopo.find(rel);
        if (trovata == dopo.end()) {
            out += "sparito: " + rel + "\n";
        } else if (trovata->second != stato) {
            out += "cambiato: " + rel + "\n  prima " + stato + "\n  dopo  " + trovata->second + "\n";
        }
    }
    if (anche_nuove) {
        for (const auto& [rel, stato] : dopo) {
            if (!prima.contains(rel)) out += "nuovo: " + rel + "\n";
        }
    }
    return out;
}

std::string m7m(const Byte& busta) {
    return "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"confine\"\r\n\r\n"
           "--confine\r\nContent-Type: application/pkcs7-mime\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           prova::base64_a_righe(busta, 76, "\r\n") +
           "--confine\r\nContent-Type: application/timestamp-reply\r\n\r\ntoken\r\n--confine--\r\n";
}

void prepara_albero(const CartellaTemporanea& t) {
    const Byte documento = prova::bytes("%PDF-1.7 documento firmato");
    const std::string fattura = "<?xml version=\"1.0\"?><p:FatturaElettronica xmlns:p=\"x\"/>";
    prova::scrivi(t / "in/contratto.pdf.p7m", prova::firma(documento));
    prova::scrivi(t / "in/lettera.txt.p7m", prova::pem(prova::firma(prova::bytes("lettera"))));
    prova::scrivi(t / "in/grande.bin.p7m", prova::firma(Byte(9 << 20, 0x5A)));
    prova::scrivi(t / "in/rotto.p7m", "non una busta");
    prova::scrivi(t / "in/vuoto.p7m", "");
    prova::scrivi(t / "in/nota.txt", "nota");
    prova::scrivi(t / "in/.nascosto", "nascosto");
    prova::scrivi(t / "in/fattura.xml", fattura);
    prova::scrivi(t / "in/script.sh", "#!/bin/sh\n");
    prova::scrivi(t / "in/sola_lettura.txt", "fisso");
    prova::scrivi(t / "in/chiusa/dentro.txt", "dentro");
    prova::scrivi(t / "in/sub/fattura.xml.p7m", prova::firma(prova::bytes(fattura), {.streaming = true}));
    prova::scrivi(t / "in/sub/marca.pdf.tsd", prova::time_stamped_data(prova::firma(documento)));
    prova::scrivi(t / "in/sub/vecchio.pdf.m7m", m7m(prova::firma(documento)));
    prova::scrivi(t / "in/sub/profonda/due.pdf.p7m.p7m", prova::firma(prova::firma(documento)));
    prova::scrivi(t / "fuori/esterno.pdf.p7m", prova::firma(prova::bytes("esterno")));
    prova::scrivi(t / "fuori/altro.txt", "altro");
    ASSERT_EQ(::mkfifo((t / "in/coda").c_str(), 0600), 0);
    sfs::create_symlink("nota.txt", t / "in/collegamento_interno.txt");
    sfs::create_symlink("../fuori/esterno.pdf.p7m", t / "in/collegamento_esterno.pdf.p7m");
    sfs::create_symlink("../fuori", t / "in/alla_cartella");
    sfs::create_symlink("manca.p7m", t / "in/pendente.p7m");
    for (const auto& [rel, modo] : {std::pair{"in/lettera.txt.p7m", 0600},
                                    {"in/grande.bin.p7m", 0444},
                                    {"in/script.sh", 04755},
                                    {"in/sola_lettura.txt", 0444},
                                    {"in/chiusa", 0500}}) {
        ASSERT_EQ(::chmod((t / rel).c_str(), static_cast<mode_t>(modo)), 0) << rel;
    }
    // Where the file system allows user attributes.
    ::setxattr((t / "in/contratto.pdf.p7m").c_str(), "user.zomirel.origine", "posta", 5, 0);

    // Earlier output: files named as this batch's documents, and links that
    // lead out of the output, one of them onto a source.
    const sfs::path uscita = t / "in/ZoMirel_Estratti";
    prova::scrivi(uscita / "contratto.pdf", "vecchio contratto");
    prova::scrivi(uscita / "nota.txt", "vecchia nota");
    prova::scrivi(uscita / "sub/fattura.xml", "vecchia fattura");
    ::chmod((uscita / "contratto.pdf").c_str(), 0400);
    sfs::create_symlink("../../fuori/altro.txt", uscita / "lettera.txt");
    sfs::create_symlink("../grande.bin.p7m", uscita / "grande.bin");
}

// Access times older than modification times: on a relatime mount an
// ordinary read of a file or listing of a folder would refresh them.
void invecchia(const sfs::path& radice) {
    std::vector<sfs::path> voci;
    for (const auto& e : sfs::recursive_directory_iterator(radice)) voci.push_back(e.path());
    long n = 0;
    for (const sfs::path& v : voci) {
        const timespec tempi[2] = {{1000000000 + n, 111}, {1000000500 + n, 999}};
        ASSERT_EQ(::utimensat(AT_FDCWD, v.c_str(), tempi, AT_SYMLINK_NOFOLLOW), 0) << v;
        ++n;
    }
}

TEST(Integrita, SorgentiEUscitePrecedentiRestanoComErano) {
    CartellaTemporanea t;
    prepara_albero(t);
    invecchia(t.percorso());
    const sfs::path uscita = t / "in/ZoMirel_Estratti";
    const Istantanea sorgenti = istantanea(t.percorso(), uscita);
    const Istantanea uscita_iniziale = solo_file(istantanea(uscita));
    ASSERT_GT(sorgenti.size(), 25u);

    const ConteggioTipi conteggi = analizza_cartella(t / "in");
    EXPECT_EQ(conteggi.totale, 19u);
    const RisultatoEstrazione primo = prova::riuscito(elabora_cartella(t / "in"));
    EXPECT_EQ(primo.estratti, 8u) << prova::descrivi(primo);
    EXPECT_EQ(primo.copiati, 7u) << prova::descrivi(primo);
    EXPECT_EQ(primo.errori, 4u) << prova::descrivi(primo);
    EXPECT_TRUE(scrivi_report(primo).ok());
    EXPECT_TRUE(scrivi_report_pdf(primo).ok());

    EXPECT_EQ(differenze(sorgenti, istantanea(t.percorso(), uscita), true), "");
    const Istantanea dopo_il_primo = solo_file(istantanea(uscita));
    EXPECT_EQ(differenze(uscita_iniziale, dopo_il_primo, false), "");

    const RisultatoEstrazione secondo = prova::riuscito(elabora_cartella(t / "in"));
    EXPECT_EQ(secondo.estratti + secondo.copiati + secondo.errori, 19u);
    EXPECT_EQ(secondo.errori, 4u);
    EXPECT_EQ(differenze(sorgenti, istantanea(t.percorso(), uscita), true), "");
    EXPECT_EQ(differenze(dopo_il_primo, solo_file(istantanea(uscita)), false), "");
    // Read last: an ordinary read moves access times.
    EXPECT_EQ(prova::leggi(uscita / "lettera (1).txt"), "lettera");
    EXPECT_EQ(prova::leggi(uscita / "lettera (2).txt"), "lettera");
}

}  // namespace
}  // namespace zomirel
