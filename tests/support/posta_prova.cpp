/*
 * Assembles whole mail messages as strings with CRLF line ends. Attachments in both messaggio and
 * busta_pec pass through parte_base64, so their headers and encoding match. A caller makes the
 * inner pieces first, with daticert and, when wanted, messaggio, and hands them as finished text
 * to busta_pec, which wraps them in multipart/mixed, signs those exact bytes and places the
 * signature beside them. Nothing is kept between calls.
 */
#include "tests/support/posta_prova.h"

#include "tests/support/fixtures.h"

namespace zomirel::prova {
namespace {

std::string testo_di(const Byte& dati) {
    return std::string(dati.begin(), dati.end());
}

// base64_a_righe ends the last line too, so the delimiter that a caller appends starts on a line
// of its own.
std::string parte_base64(const std::string& tipo, const std::string& nome, const Byte& dati) {
    return "Content-Type: " + tipo + "; name=\"" + nome + "\"\r\nContent-Transfer-Encoding: base64\r\n" +
           "Content-Disposition: attachment; filename=\"" + nome + "\"\r\n\r\n" + base64_a_righe(dati, 76, "\r\n");
}

}  // namespace

std::string messaggio(const MessaggioProva& m) {
    // The boundary depends only on the input: the default subject has 22 characters, so with one
    // attachment 22 * 7 + 1 gives "----=_confine_155".
    const std::string confine = "----=_confine_" + std::to_string(m.oggetto.size() * 7 + m.allegati.size());
    std::string out = "From: mario.rossi@example.it\r\nTo: studio@example.it\r\nSubject: " + m.oggetto +
                      "\r\nDate: " + m.data + "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"" +
                      confine + "\"\r\n\r\n--" + confine +
                      "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nIn allegato i documenti.\r\n";
    for (const AllegatoProva& a : m.allegati) out += "--" + confine + "\r\n" + parte_base64(a.tipo, a.nome, a.dati);
    for (const std::string& interno : m.messaggi) {
        out += "--" + confine + "\r\nContent-Type: message/rfc822\r\nContent-Disposition: attachment\r\n\r\n" +
               interno + "\r\n";
    }
    return out + "--" + confine + "--\r\n";
}

std::string daticert(const DatiCertProva& d) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<postacert tipo=\"" + d.tipo +
           "\" errore=\"nessuno\">\r\n<intestazione>\r\n<mittente>mario.rossi@pec.example.it</mittente>\r\n"
           "<destinatari tipo=\"certificato\">studio@pec.example.it</destinatari>\r\n"
           "<destinatari tipo=\"esterno\">info@example.it</destinatari>\r\n"
           "<risposte>mario.rossi@pec.example.it</risposte>\r\n<oggetto>" +
           d.oggetto +
           "</oggetto>\r\n</intestazione>\r\n<dati>\r\n<gestore-emittente>Gestore di prova</gestore-emittente>\r\n"
           "<data zona=\"+0100\">\r\n<giorno>" +
           d.giorno + "</giorno>\r\n<ora>" + d.ora +
           "</ora>\r\n</data>\r\n<identificativo>opec2024.0312@pec.example.it</identificativo>\r\n"
           "<msgid>&lt;abc@example.it&gt;</msgid>\r\n</dati>\r\n</postacert>\r\n";
}

std::string busta_pec(const BustaPecProva& b) {
    const std::string interno = "----=_pec_interno";
    std::string firmato = "Content-Type: multipart/mixed; boundary=\"" + interno + "\"\r\n\r\n--" + interno +
                          "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nMessaggio di posta certificata.\r\n--" +
                          interno + "\r\n" + parte_base64("application/xml", "daticert.xml", bytes(b.daticert));
    if (!b.postacert.empty()) {
        firmato += "--" + interno + "\r\nContent-Type: message/rfc822; name=\"postacert.eml\"\r\n" +
                   "Content-Disposition: inline; filename=\"postacert.eml\"\r\n\r\n" + b.postacert + "\r\n";
    }
    firmato += "--" + interno + "--\r\n";
    const std::string esterno = "----=_pec_firma";
    std::string out =
        "From: \"Per conto di: mario.rossi@pec.example.it\" <posta-certificata@pec.example.it>\r\n"
        "To: studio@pec.example.it\r\nSubject: POSTA CERTIFICATA: Contratto\r\n"
        "Date: Tue, 12 Mar 2024 10:15:02 +0100\r\nMIME-Version: 1.0\r\n";
    // No blank line is missing here: out stops after a header line, and firmato opens with the
    // Content-Type that completes the header block.
    if (!b.firmata) return out + firmato;
    // The signature covers firmato up to its closing CRLF; the further CRLF added below belongs to
    // the outer delimiter. The prova:: is needed because the string firma already hides the
    // function inside its own initialiser.
    const std::string firma = testo_di(prova::firma(bytes(firmato), {.detached = true}));
    // The first match is in the fixed text body, and one letter replaces another, so lengths and
    // boundaries hold while the digest changes.
    if (b.altera_dopo_firma) firmato[firmato.find("certificata.")] = 'C';
    out += "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; micalg=sha-256; boundary=\"" +
           esterno + "\"\r\n\r\nThis is a cryptographically signed message in MIME format.\r\n\r\n--" + esterno +
           "\r\n" + firmato + "\r\n--" + esterno + "\r\n" +
           parte_base64("application/pkcs7-signature", "smime.p7s", bytes(firma)) + "\r\n--" + esterno + "--\r\n";
    return out;
}

}  // namespace zomirel::prova
