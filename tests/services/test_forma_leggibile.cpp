/*
 * Compares the output of forma_leggibile with the expected text case by case, and requires valid
 * UTF-8 even from input that is not.
 */
#include <string>

#include <gtest/gtest.h>

#include "services/forma_leggibile.h"
#include "services/utf8.h"

namespace zomirel::servizi {
namespace {

TEST(FormaLeggibile, VirgolettaIControlliESostituisceIByteSpaiati) {
    // Each stray byte becomes its own U+FFFD, so the encoded surrogate gives three. U+009B is
    // escaped as a C1 control, while U+00A0, just past that range, stays. The explicit length 4
    // keeps the NUL in its string.
    const struct {
        const char* nome;
        std::string testo;
        std::string atteso;
    } casi[] = {
        {"nome comune", "Citt\u00E0 \u2713 \U0001F600.pdf", "Citt\u00E0 \u2713 \U0001F600.pdf"},
        {"a capo, ritorno, tabulazione", "a\nb\rc\td", "a\\nb\\rc\\td"},
        {"escape e campanello", "\x1B[2J\x07", "\\x1B[2J\\x07"},
        {"nul e DEL", std::string("a\0b\x7F", 4), "a\\x00b\\x7F"},
        {"controlli C1", "\u0085\u009B", "\\u0085\\u009B"},
        {"primo carattere dopo i C1", "\u00A0", "\u00A0"},
        {"byte Latin-1", "caff\xE8", "caff\uFFFD"},
        {"sequenza troncata", "a\xE2\x9C", "a\uFFFD\uFFFD"},
        {"forma troppo lunga", "\xC0\xAF", "\uFFFD\uFFFD"},
        {"surrogato", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
        {"la barra rovescia resta", "C:\\dati\\n.pdf", "C:\\dati\\n.pdf"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        const std::string forma = forma_leggibile(caso.testo);
        EXPECT_EQ(forma, caso.atteso);
        EXPECT_TRUE(e_utf8(forma));
    }
}

}  // namespace
}  // namespace zomirel::servizi
