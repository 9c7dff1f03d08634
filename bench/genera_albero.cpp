// Generates the input of the extraction benchmarks.
//
//   genera_albero albero DIR [--file N] [--kb S] [--cartelle F] [--firmatari K] [--seme X]
//     N signed files (default 10000) with a document of S KiB each
//     (default 10) spread over F folders (default 100). Every file is a real
//     CMS SignedData with attached content; every third one is stored as PEM
//     text (base64 in lines of 64 columns), the others as DER. The files are
//     signed in turn by K signers (default 1), each with its own certificate.
//
//   genera_albero grande SIZE FILE
//     One DER SignedData whose document is SIZE bytes (suffixes K, M, G are
//     binary), written in chunks so that memory stays small whatever SIZE is.
//     The signature is a dummy: signing a gigabyte would measure the
//     generator, not the extraction.
//
//   genera_albero annidata SIZE LEVELS FILE
//     LEVELS SignedData envelopes nested inside one another around a
//     document of SIZE bytes, each level's content a constructed OCTET
//     STRING of 64 KiB segments with indefinite lengths, as a streaming
//     signer writes it; streamed, so memory stays small whatever SIZE is.
//
//   genera_albero fatture DIR [--file N]
//     N signed FatturaPA invoices (default 1000) in 10 folders, each with
//     two attachments: a PDF copy of 100 KiB of random bytes, and a ZIP
//     (AlgoritmoCompressione ZIP) of two text files of 20 KiB.
//
// Signers are throw-away EC P-256 keys with self-signed certificates, made
// afresh on every run.
// libarchive first: on Windows it brings in windows.h, whose X509_NAME
// macro OpenSSL's headers then take back.
#include <archive.h>
#include <archive_entry.h>
// pem.h first among OpenSSL's: cms.h declares the PEM functions of CMS
// only after it.
#include <openssl/pem.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/utf8_percorsi.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct LiberaOpenssl {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(CMS_ContentInfo* p) const { CMS_ContentInfo_free(p); }
};
template <typename T>
using Ptr = std::unique_ptr<T, LiberaOpenssl>;

[[noreturn]] void fallisci(const std::string& cosa) {
    throw std::runtime_error(cosa);
}

// splitmix64: fast, seedable, and good enough for bytes nobody reads.
class Casuale {
public:
    explicit Casuale(std::uint64_t seme) : stato_(seme) {}
    std::uint64_t prossimo() {
        std::uint64_t z = (stato_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    void riempi(std::uint8_t* dati, std::size_t n) {
        for (std::size_t i = 0; i < n; i += 8) {
            const std::uint64_t v = prossimo();
            for (std::size_t k = 0; k < 8 && i + k < n; ++k) dati[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
        }
    }

private:
    std::uint64_t stato_;
};

struct Firmatario {
    Ptr<EVP_PKEY> chiave;
    Ptr<X509> certificato;
};

Firmatario nuovo_firmatario(long seriale) {
    Ptr<EVP_PKEY> chiave(EVP_EC_gen("P-256"));
    if (!chiave) fallisci("generazione della chiave");
    Ptr<X509> cert(X509_new());
    if (!cert) fallisci("X509_new");
    X509_NAME* nome = X509_get_subject_name(cert.get());
    const auto cn = reinterpret_cast<const unsigned char*>("Firmatario di Prova");
    const bool ok =
        X509_set_version(cert.get(), X509_VERSION_3) && ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), seriale) &&
        X509_NAME_add_entry_by_txt(nome, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("IT"), -1, -1, 0) &&
        X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_ASC, cn, -1, -1, 0) && X509_set_issuer_name(cert.get(), nome) &&
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0) &&
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), 365L * 24 * 3600) &&
        X509_set_pubkey(cert.get(), chiave.get()) && X509_sign(cert.get(), chiave.get(), EVP_sha256()) > 0;
    if (!ok) fallisci("certificato autofirmato");
    return {std::move(chiave), std::move(cert)};
}

// --- tree of small signed files ------------------------------------------

void scrivi_busta(const Firmatario& f, const Bytes& documento, bool pem, const fs::path& dove) {
    Ptr<BIO> dentro(BIO_new_mem_buf(documento.data(), static_cast<int>(documento.size())));
    Ptr<CMS_ContentInfo> cms(CMS_sign(f.certificato.get(), f.chiave.get(), nullptr, dentro.get(), CMS_BINARY));
    if (!cms) fallisci("CMS_sign");
    Ptr<BIO> fuori(BIO_new_file(zomirel::testo_percorso(dove).c_str(), "wb"));
    if (!fuori) fallisci("apertura di " + dove.string());
    const int ok = pem ? PEM_write_bio_CMS(fuori.get(), cms.get()) : i2d_CMS_bio(fuori.get(), cms.get());
    if (!ok || BIO_flush(fuori.get()) != 1) fallisci("scrittura di " + dove.string());
}

struct OpzioniAlbero {
    fs::path radice;
    std::size_t file = 10000;
    std::size_t kb = 10;
    std::size_t cartelle = 100;
    std::size_t firmatari = 1;
    std::uint64_t seme = 1;
};

std::string numerato(std::string_view prefisso, std::size_t n, std::size_t cifre) {
    const std::string s = std::to_string(n);
    return std::string(prefisso) + std::string(cifre > s.size() ? cifre - s.size() : 0, '0') + s;
}

void genera_albero(const OpzioniAlbero& o) {
    std::vector<Firmatario> firmatari;
    for (std::size_t k = 0; k < o.firmatari; ++k) firmatari.push_back(nuovo_firmatario(static_cast<long>(k) + 1));
    Casuale caso(o.seme);
    Bytes documento(o.kb * 1024);
    for (std::size_t c = 0; c < o.cartelle; ++c) fs::create_directories(o.radice / numerato("cartella_", c, 3));
    for (std::size_t i = 0; i < o.file; ++i) {
        caso.riempi(documento.data(), documento.size());
        const fs::path dove =
            o.radice / numerato("cartella_", i % o.cartelle, 3) / (numerato("doc_", i, 5) + ".pdf.p7m");
        scrivi_busta(firmatari[i % firmatari.size()], documento, i % 3 == 2, dove);
    }
}

// --- one large envelope, assembled by hand ---------------------------------

// X.690 8.1.2 / 8.1.3: tag and definite length, short form below 128.
// --- invoices with attachments ------------------------------------------

std::string base64(const std::string& byte) {
    std::string testo(4 * ((byte.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(testo.data()),
                                  reinterpret_cast<const unsigned char*>(byte.data()), static_cast<int>(byte.size()));
    testo.resize(static_cast<std::size_t>(n));
    return testo;
}

// A ZIP of two text files, as a supplier's software attaches them.
std::string zip_di_testi(std::size_t i) {
    std::vector<char> memoria(1 << 20);
    std::size_t usati = 0;
    std::unique_ptr<archive, int (*)(archive*)> a(archive_write_new(), archive_write_free);
    archive_write_set_format_zip(a.get());
    if (archive_write_open_memory(a.get(), memoria.data(), memoria.size(), &usati) != ARCHIVE_OK) fallisci("zip");
    for (const char* nome : {"ddt.txt", "note.txt"}) {
        std::string testo;
        while (testo.size() < 20 * 1024)
            testo += "Riga " + std::to_string(testo.size()) + " della fattura " + std::to_string(i) + "\n";
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(e.get(), nome);
        archive_entry_set_filetype(e.get(), AE_IFREG);
        archive_entry_set_perm(e.get(), 0644);
        archive_entry_set_size(e.get(), static_cast<la_int64_t>(testo.size()));
        archive_write_header(a.get(), e.get());
        archive_write_data(a.get(), testo.data(), testo.size());
    }
    archive_write_close(a.get());
    return std::string(memoria.data(), usati);
}

std::string fattura_con_allegati(std::size_t i, const std::string& pdf) {
    const std::string numero = std::to_string(i + 1);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<p:FatturaElettronica versione=\"FPR12\" "
           "xmlns:p=\"http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2\">"
           "<FatturaElettronicaHeader><CedentePrestatore><DatiAnagrafici><IdFiscaleIVA><IdPaese>IT</IdPaese>"
           "<IdCodice>01234567890</IdCodice></IdFiscaleIVA><Anagrafica><Denominazione>ALFA SRL</Denominazione>"
           "</Anagrafica></DatiAnagrafici></CedentePrestatore><CessionarioCommittente><DatiAnagrafici>"
           "<CodiceFiscale>RSSMRA80A01H501U</CodiceFiscale><Anagrafica><Nome>MARIO</Nome><Cognome>ROSSI</Cognome>"
           "</Anagrafica></DatiAnagrafici></CessionarioCommittente></FatturaElettronicaHeader>"
           "<FatturaElettronicaBody><DatiGenerali><DatiGeneraliDocumento><TipoDocumento>TD01</TipoDocumento>"
           "<Divisa>EUR</Divisa><Data>2024-01-31</Data><Numero>" +
           numero +
           "</Numero>"
           "<ImportoTotaleDocumento>122.00</ImportoTotaleDocumento></DatiGeneraliDocumento></DatiGenerali>"
           "<DatiBeniServizi><DatiRiepilogo><AliquotaIVA>22.00</AliquotaIVA><ImponibileImporto>100.00</"
           "ImponibileImporto>"
           "<Imposta>22.00</Imposta></DatiRiepilogo></DatiBeniServizi>"
           "<Allegati><NomeAttachment>copia_" +
           numero +
           ".pdf</NomeAttachment><FormatoAttachment>PDF</FormatoAttachment>"
           "<Attachment>" +
           base64(pdf) +
           "</Attachment></Allegati>"
           "<Allegati><NomeAttachment>documenti.zip</NomeAttachment><AlgoritmoCompressione>ZIP</AlgoritmoCompressione>"
           "<FormatoAttachment>ZIP</FormatoAttachment><Attachment>" +
           base64(zip_di_testi(i)) +
           "</Attachment></Allegati>"
           "</FatturaElettronicaBody></p:FatturaElettronica>\n";
}

void genera_fatture(const fs::path& radice, std::size_t quante) {
    const Firmatario firmatario = nuovo_firmatario(1);
    Casuale caso(7);
    std::string pdf(100 * 1024, '\0');
    for (std::size_t c = 0; c < 10; ++c) fs::create_directories(radice / numerato("cartella_", c, 2));
    for (std::size_t i = 0; i < quante; ++i) {
        caso.riempi(reinterpret_cast<std::uint8_t*>(pdf.data()), pdf.size());
        const std::string xml = fattura_con_allegati(i, pdf);
        const fs::path dove =
            radice / numerato("cartella_", i % 10, 2) / (numerato("IT01234567890_FPR", i, 5) + ".xml.p7m");
        scrivi_busta(firmatario, Bytes(xml.begin(), xml.end()), false, dove);
    }
}

Bytes intestazione(std::uint8_t tag, std::uint64_t lunghezza) {
    Bytes h{tag};
    if (lunghezza < 0x80) {
        h.push_back(static_cast<std::uint8_t>(lunghezza));
        return h;
    }
    Bytes cifre;
    for (std::uint64_t l = lunghezza; l != 0; l >>= 8) cifre.insert(cifre.begin(), static_cast<std::uint8_t>(l));
    h.push_back(static_cast<std::uint8_t>(0x80 | cifre.size()));
    h.insert(h.end(), cifre.begin(), cifre.end());
    return h;
}

Bytes tlv(std::uint8_t tag, const Bytes& contenuto) {
    Bytes out = intestazione(tag, contenuto.size());
    out.insert(out.end(), contenuto.begin(), contenuto.end());
    return out;
}

Bytes concatena(std::initializer_list<Bytes> parti) {
    Bytes out;
    for (const Bytes& p : parti) out.insert(out.end(), p.begin(), p.end());
    return out;
}

template <typename T, typename Codifica>
Bytes der_di(const T* oggetto, Codifica codifica) {
    const int n = codifica(oggetto, nullptr);
    if (n <= 0) fallisci("codifica DER");
    Bytes out(static_cast<std::size_t>(n));
    unsigned char* p = out.data();
    codifica(oggetto, &p);
    return out;
}

constexpr std::uint8_t SEQUENCE = 0x30, SET = 0x31, INTEGER = 0x02, OCTET_STRING = 0x04, OID = 0x06;
constexpr std::uint8_t CONTESTO_0 = 0xA0;  // [0], constructed

const Bytes OID_SIGNED_DATA{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
const Bytes OID_DATA{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};
const Bytes OID_SHA256{0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01};
const Bytes OID_ECDSA_SHA256{0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x02};

// RFC 5652 5.3 SignerInfo, version 1 with IssuerAndSerialNumber, no
// attributes and a signature of zeros.
Bytes signer_info(const X509* cert) {
    const Bytes emittente = der_di(X509_get_issuer_name(cert), i2d_X509_NAME);
    const Bytes seriale = der_di(X509_get0_serialNumber(cert), i2d_ASN1_INTEGER);
    return tlv(SEQUENCE, concatena({tlv(INTEGER, {1}), tlv(SEQUENCE, concatena({emittente, seriale})),
                                    tlv(SEQUENCE, tlv(OID, OID_SHA256)), tlv(SEQUENCE, tlv(OID, OID_ECDSA_SHA256)),
                                    tlv(OCTET_STRING, Bytes(72, 0))}));
}

// RFC 5652 3 and 5.1: ContentInfo { signedData, [0] SignedData { version,
// digestAlgorithms, encapContentInfo { data, [0] OCTET STRING }, [0]
// certificates, signerInfos } }. Everything but the document is built in
// memory; the document is streamed between `prima` and `dopo`.
struct Cornice {
    Bytes prima;
    Bytes dopo;
};

Cornice cornice_busta(const X509* cert, std::uint64_t dimensione) {
    const Bytes versione = tlv(INTEGER, {1});
    const Bytes digest = tlv(SET, tlv(SEQUENCE, tlv(OID, OID_SHA256)));
    const Bytes ottetti = intestazione(OCTET_STRING, dimensione);
    const Bytes tipo_dati = tlv(OID, OID_DATA);
    const Bytes econtent = intestazione(CONTESTO_0, ottetti.size() + dimensione);
    const Bytes encap = intestazione(SEQUENCE, tipo_dati.size() + econtent.size() + ottetti.size() + dimensione);
    const Bytes dopo = concatena({tlv(CONTESTO_0, der_di(cert, i2d_X509)), tlv(SET, signer_info(cert))});

    const std::uint64_t corpo_sd = versione.size() + digest.size() + encap.size() + tipo_dati.size() + econtent.size() +
                                   ottetti.size() + dimensione + dopo.size();
    const Bytes sd = intestazione(SEQUENCE, corpo_sd);
    const Bytes esplicito = intestazione(CONTESTO_0, sd.size() + corpo_sd);
    const Bytes tipo = tlv(OID, OID_SIGNED_DATA);
    const Bytes ci = intestazione(SEQUENCE, tipo.size() + esplicito.size() + sd.size() + corpo_sd);
    return {concatena({ci, tipo, esplicito, sd, versione, digest, encap, tipo_dati, econtent, ottetti}), dopo};
}

void scrivi_tutto(std::ofstream& out, const Bytes& b) {
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

void genera_grande(std::uint64_t dimensione, const fs::path& dove) {
    const Firmatario firmatario = nuovo_firmatario(1);
    const Cornice cornice = cornice_busta(firmatario.certificato.get(), dimensione);
    std::ofstream out(dove, std::ios::binary | std::ios::trunc);
    if (!out) fallisci("apertura di " + dove.string());
    scrivi_tutto(out, cornice.prima);
    Casuale caso(7);
    Bytes blocco(1 << 20);
    for (std::uint64_t resta = dimensione; resta > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(resta, blocco.size()));
        caso.riempi(blocco.data(), n);
        out.write(reinterpret_cast<const char*>(blocco.data()), static_cast<std::streamsize>(n));
        resta -= n;
    }
    scrivi_tutto(out, cornice.dopo);
    out.close();
    if (!out) fallisci("scrittura di " + dove.string());
}

// --- nested envelopes with segmented contents --------------------------------

// Where bytes go: the file, or the content of an enclosing level.
class Uscita {
public:
    virtual ~Uscita() = default;
    virtual void scrivi(const std::uint8_t* dati, std::size_t n) = 0;
    void scrivi(const Bytes& b) { scrivi(b.data(), b.size()); }
};

class UscitaFile : public Uscita {
public:
    explicit UscitaFile(std::ofstream& out) : out_(out) {}
    void scrivi(const std::uint8_t* dati, std::size_t n) override {
        out_.write(reinterpret_cast<const char*>(dati), static_cast<std::streamsize>(n));
    }

private:
    std::ofstream& out_;
};

// The contents of a constructed OCTET STRING (X.690 8.7.3.2): the bytes
// written, cut into primitive segments, then the end-of-contents octets.
class Segmenti : public Uscita {
public:
    static constexpr std::size_t SEGMENTO = 64 * 1024;

    explicit Segmenti(Uscita& sotto) : sotto_(sotto) { pieno_.reserve(SEGMENTO); }
    void scrivi(const std::uint8_t* dati, std::size_t n) override {
        while (n > 0) {
            const std::size_t quanti = std::min(n, SEGMENTO - pieno_.size());
            pieno_.insert(pieno_.end(), dati, dati + quanti);
            dati += quanti;
            n -= quanti;
            if (pieno_.size() == SEGMENTO) svuota();
        }
    }
    void chiudi() {
        if (!pieno_.empty()) svuota();
        sotto_.scrivi(FINE);
    }

    static inline const Bytes FINE{0x00, 0x00};

private:
    void svuota() {
        sotto_.scrivi(intestazione(OCTET_STRING, pieno_.size()));
        sotto_.scrivi(pieno_);
        pieno_.clear();
    }

    Uscita& sotto_;
    Bytes pieno_;
};

// One level up to its eContent's segments, all of indefinite length:
// ContentInfo, [0], SignedData { version, digestAlgorithms,
// encapContentInfo { data, [0] OCTET STRING (constructed) ...
Bytes apertura_livello() {
    const Bytes indefinita{0x80};
    return concatena({{SEQUENCE},
                      indefinita,
                      tlv(OID, OID_SIGNED_DATA),
                      {CONTESTO_0},
                      indefinita,
                      {SEQUENCE},
                      indefinita,
                      tlv(INTEGER, {1}),
                      tlv(SET, tlv(SEQUENCE, tlv(OID, OID_SHA256))),
                      {SEQUENCE},
                      indefinita,
                      tlv(OID, OID_DATA),
                      {CONTESTO_0},
                      indefinita,
                      {OCTET_STRING | 0x20},
                      indefinita});
}

// ... and after the segments: the ends of [0] and encapContentInfo, the
// certificate and the signer, the ends of SignedData, [0] and ContentInfo.
Bytes chiusura_livello(const X509* cert) {
    const Bytes& fine = Segmenti::FINE;
    return concatena({fine, fine, tlv(CONTESTO_0, der_di(cert, i2d_X509)), tlv(SET, signer_info(cert)), fine, fine,
                      fine});
}

void genera_annidata(std::uint64_t dimensione, std::size_t livelli, const fs::path& dove) {
    const Firmatario firmatario = nuovo_firmatario(1);
    std::ofstream out(dove, std::ios::binary | std::ios::trunc);
    if (!out) fallisci("apertura di " + dove.string());
    UscitaFile file(out);
    // Each level is written into the segments of the one around it.
    std::vector<std::unique_ptr<Segmenti>> aperti;
    for (std::size_t k = 0; k < livelli; ++k) {
        Uscita& sopra = aperti.empty() ? static_cast<Uscita&>(file) : *aperti.back();
        sopra.scrivi(apertura_livello());
        aperti.push_back(std::make_unique<Segmenti>(sopra));
    }
    Casuale caso(7);
    Bytes blocco(1 << 20);
    for (std::uint64_t resta = dimensione; resta > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(resta, blocco.size()));
        caso.riempi(blocco.data(), n);
        aperti.back()->scrivi(blocco.data(), n);
        resta -= n;
    }
    const Bytes chiusura = chiusura_livello(firmatario.certificato.get());
    while (!aperti.empty()) {
        aperti.back()->chiudi();
        aperti.pop_back();
        Uscita& sopra = aperti.empty() ? static_cast<Uscita&>(file) : *aperti.back();
        sopra.scrivi(chiusura);
    }
    out.close();
    if (!out) fallisci("scrittura di " + dove.string());
}

// --- command line ------------------------------------------------------------

std::uint64_t numero(std::string_view testo) {
    std::uint64_t n = 0;
    const auto [fine, ec] = std::from_chars(testo.data(), testo.data() + testo.size(), n);
    if (ec != std::errc{}) fallisci("numero non valido: " + std::string(testo));
    const std::string_view suffisso(fine, testo.data() + testo.size() - fine);
    if (suffisso.empty()) return n;
    if (suffisso.size() == 1) {
        switch (suffisso[0]) {
            case 'K':
            case 'k': return n << 10;
            case 'M':
            case 'm': return n << 20;
            case 'G':
            case 'g': return n << 30;
        }
    }
    fallisci("numero non valido: " + std::string(testo));
}

int uso() {
    std::cerr << "uso: genera_albero albero DIR [--file N] [--kb S] [--cartelle F] [--firmatari K] [--seme X]\n"
                 "     genera_albero grande SIZE FILE\n"
                 "     genera_albero annidata SIZE LEVELS FILE\n"
                 "     genera_albero fatture DIR [--file N]\n";
    return 2;
}

int esegui(const std::vector<std::string_view>& arg) {
    if (arg.size() == 3 && arg[0] == "grande") {
        genera_grande(numero(arg[1]), fs::path(arg[2]));
        return 0;
    }
    if (arg.size() == 4 && arg[0] == "annidata") {
        const std::uint64_t livelli = numero(arg[2]);
        if (livelli == 0) return uso();
        genera_annidata(numero(arg[1]), static_cast<std::size_t>(livelli), fs::path(arg[3]));
        return 0;
    }
    if ((arg.size() == 2 || arg.size() == 4) && arg[0] == "fatture") {
        if (arg.size() == 4 && arg[2] != "--file") return uso();
        genera_fatture(fs::path(arg[1]), arg.size() == 4 ? static_cast<std::size_t>(numero(arg[3])) : 1000);
        return 0;
    }
    if (arg.size() < 2 || arg[0] != "albero" || arg.size() % 2 != 0) return uso();
    OpzioniAlbero o;
    o.radice = fs::path(arg[1]);
    for (std::size_t i = 2; i < arg.size(); i += 2) {
        const std::uint64_t v = numero(arg[i + 1]);
        if (arg[i] == "--file")
            o.file = v;
        else if (arg[i] == "--kb")
            o.kb = v;
        else if (arg[i] == "--cartelle")
            o.cartelle = v;
        else if (arg[i] == "--firmatari")
            o.firmatari = v;
        else if (arg[i] == "--seme")
            o.seme = v;
        else
            return uso();
    }
    if (o.cartelle == 0 || o.firmatari == 0) return uso();
    genera_albero(o);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return esegui(std::vector<std::string_view>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::cerr << "genera_albero: " << e.what() << '\n';
        return 1;
    }
}
