// The theme's colours and the drawn artwork, checked on the rasters.
#include <cmath>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLineF>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "services/risorse.h"
#include "ui/aspetto/disegni.h"
#include "ui/aspetto/tema.h"

namespace zomirel {
namespace {

QColor rgb(const QImage& immagine, int x, int y) {
    return immagine.pixelColor(x, y);
}

// HexArgb puts the alpha first, so a translucent pixel fails the comparison even when its red,
// green and blue are right. QColor::name gives lower-case digits; the upper-casing lets the result
// be compared with literals such as "#FFFFFFFF".
std::string esadecimale(const QColor& c) {
    return c.name(QColor::HexArgb).toUpper().toStdString();
}

// "#RRGGBB" as the opaque "#FFRRGGBB" that QColor::name gives back.
std::string opaco(std::string_view testo) {
    // The text must begin with one character to drop, the '#': an empty text would make substr
    // throw. The letter case is kept, so a colour written in lower case would never equal what
    // esadecimale returns.
    return "#FF" + std::string(testo.substr(1));
}

const QColor ACCENTO = colore(ACCENT_PALETTE[4].colore);

// ---- theme ----

TEST(Tema, IlTestoEsadecimaleDiventaUnColoreOpaco) {
    EXPECT_EQ(colore("#3D5CF5"), QColor(0x3D, 0x5C, 0xF5));
    EXPECT_EQ(colore("#3D5CF5").alpha(), 255);
    EXPECT_EQ(colore(SCRIPT_C), QColor(0x7A, 0xA3, 0xF7));
    // Each text breaks one rule: nothing at all, no '#', five digits, seven digits, a G among the
    // digits, and minus signs that a number parser might accept in pairs as "-1". The answer is
    // opaque black in each case, and the comparison covers the alpha too.
    for (const char* guasto : {"", "3D5CF5", "#3D5CF", "#3D5CF5F", "#3D5CG5", "#-1-1-1"}) {
        EXPECT_EQ(colore(guasto), QColor(0, 0, 0)) << guasto;
    }
}

// ---- drop zone ----

TEST(DisegnoZonaDiRilascio, TelaEDimensioneMostrataDellEsempioInScala) {
    // 300 x 120 physical pixels at factor 1.5.
    const QImage tela = _sfondo_dz(300, 120, false, ACCENTO);
    // The raster has two pixels for each requested one, so every coordinate sampled in these tests
    // lies in a 600 x 240 grid, not in the 300 x 120 passed in.
    EXPECT_EQ(tela.size(), QSize(600, 240));
    EXPECT_FALSE(tela.hasAlphaChannel());
    EXPECT_EQ(dimensione_mostrata(300, 120, 1.5), QSize(200, 80));
    // The division drops the fraction: 301 / 1.25 = 240.8 gives 240 and 121 / 1.25 = 96.8 gives
    // 96, where rounding would give 241 x 97.
    EXPECT_EQ(dimensione_mostrata(301, 121, 1.25), QSize(240, 96));
    // An unreadable factor counts as 1.0.
    EXPECT_EQ(dimensione_mostrata(300, 120, 0.0), QSize(300, 120));
    // NaN compares false with everything, so a check such as "factor <= 0" alone would let it
    // through to the division.
    EXPECT_EQ(dimensione_mostrata(300, 120, std::nan("")), QSize(300, 120));
}

TEST(DisegnoZonaDiRilascio, ZonePiccole) {
    // The limit holds for each side by itself and includes 40: one side of 39 is enough to refuse
    // the zone, however long the other is.
    EXPECT_FALSE(dz_disegnabile(39, 200));
    EXPECT_FALSE(dz_disegnabile(200, 39));
    EXPECT_TRUE(dz_disegnabile(40, 40));
    EXPECT_EQ(_sfondo_dz(40, 40, false, ACCENTO).size(), QSize(80, 80));
    // A size under the limit still gives a raster: both sides are raised to 40 and then doubled,
    // so even a height of zero yields 80 x 80 and not a null image.
    EXPECT_EQ(_sfondo_dz(10, 0, false, ACCENTO).size(), QSize(80, 80));
}

// The outline split into its pieces at the joints, where a point repeats.
std::vector<std::vector<QPointF>> pezzi(const std::vector<QPointF>& punti) {
    // Starting with one empty piece keeps back() valid on the first pass. Empty input therefore
    // comes back as one empty piece, not as no pieces.
    std::vector<std::vector<QPointF>> risultato(1);
    for (std::size_t i = 0; i < punti.size(); ++i) {
        risultato.back().push_back(punti[i]);
        // The repeated point is kept on both sides: it ends one piece and, on the next pass, opens
        // the following one. The tolerance is needed because an arc's end comes from sines and
        // cosines and may miss the edge's start by a rounding error. The index check keeps the
        // last point from being compared with one past the end.
        if (i + 1 < punti.size() && QLineF(punti[i], punti[i + 1]).length() < 1e-9) {
            risultato.emplace_back();
        }
    }
    return risultato;
}

TEST(DisegnoZonaDiRilascio, CampionaturaDelContornoDellEsempioInScala) {
    const std::vector<QPointF> punti = punti_contorno_dz(600, 240);
    const auto parti = pezzi(punti);
    // Four edges and four corner arcs. The check must stop the test on failure, since the lines
    // below index the pieces up to 7.
    ASSERT_EQ(parti.size(), 8u);
    // Top, right, bottom, left edges 133 / 43 steps; quarter arcs 10 steps.
    const std::size_t attesi[] = {134, 11, 44, 11, 134, 11, 44, 11};
    // A piece of n steps has n + 1 points, hence 134 for 133 steps. The counts agree with length /
    // 4 cut to a whole number: 535 / 4 = 133.75, 175 / 4 = 43.75, and for an arc of radius 28, 14
    // pi / 4 = 10.99.
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(parti[i].size(), attesi[i]) << "piece " << i;
    }
    // The outline runs 4 pixels inside the raster and its corners have radius 28, so the top edge
    // starts at 4 + 28 = 32. It ends at 567, because the right edge is at 600 - 1 - 4 = 595 and
    // 595 - 28 = 567.
    EXPECT_EQ(parti[0].front(), QPointF(32, 4));
    EXPECT_EQ(parti[0].back(), QPointF(567, 4));
    EXPECT_NEAR(QLineF(parti[0][0], parti[0][1]).length(), 535.0 / 133, 1e-9);
    EXPECT_EQ(parti[2].front(), QPointF(595, 32));
    EXPECT_EQ(parti[2].back(), QPointF(595, 207));
    // Clockwise: the top-right arc leaves the top edge first, one tenth of
    // a quarter turn further on; and the outline closes where it began.
    const QPointF secondo_arco = parti[1][1];
    // The arc's centre is (567, 32). One tenth of a quarter turn is pi / 20, or 9 degrees, which
    // puts the point at about (571.38, 4.34): a little to the right and barely lower. An arc
    // walked backwards would start near the right edge instead.
    EXPECT_NEAR(secondo_arco.x(), 567 + 28 * std::sin(std::numbers::pi / 20), 1e-9);
    EXPECT_NEAR(secondo_arco.y(), 32 - 28 * std::cos(std::numbers::pi / 20), 1e-9);
    EXPECT_NEAR(QLineF(punti.back(), punti.front()).length(), 0, 1e-9);
}

bool disegnato(const std::vector<std::pair<QPointF, QPointF>>& segmenti, QPointF p, QPointF q) {
    for (const auto& segmento : segmenti) {
        // The direction counts: a segment stored from q to p does not match. The callers pass
        // neighbouring points of the same list from which the segments were made.
        if (segmento.first == p && segmento.second == q) {
            return true;
        }
    }
    return false;
}

TEST(DisegnoZonaDiRilascio, TrattiSecondoLaDistanzaAllInizioDiOgniSegmento) {
    const std::vector<QPointF> punti = punti_contorno_dz(600, 240);
    const auto segmenti = segmenti_tratteggio(punti);
    // Top edge, steps of 535/133 = 4.023: segments starting before 16 are
    // drawn (0..3), those starting in 16..28 not (4..6), then 7..10 again.
    std::vector<int> accesi;
    // Segment i starts at 4.023 i, and its phase is that distance modulo 28. Segment 10 starts at
    // 40.23, phase 12.23, and is drawn; segment 11 starts at 44.25, phase 16.25, and is not. A
    // segment is drawn whole or left out whole, even where the dash ends inside it.
    for (int i = 0; i < 18; ++i) {
        if (disegnato(segmenti, punti[i], punti[i + 1])) {
            accesi.push_back(i);
        }
    }
    EXPECT_EQ(accesi, (std::vector<int>{0, 1, 2, 3, 7, 8, 9, 10, 14, 15, 16, 17}));
    // The phase carries round the corner: the right edge starts at distance
    // 535 + 14 pi = 578.98, phase 18.98, so its first three segments are off
    // and the fourth (phase 31.19 - 28) is on.
    const std::size_t destro = 134 + 11;
    EXPECT_EQ(punti[destro], QPointF(595, 32));
    for (std::size_t i = destro; i < destro + 3; ++i) {
        EXPECT_FALSE(disegnato(segmenti, punti[i], punti[i + 1])) << i;
    }
    EXPECT_TRUE(disegnato(segmenti, punti[destro + 3], punti[destro + 4]));
}

TEST(DisegnoZonaDiRilascio, ColoriARiposoEdEvidenziati) {
    struct Caso {
        const char* dove;
        int x, y;
        std::string riposo, evidenziato;
    };
    const std::string bianco = "#FFFFFFFF";
    const std::string interno = opaco("#F4F7FF");
    const std::string bordo = opaco("#C3CDEE");
    const std::string accento = esadecimale(ACCENTO);
    // The points follow from the dash phase. On the top edge, x = 40 is 8 past the start and falls
    // in a dash, while x = 54 is 22 past it and falls in the gap. The right edge enters at phase
    // 18.98, so y = 38 has phase 24.98, a gap, and y = 52 has 38.98 - 28 = 10.98, a dash.
    const Caso casi[] = {
        {"inner fill", 300, 120, interno, bianco},
        {"outside the panel", 1, 1, bianco, bianco},
        {"above the top edge", 100, 1, bianco, bianco},
        {"first dash of the top edge", 40, 4, bordo, accento},
        {"gap after it, showing the fill", 54, 4, interno, bianco},
        {"gap, outside the panel", 54, 2, bianco, bianco},
        {"right edge, off by the carried phase", 595, 38, interno, bianco},
        {"right edge, next dash", 595, 52, bordo, accento},
    };
    const QImage riposo = _sfondo_dz(300, 120, false, ACCENTO);
    const QImage acceso = _sfondo_dz(300, 120, true, ACCENTO);
    for (const Caso& caso : casi) {
        EXPECT_EQ(esadecimale(rgb(riposo, caso.x, caso.y)), caso.riposo) << caso.dove;
        EXPECT_EQ(esadecimale(rgb(acceso, caso.x, caso.y)), caso.evidenziato) << caso.dove;
    }
    // At rest the border does not depend on the accent.
    EXPECT_EQ(_sfondo_dz(300, 120, false, colore(ACCENT_PALETTE[0].colore)), riposo);
}

// ---- upload icon ----

TEST(IconaUpload, PiastrellaFrecciaEVassoio) {
    const ImmagineToolkit icona = _icona_upload(ACCENTO);
    // Four raster pixels for each shown one, 34 x 4 = 136. The coordinates below are in raster
    // pixels.
    ASSERT_EQ(icona.raster.size(), QSize(136, 136));
    EXPECT_EQ(icona.mostrata, QSize(34, 34));
    EXPECT_EQ(icona.raster.pixelColor(0, 0).alpha(), 0);  // rounded corner
    EXPECT_EQ(esadecimale(icona.raster.pixelColor(20, 68)), opaco("#EEF2FF"));
    EXPECT_EQ(esadecimale(icona.raster.pixelColor(68, 20)), opaco("#EEF2FF"));  // above the tip
    const std::string accento = esadecimale(ACCENTO);
    EXPECT_EQ(esadecimale(icona.raster.pixelColor(68, 60)), accento);           // shaft
    EXPECT_EQ(esadecimale(icona.raster.pixelColor(58, 47)), accento);           // head, left half
    EXPECT_EQ(esadecimale(icona.raster.pixelColor(68, 100)), accento);          // tray floor
    EXPECT_EQ(esadecimale(icona.raster.pixelColor(40, 92)), accento);           // tray wall
    EXPECT_EQ(esadecimale(icona.raster.pixelColor(68, 90)), opaco("#EEF2FF"));  // inside the tray
    // Another accent recolours the arrow and leaves the tile.
    const ImmagineToolkit verde = _icona_upload(colore(ACCENT_PALETTE[1].colore));
    EXPECT_EQ(esadecimale(verde.raster.pixelColor(68, 60)), opaco(ACCENT_PALETTE[1].colore));
    EXPECT_EQ(verde.raster.pixelColor(20, 68), icona.raster.pixelColor(20, 68));
}

// ---- wordmark ----

struct Inchiostro {
    // A maximum of -1 means that no pixel matched, which the tests use as "colour absent". The
    // minimum starts at a huge value so that the first match replaces it.
    int colonna_min = 1 << 30, colonna_max = -1, riga_max = -1;
};

// Where the fully opaque pixels of one colour lie.
Inchiostro inchiostro(const QImage& immagine, const QColor& c) {
    Inchiostro risultato;
    for (int y = 0; y < immagine.height(); ++y) {
        for (int x = 0; x < immagine.width(); ++x) {
            // The match is exact, alpha included, so the blended pixels on a glyph's edge do not
            // count and the measured extent can lie slightly inside the visible one.
            if (immagine.pixelColor(x, y) == c) {
                risultato.colonna_min = std::min(risultato.colonna_min, x);
                risultato.colonna_max = std::max(risultato.colonna_max, x);
                risultato.riga_max = std::max(risultato.riga_max, y);
            }
        }
    }
    return risultato;
}

TEST(Logo, DuePezziSuUnaSolaLineaDiBase) {
    const ImmagineToolkit logo = _make_logo_image(ACCENTO);
    ASSERT_EQ(logo.raster.height(), 86);
    EXPECT_EQ(logo.mostrata, QSize(logo.raster.width() / 2, 43));
    EXPECT_TRUE(logo.raster.hasAlphaChannel());
    EXPECT_EQ(logo.raster.pixelColor(0, 0).alpha(), 0);
    const Inchiostro primo = inchiostro(logo.raster, ACCENTO);
    const Inchiostro secondo = inchiostro(logo.raster, colore(SCRIPT_C));
    // Both colours must be found before their extents are compared: if the second piece were
    // missing, its minimum of 1 << 30 would let the left-to-right check pass.
    ASSERT_GE(primo.colonna_max, 0);
    ASSERT_GE(secondo.colonna_max, 0);
    // "Zo" on the left, "Mirel" after it, no descender below the baseline
    // at 64 in "Zo"; the canvas keeps 10 pixels after the advance of "Mirel".
    EXPECT_LT(primo.colonna_min, 6);
    EXPECT_LT(primo.colonna_max, secondo.colonna_min);
    EXPECT_GE(primo.riga_max, 60);
    EXPECT_LE(primo.riga_max, 64);
    // With 10 pixels kept after the advance, a bound of 8 allows the last letter's ink to run two
    // columns past its own advance.
    EXPECT_LT(secondo.colonna_max, logo.raster.width() - 8);
}

TEST(Logo, LAccentoCambiaSoloIlPrimoPezzo) {
    const QColor blu = colore(ACCENT_PALETTE[0].colore);
    const ImmagineToolkit uno = _make_logo_image(blu);
    const ImmagineToolkit due = _make_logo_image(ACCENTO);
    ASSERT_EQ(uno.raster.size(), due.raster.size());
    EXPECT_EQ(inchiostro(uno.raster, blu).colonna_max, inchiostro(due.raster, ACCENTO).colonna_max);
    // No pixel of the other accent may be left in the raster. The next check shows that the second
    // piece also starts in the same column under either accent.
    EXPECT_EQ(inchiostro(due.raster, blu).colonna_max, -1);
    EXPECT_EQ(inchiostro(uno.raster, colore(SCRIPT_C)).colonna_min,
              inchiostro(due.raster, colore(SCRIPT_C)).colonna_min);
}

TEST(Logo, SenzaIlCarattereCorsivoEntrambiIPezziUsanoIlPrimo) {
    const FontiLogo con_kalam = carica_fonti_logo(30, 33, rp("Kalam-Bold.ttf"));
    ASSERT_TRUE(con_kalam.secondo.isValid());
    EXPECT_EQ(con_kalam.secondo.familyName(), QStringLiteral("Kalam"));
    // The faces are made at twice the sizes asked for, 33 giving 66 and 30 giving 60, to match the
    // doubled raster.
    EXPECT_EQ(con_kalam.secondo.pixelSize(), 66);
    EXPECT_EQ(con_kalam.primo.pixelSize(), 60);

    const FontiLogo senza = carica_fonti_logo(30, 33, "/percorso/inesistente/Kalam-Bold.ttf");
    ASSERT_TRUE(senza.secondo.isValid());
    EXPECT_EQ(senza.secondo.familyName(), senza.primo.familyName());
    // The fallback takes over the first face's size as well as its family: 60, not the 66 that the
    // second piece would have had.
    EXPECT_EQ(senza.secondo.pixelSize(), 60);

    // The width follows the measured advances of the face actually used.
    const ImmagineToolkit logo_con = disegna_logo(con_kalam, ACCENTO, 33);
    const ImmagineToolkit logo_senza = disegna_logo(senza, ACCENTO, 33);
    EXPECT_EQ(logo_senza.raster.height(), 86);
    EXPECT_NE(logo_senza.raster.width(), logo_con.raster.width());
    const Inchiostro secondo = inchiostro(logo_senza.raster, colore(SCRIPT_C));
    EXPECT_GT(secondo.colonna_max, inchiostro(logo_senza.raster, ACCENTO).colonna_max);
    EXPECT_LT(secondo.colonna_max, logo_senza.raster.width() - 8);
}

// Where no font file serves the default font (Windows without the carried
// DejaVu), the toolkit's stand-in face has no size and no family, and
// asking for the family ends the program: such a face is left out.
TEST(Logo, OgniFacciaEInteraOAssente) {
    const FontiLogo fonti = carica_fonti_logo(30, 33, "/percorso/inesistente/Kalam-Bold.ttf");
    for (const QRawFont* faccia : {&fonti.primo, &fonti.secondo}) {
        if (faccia->isValid()) {
            EXPECT_GT(faccia->pixelSize(), 0);
            EXPECT_FALSE(faccia->familyName().isEmpty());
        }
    }
    // With two invalid faces the canvas keeps its height and simply carries no ink, so the caller
    // still gets an image to show.
    const ImmagineToolkit senza_facce = disegna_logo(FontiLogo{}, ACCENTO, 33);
    EXPECT_EQ(senza_facce.raster.height(), 86);
    EXPECT_EQ(inchiostro(senza_facce.raster, ACCENTO).colonna_max, -1);
}

// ---- shipped logo ----

QImage quadrato(int lato, QColor c) {
    QImage immagine(lato, lato, QImage::Format_ARGB32);
    immagine.fill(c);
    return immagine;
}

TEST(LogoApp, PrimaIlPngPoiLIconaPoiNiente) {
    struct Caso {
        const char* nome;
        bool png, png_guasto, ico;
        // No value means that no logo is expected. Red stands for the PNG and green for the icon,
        // so the colour tells which file was read.
        std::optional<QColor> atteso;
    };
    const Caso casi[] = {
        {"both: the PNG", true, false, true, QColor(Qt::red)},
        {"icon only", false, false, true, QColor(Qt::green)},
        {"neither", false, false, false, std::nullopt},
        {"undecodable PNG, no fallback", true, true, true, std::nullopt},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        QTemporaryDir cartella;
        const std::filesystem::path base = cartella.path().toStdString();
        if (caso.png && caso.png_guasto) {
            QFile file(cartella.filePath("zomirel_logo_app.png"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The file object ends with this block, which closes it and flushes the bytes before
            // the loader runs. A PNG that exists but cannot be decoded gives no logo, even with a
            // good icon beside it.
            file.write("\x89PNG non davvero");
        } else if (caso.png) {
            ASSERT_TRUE(quadrato(64, Qt::red).save(cartella.filePath("zomirel_logo_app.png"), "PNG"));
        }
        if (caso.ico) {
            ASSERT_TRUE(quadrato(32, Qt::green).save(cartella.filePath("zomirel.ico"), "ICO"));
        }
        const auto logo = carica_logo(base, 58);
        // Stopping here on a mismatch is what makes it valid to dereference the expected colour
        // below.
        ASSERT_EQ(logo.has_value(), caso.atteso.has_value());
        if (logo) {
            EXPECT_EQ(logo->mostrata, QSize(58, 58));
            EXPECT_EQ(logo->raster.format(), QImage::Format_ARGB32);
            EXPECT_EQ(logo->raster.pixelColor(5, 5), *caso.atteso);
        }
    }
}

TEST(LogoApp, LeImmaginiDistribuiteSiDecodificano) {
    const auto logo = _load_logo_image(58);
    ASSERT_TRUE(logo.has_value());
    EXPECT_EQ(logo->raster.size(), QSize(256, 256));
    EXPECT_EQ(logo->mostrata, QSize(58, 58));

    // The icon holds every size from 16 to 256, and the loader takes the largest.
    QImageReader lettore(QString::fromStdString(rp("zomirel.ico").string()));
    std::vector<int> lati;
    // The first image is read before any jump, since the reader already stands on it;
    // jumpToNextImage returns false after the last.
    do {
        const QImage immagine = lettore.read();
        ASSERT_FALSE(immagine.isNull()) << lettore.errorString().toStdString();
        EXPECT_EQ(immagine.width(), immagine.height());
        lati.push_back(immagine.width());
    } while (lettore.jumpToNextImage());
    // The sizes are stored in ascending order, so a loader that simply took the first image would
    // get the one of 16 pixels.
    EXPECT_EQ(lati, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));

    QTemporaryDir cartella;
    // Only the icon is copied into the folder, so there is no PNG to be chosen ahead of it.
    ASSERT_TRUE(QFile::copy(QString::fromStdString(rp("zomirel.ico").string()), cartella.filePath("zomirel.ico")));
    const auto dall_icona = carica_logo(cartella.path().toStdString(), 44);
    ASSERT_TRUE(dall_icona.has_value());
    EXPECT_EQ(dall_icona->raster.size(), QSize(256, 256));
}

}  // namespace
}  // namespace zomirel
