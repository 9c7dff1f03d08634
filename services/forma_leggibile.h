#pragma once
// How a name from outside (a file's name, a path, a signer's name, a
// message that carries them) is shown on a line of text: on the terminal,
// in the reports and in the log.
#include <string>
#include <string_view>

namespace zomirel::servizi {

// `testo` as valid UTF-8 that stays on its line and sends nothing to a
// terminal: each byte that is not part of well-formed UTF-8 becomes U+FFFD,
// and each control character is quoted: "\n", "\r", "\t", "\xHH" for the
// other C0 characters and DEL, "\u00HH" for the C1 ones (U+0080 to U+009F).
// Everything else is kept. A backslash already in the text is kept as it is
// (it separates folders on Windows), so the form is for reading; the bytes
// themselves travel elsewhere (the JSON output's "_base64" fields).
std::string forma_leggibile(std::string_view testo);

}  // namespace zomirel::servizi
