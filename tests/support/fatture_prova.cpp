/*
 * Builds test invoices as XML text and ZIP archives in memory, both returned as strings. An
 * invoice is one fixed header followed by a body for each CorpoProva, with attachments in
 * line-broken base64. Archives go through Scrittore, which drives libarchive over a buffer of
 * fixed size: an entry's header is written first, then the data of a regular file, and chiudi
 * comes last because it completes the archive before copying it out. A failure to open the archive
 * or to write a header becomes an exception.
 */
#include "tests/support/fatture_prova.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <openssl/evp.h>

namespace zomirel::prova {
namespace {

std::string base64(const std::string& byte) {
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock appends and the resize below drops. 100 bytes make 34 groups, so 136
    // characters in a buffer of 137, split into lines of 76 and 60.
    std::string testo(4 * ((byte.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(testo.data()),
                                  reinterpret_cast<const unsigned char*>(byte.data()), static_cast<int>(byte.size()));
    testo.resize(static_cast<std::size_t>(n));
    // Broken into lines, as some systems write it.
    std::string righe;
    for (std::size_t i = 0; i < testo.size(); i += 76) righe.append(testo, i, 76).push_back('\n');
    return righe;
}

// An empty value leaves the whole element out, so a case omits a field by emptying it. The value
// goes in unescaped: & and < must arrive already written as XML entities.
std::string elemento(const std::string& nome, const std::string& valore) {
    return valore.empty() ? "" : "<" + nome + ">" + valore + "</" + nome + ">";
}

std::string corpo_xml(const CorpoProva& c) {
    std::string riepiloghi;
    for (const auto& [imponibile, imposta] : c.riepiloghi) {
        riepiloghi += "<DatiRiepilogo><AliquotaIVA>22.00</AliquotaIVA>" + elemento("ImponibileImporto", imponibile) +
                      elemento("Imposta", imposta) + "</DatiRiepilogo>";
    }
    std::string allegati;
    for (const AllegatoFatturaProva& a : c.allegati) {
        // The name and the content keep their elements even when empty; only the two fields
        // between them can disappear.
        allegati += "<Allegati><NomeAttachment>" + a.nome + "</NomeAttachment>" +
                    elemento("AlgoritmoCompressione", a.compressione) + elemento("FormatoAttachment", a.formato) +
                    "<Attachment>" + base64(a.contenuto) + "</Attachment></Allegati>";
    }
    return "<FatturaElettronicaBody><DatiGenerali><DatiGeneraliDocumento>" + elemento("TipoDocumento", c.tipo) +
           "<Divisa>EUR</Divisa><Data>2024-03-12</Data>" + elemento("Numero", c.numero) +
           elemento("ImportoTotaleDocumento", c.totale) + "</DatiGeneraliDocumento></DatiGenerali>" +
           "<DatiBeniServizi>" + riepiloghi + "</DatiBeniServizi>" +
           "<DatiPagamento><CondizioniPagamento>TP02</CondizioniPagamento><DettaglioPagamento>"
           "<ModalitaPagamento>MP05</ModalitaPagamento><DataScadenzaPagamento>2024-04-30</DataScadenzaPagamento>"
           "</DettaglioPagamento></DatiPagamento>" +
           allegati + "</FatturaElettronicaBody>";
}

struct Scrittore {
    std::unique_ptr<archive, int (*)(archive*)> a{archive_write_new(), archive_write_free};
    std::string dati;
    // 64 MiB, allocated up front because libarchive's memory writer cannot grow it: the finished
    // archive has to fit. libarchive keeps the addresses of this storage and of `usati`, so a
    // Scrittore must stay where it was built.
    std::vector<char> buffer = std::vector<char>(64 << 20);
    std::size_t usati = 0;

    Scrittore() {
        archive_write_set_format_zip(a.get());
        // No padding after the last block, so `usati` ends up as the length of the archive itself.
        archive_write_set_bytes_in_last_block(a.get(), 1);
        if (archive_write_open_memory(a.get(), buffer.data(), buffer.size(), &usati) != ARCHIVE_OK)
            throw std::runtime_error(archive_error_string(a.get()));
    }

    // Writes only the header. For a regular file the caller must follow with exactly `dimensione`
    // bytes of data before the next entry.
    void voce(const std::string& nome, int tipo, std::uint64_t dimensione, const char* collegamento = nullptr) {
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(e.get(), nome.c_str());
        archive_entry_set_filetype(e.get(), static_cast<unsigned>(tipo));
        archive_entry_set_perm(e.get(), 0644);
        archive_entry_set_size(e.get(), static_cast<la_int64_t>(dimensione));
        if (collegamento != nullptr) archive_entry_set_symlink(e.get(), collegamento);
        if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK) {
            throw std::runtime_error(archive_error_string(a.get()));
        }
    }

    std::string chiudi() {
        // Closing writes the ZIP central directory, so `usati` is final only after this call.
        archive_write_close(a.get());
        return std::string(buffer.data(), usati);
    }
};

}  // namespace

std::string fattura_xml(const std::vector<CorpoProva>& corpi) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<p:FatturaElettronica versione=\"FPR12\" "
        "xmlns:p=\"http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2\">"
        "<FatturaElettronicaHeader><CedentePrestatore><DatiAnagrafici><IdFiscaleIVA><IdPaese>IT</IdPaese>"
        "<IdCodice>01234567890</IdCodice></IdFiscaleIVA><Anagrafica><Denominazione>Alfa S.r.l.</Denominazione>"
        "</Anagrafica></DatiAnagrafici></CedentePrestatore><CessionarioCommittente><DatiAnagrafici>"
        "<CodiceFiscale>RSSMRA80A01H501U</CodiceFiscale><Anagrafica><Nome>Mario</Nome><Cognome>Rossi</Cognome>"
        "</Anagrafica></DatiAnagrafici></CessionarioCommittente></FatturaElettronicaHeader>";
    // Bodies follow the header in the order given; an empty list leaves an invoice with a header
    // alone.
    for (const CorpoProva& c : corpi) xml += corpo_xml(c);
    return xml + "</p:FatturaElettronica>\n";
}

std::string zip(const std::vector<VoceZip>& voci) {
    Scrittore s;
    for (const VoceZip& v : voci) {
        switch (v.tipo) {
            case TipoVoceZip::file:
                s.voce(v.nome, AE_IFREG, v.contenuto.size());
                archive_write_data(s.a.get(), v.contenuto.data(), v.contenuto.size());
                break;
            case TipoVoceZip::cartella: s.voce(v.nome, AE_IFDIR, 0); break;
            // The content serves as the link's target, so the entry has no data and its size is 0.
            case TipoVoceZip::collegamento: s.voce(v.nome, AE_IFLNK, 0, v.contenuto.c_str()); break;
        }
    }
    return s.chiudi();
}

std::string zip_di_zeri(const std::string& nome, std::uint64_t dimensione) {
    Scrittore s;
    s.voce(nome, AE_IFREG, dimensione);
    const std::vector<char> zeri(1 << 20);
    for (std::uint64_t scritti = 0; scritti < dimensione; scritti += zeri.size()) {
        // The last block may be shorter: 2,621,440 bytes go out as two blocks of 1,048,576 and one
        // of 524,288, matching the size declared in the header.
        const std::uint64_t blocco = std::min<std::uint64_t>(zeri.size(), dimensione - scritti);
        archive_write_data(s.a.get(), zeri.data(), static_cast<std::size_t>(blocco));
    }
    return s.chiudi();
}

}  // namespace zomirel::prova
