#include "engine/posta.h"

#include <string_view>
#include <utility>

#include "engine/mime_gmime.h"
#include "engine/nomi.h"

namespace zomirel {
namespace {

using namespace mime;

// A mail has more header lines and parts than a signed container: its
// Received lines, a body in two forms, a message inside a message, and up
// to MASSIMO_ALLEGATI attachments of two or three lines each.
constexpr LimitiStruttura LIMITI_POSTA{.righe = 2000, .confini = 32};

std::string testo_o_vuoto(const char* testo) {
    return testo ? testo : "";
}

std::string nome_di(GMimeObject* entita) {
    return GMIME_IS_PART(entita) ? testo_o_vuoto(g_mime_part_get_filename(GMIME_PART(entita))) : "";
}

std::string data_di(GMimeMessage* messaggio) {
    GDateTime* data = g_mime_message_get_date(messaggio);
    char* testo = data ? g_date_time_format(data, "%Y-%m-%d %H.%M") : nullptr;
    std::string out = testo_o_vuoto(testo);
    g_free(testo);
    return out;
}

class Lettore {
public:
    explicit Lettore(std::vector<std::string>& avvisi) : avvisi_(avvisi) {}

    // The message with its attachments; those nested deeper than
    // PROFONDITA_MESSAGGI, and attachments past MASSIMO_ALLEGATI, are left
    // out. The walk of one message keeps its own stack; only messages
    // inside messages recurse, within the bound.
    MessaggioPosta leggi(GMimeMessage* messaggio, int profondita) {
        MessaggioPosta out;
        out.oggetto = testo_o_vuoto(g_mime_message_get_subject(messaggio));
        out.data = data_di(messaggio);
        visita_entita(g_mime_message_get_mime_part(messaggio), [&](GMimeObject* entita) -> GMimeObject* {
            if (GMIME_IS_MESSAGE_PART(entita)) {
                allegato_messaggio(GMIME_MESSAGE_PART(entita), profondita, out);
            } else if (GMIME_IS_PART(entita) && e_allegato(GMIME_PART(entita))) {
                aggiungi(GMIME_PART(entita), out);
            }
            return nullptr;
        });
        return out;
    }

private:
    static bool e_allegato(GMimePart* parte) {
        return g_mime_part_is_attachment(parte) || g_mime_part_get_filename(parte) != nullptr;
    }

    void allegato_messaggio(GMimeMessagePart* parte, int profondita, MessaggioPosta& out) {
        GMimeMessage* interno = g_mime_message_part_get_message(parte);
        if (!interno) return;
        if (profondita + 1 >= PROFONDITA_MESSAGGI) {
            avvisa("messaggi allegati oltre " + std::to_string(PROFONDITA_MESSAGGI) + " livelli non estratti");
            return;
        }
        out.messaggi.push_back(leggi(interno, profondita + 1));
    }

    void aggiungi(GMimePart* parte, MessaggioPosta& out) {
        if (allegati_ == MASSIMO_ALLEGATI) {
            avvisa("allegati oltre " + std::to_string(MASSIMO_ALLEGATI) + " non estratti");
            return;
        }
        ++allegati_;
        out.allegati.push_back({nome_di(GMIME_OBJECT(parte)), Bytes::possedute(corpo(parte))});
    }

    void avvisa(std::string avviso) {
        for (const std::string& dato : avvisi_) {
            if (dato == avviso) return;
        }
        avvisi_.push_back(std::move(avviso));
    }

    std::vector<std::string>& avvisi_;
    std::size_t allegati_ = 0;
};

// The direct parts of the provider's envelope: multipart/signed { mixed {
// text, daticert.xml, postacert.eml }, smime.p7s }, the mixed part alone
// when the signature was stripped.
std::vector<GMimeObject*> parti_della_busta(GMimeObject* radice) {
    std::vector<GMimeObject*> parti;
    GMimeObject* contenuto = radice;
    if (GMIME_IS_MULTIPART_SIGNED(radice)) {
        contenuto = g_mime_multipart_get_part(GMIME_MULTIPART(radice), GMIME_MULTIPART_SIGNED_CONTENT);
    }
    if (!contenuto || !GMIME_IS_MULTIPART(contenuto)) return parti;
    GMimeMultipart* multipart = GMIME_MULTIPART(contenuto);
    for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
        parti.push_back(g_mime_multipart_get_part(multipart, i));
    return parti;
}

GMimeObject* parte_di_nome(const std::vector<GMimeObject*>& parti, std::string_view nome) {
    for (GMimeObject* parte : parti) {
        if (minuscolo(nome_di(parte)) == nome) return parte;
    }
    return nullptr;
}

// The original message: the attached message named postacert.eml, or the
// only attached message.
GMimeMessage* originale_della_busta(const std::vector<GMimeObject*>& parti) {
    GMimeObject* trovato = nullptr;
    for (GMimeObject* parte : parti) {
        if (!GMIME_IS_MESSAGE_PART(parte)) continue;
        const char* nome = g_mime_object_get_content_disposition_parameter(parte, "filename");
        if (!trovato || (nome && minuscolo(nome) == "postacert.eml")) trovato = parte;
    }
    return trovato ? g_mime_message_part_get_message(GMIME_MESSAGE_PART(trovato)) : nullptr;
}

std::string_view come_testo(Span dati) {
    return {reinterpret_cast<const char*>(dati.data()), dati.size()};
}

// Where the line after position `da` begins; npos at the end.
std::size_t riga_dopo(std::string_view testo, std::size_t da) {
    const std::size_t a_capo = testo.find('\n', da);
    return a_capo == std::string_view::npos ? a_capo : a_capo + 1;
}

// The start of the first line from `da` on that begins with `confine`.
std::size_t riga_di_confine(std::string_view testo, const std::string& confine, std::size_t da) {
    for (std::size_t inizio = da; inizio < testo.size(); inizio = riga_dopo(testo, inizio)) {
        if (testo.substr(inizio).starts_with(confine)) return inizio;
        if (riga_dopo(testo, inizio) == std::string_view::npos) break;
    }
    return std::string_view::npos;
}

// Lines ended by LF alone get CR LF; those with CR LF stay.
std::vector<std::uint8_t> righe_crlf(std::string_view testo) {
    std::vector<std::uint8_t> out;
    out.reserve(testo.size() + testo.size() / 32);
    for (std::size_t i = 0; i < testo.size(); ++i) {
        if (testo[i] == '\n' && (i == 0 || testo[i - 1] != '\r')) out.push_back('\r');
        out.push_back(static_cast<std::uint8_t>(testo[i]));
    }
    return out;
}

// The first part of the multipart/signed at the top of `eml`, from the
// line after the first boundary up to the line break before the next one
// (RFC 2046 5.1.1: that break belongs to the boundary), taken from the
// bytes themselves: the signature covers them as they were sent.
std::optional<Bytes> contenuto_firmato(Span eml, GMimeObject* radice) {
    const char* confine = g_mime_object_get_content_type_parameter(radice, "boundary");
    if (!confine || !*confine) return std::nullopt;
    const std::string_view testo = come_testo(eml);
    const std::string riga = std::string("--") + confine;
    std::size_t fine_testata = testo.find("\n\n");
    const std::size_t fine_crlf = testo.find("\r\n\r\n");
    if (fine_crlf < fine_testata) fine_testata = fine_crlf;
    if (fine_testata == std::string_view::npos) return std::nullopt;
    const std::size_t primo = riga_di_confine(testo, riga, fine_testata + 1);
    const std::size_t inizio = primo == std::string_view::npos ? primo : riga_dopo(testo, primo);
    if (inizio == std::string_view::npos) return std::nullopt;
    std::size_t fine = riga_di_confine(testo, riga, inizio);
    if (fine == std::string_view::npos || fine == inizio) return std::nullopt;
    --fine;  // the LF before the boundary
    if (fine > inizio && testo[fine - 1] == '\r') --fine;
    return Bytes::possedute(righe_crlf(testo.substr(inizio, fine - inizio)));
}

std::optional<FirmaGestore> firma_della_busta(Span eml, GMimeObject* radice) {
    if (!GMIME_IS_MULTIPART_SIGNED(radice)) return std::nullopt;
    GMimeObject* firma = g_mime_multipart_get_part(GMIME_MULTIPART(radice), GMIME_MULTIPART_SIGNED_SIGNATURE);
    std::optional<Bytes> contenuto = contenuto_firmato(eml, radice);
    if (!firma || !GMIME_IS_PART(firma) || !contenuto) return std::nullopt;
    return FirmaGestore{Bytes::possedute(corpo(GMIME_PART(firma))), std::move(*contenuto)};
}

}  // namespace

Esito<LetturaPosta> leggi_posta(Span eml) {
    if (eml.size() > MASSIMO_EML) return Errore{"Messaggio di posta troppo grande"};
    if (!struttura_contenuta(eml, LIMITI_POSTA)) return Errore{"Messaggio di posta troppo complesso"};
    const MessaggioGMime letto(eml);
    GMimeObject* radice = letto.messaggio() ? g_mime_message_get_mime_part(letto.messaggio()) : nullptr;
    if (!radice) return Errore{"Messaggio di posta illeggibile"};

    LetturaPosta out;
    Lettore lettore(out.avvisi);
    const std::vector<GMimeObject*> parti = parti_della_busta(radice);
    GMimeObject* daticert = parte_di_nome(parti, "daticert.xml");
    if (daticert && GMIME_IS_PART(daticert)) {
        out.daticert = Bytes::possedute(corpo(GMIME_PART(daticert)));
        out.firma = firma_della_busta(eml, radice);
        if (GMimeMessage* originale = originale_della_busta(parti)) out.originale = lettore.leggi(originale, 0);
    } else {
        out.originale = lettore.leggi(letto.messaggio(), 0);
    }
    return out;
}

}  // namespace zomirel
