/*
 * Draws the wordmark, the upload icon and the drop zone's background into images at run time, and
 * reads the application logo from disk. Drawing is done on an enlarged canvas, twice the shown
 * size for the wordmark and the drop zone, four times for the icon, so that scaling down smooths
 * the edges. The wordmark goes from font loading through glyph layout to two runs on a shared
 * baseline. The drop zone's outline is sampled as points, the dash pattern picks segments among
 * them, and these are joined into one path and stroked. Nothing is kept between calls.
 */
#include "ui/aspetto/disegni.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <system_error>

#include <QFont>
#include <QGlyphRun>
#include <QImageReader>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QString>

#include "services/risorse.h"
#include "ui/aspetto/piattaforma_ui.h"
#include "ui/aspetto/tema.h"

namespace zomirel {
namespace {

// Goes through UTF-16 because the narrow form of a path on Windows depends on the active code page
// and could lose characters.
QString testo_percorso(const std::filesystem::path& percorso) {
    return QString::fromStdU16String(percorso.u16string());
}

// Points name pixels, as in (x, y) = the pixel in column x, row y; the
// painter's coordinates run along pixel edges, so a pixel's centre is +0.5.
QPointF centro(QPointF pixel) {
    return pixel + QPointF(0.5, 0.5);
}

// The area of the pixels from (x0, y0) to (x1, y1), both corners included.
QRectF riquadro(qreal x0, qreal y0, qreal x1, qreal y1) {
    // Both corner pixels count, hence the + 1: from 0 to 135 is 136 pixels wide.
    return QRectF(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

QImage tela_trasparente(int larghezza, int altezza) {
    QImage tela(larghezza, altezza, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so the fill must come before any drawing.
    tela.fill(Qt::transparent);
    return tela;
}

void riempi_arrotondato(QPainter& pittore, const QRectF& area, qreal raggio, QColor riempimento) {
    // Without this a pen would stroke the edge and make the shape larger than the area.
    pittore.setPen(Qt::NoPen);
    pittore.setBrush(riempimento);
    pittore.drawRoundedRect(area, raggio, raggio);
}

// ---- wordmark ----

QRawFont font_da_file(const QString& percorso, int pixel) {
    QRawFont font;
    font.loadFromFile(percorso, pixel, QFont::PreferDefaultHinting);
    return font;
}

// The default font's face, or none (invalid) when the font database has no
// file for it: the toolkit then gives a stand-in that draws boxes and has
// no description, whose family and size cannot even be asked.
QRawFont font_predefinito(int pixel) {
    QFont font;
    font.setPixelSize(pixel);
    QRawFont faccia = QRawFont::fromFont(font);
    return faccia.isValid() && faccia.pixelSize() > 0 ? faccia : QRawFont();
}

// One piece of text laid out in its face: glyphs at their advances from the
// left end of the baseline, and the total advance width.
struct Pezzo {
    QGlyphRun glifi;
    qreal larghezza = 0;
};

// Each glyph is placed at the sum of the advances before it: advances 20 and 15 give positions 0
// and 20 and a width of 35. An invalid font yields no glyphs, so the piece is empty with width 0.
Pezzo componi(const QRawFont& font, const QString& testo) {
    const QList<quint32> indici = font.glyphIndexesForString(testo);
    const QList<QPointF> avanzamenti =
        font.advancesForGlyphIndexes(indici, QRawFont::KernedAdvances | QRawFont::UseDesignMetrics);
    QList<QPointF> posizioni;
    Pezzo pezzo;
    for (const QPointF& avanzamento : avanzamenti) {
        posizioni.append(QPointF(pezzo.larghezza, 0));
        pezzo.larghezza += avanzamento.x();
    }
    pezzo.glifi.setRawFont(font);
    pezzo.glifi.setGlyphIndexes(indici);
    pezzo.glifi.setPositions(posizioni);
    return pezzo;
}

// ---- drop zone outline ----

constexpr int SCALA_DZ = 2;
// Keeps the straight edges from vanishing between the corners: a side of 40 is 80 canvas pixels,
// the outline runs from 4 to 75, and a radius of 28 at each end leaves an edge from 32 to 47.
constexpr int LATO_MINIMO_DZ = 40;
constexpr qreal RAGGIO_DZ = 14 * SCALA_DZ;
// Leaves 4 canvas pixels around the outline, room for the outer half (2) of its 4 wide pen.
constexpr qreal MARGINE_DZ = 2 * SCALA_DZ;
constexpr qreal PASSO_DZ = 2 * SCALA_DZ;
constexpr qreal TRATTO_PIENO = 8 * SCALA_DZ;
// On the canvas 16 pixels on and 12 off, a period of 28.
constexpr qreal TRATTO_PERIODO = TRATTO_PIENO + 6 * SCALA_DZ;

int passi(qreal lunghezza) {
    // Rounding down makes steps slightly longer than 4, as in 15 / 4 = 3 steps of 5. At least one
    // step is returned because the callers divide by the result.
    return std::max(static_cast<int>(lunghezza / PASSO_DZ), 1);
}

// Adds n + 1 points, both ends included, so a piece that starts where the last one ended repeats
// that point.
void linea(std::vector<QPointF>& punti, QPointF a, QPointF b) {
    const int n = passi(QLineF(a, b).length());
    for (int i = 0; i <= n; ++i) {
        punti.push_back(a + (b - a) * i / n);
    }
}

// Angles are in radians. As y grows downwards, a rising angle turns clockwise on screen: -pi / 2
// is the top and 0 the right. A quarter arc of radius 28 is about 44 long and gets 10 steps.
void arco(std::vector<QPointF>& punti, QPointF c, qreal r, qreal a0, qreal a1) {
    const int n = passi(std::abs(a1 - a0) * r);
    for (int i = 0; i <= n; ++i) {
        const qreal a = a0 + (a1 - a0) * i / n;
        punti.push_back(c + QPointF(r * std::cos(a), r * std::sin(a)));
    }
}

// The drawn segments joined into runs, so that the pen's joins close the
// small wedges between the short segments of a corner.
QPainterPath tracciato(const std::vector<std::pair<QPointF, QPointF>>& segmenti) {
    QPainterPath percorso;
    for (const auto& [p, q] : segmenti) {
        // A new run starts where the previous segment did not end at this one's start, which is
        // where the dash pattern left a gap.
        if (percorso.isEmpty() || percorso.currentPosition() != centro(p)) {
            percorso.moveTo(centro(p));
        }
        // The repeated points at the joints give segments of no length; they add no line but leave
        // the run unbroken.
        if (q != p) {
            percorso.lineTo(centro(q));
        }
    }
    return percorso;
}

// ---- shipped logo ----

// The largest image of the file: an icon file holds several sizes.
QImage decodifica_piu_grande(const QString& percorso) {
    QImageReader lettore(percorso);
    QImage migliore;
    do {
        const QImage immagine = lettore.read();
        // A failed read ends the search but keeps the best image found so far; if the first read
        // fails, the result is null.
        if (immagine.isNull()) {
            break;
        }
        if (migliore.isNull() || immagine.width() * immagine.height() > migliore.width() * migliore.height()) {
            migliore = immagine;
        }
    } while (lettore.jumpToNextImage());
    return migliore;
}

}  // namespace

std::optional<ImmagineToolkit> carica_logo(const std::filesystem::path& cartella, int size) {
    std::filesystem::path percorso = cartella / "zomirel_logo_app.png";
    std::error_code errore;
    // The error_code overload does not throw; a failed check counts as a missing file and leads to
    // the icon.
    if (!std::filesystem::exists(percorso, errore)) {
        percorso = cartella / "zomirel.ico";
    }
    const QImage immagine = decodifica_piu_grande(testo_percorso(percorso));
    if (immagine.isNull()) {
        return std::nullopt;
    }
    // The raster keeps the resolution of the file; the requested size sets just how large it is
    // shown.
    return ImmagineToolkit{immagine.convertToFormat(QImage::Format_ARGB32), QSize(size, size)};
}

std::optional<ImmagineToolkit> _load_logo_image(int size) {
    return carica_logo(cartella_risorse(), size);
}

FontiLogo carica_fonti_logo(int size1, int size2, const std::filesystem::path& percorso_script) {
    FontiLogo fonti;
    // The first face has to be settled before the second, which may fall back to it. The doubled
    // sizes match the halving of the canvas in disegna_logo.
    fonti.primo = font_da_file(percorso_font_primo(), 2 * size1);
    if (!fonti.primo.isValid()) {
        fonti.primo = font_predefinito(2 * size1);
    }
    fonti.secondo = font_da_file(testo_percorso(percorso_script), 2 * size2);
    if (!fonti.secondo.isValid()) {
        fonti.secondo = fonti.primo;
    }
    return fonti;
}

ImmagineToolkit disegna_logo(const FontiLogo& fonti, QColor accento, int size2) {
    const Pezzo primo = componi(fonti.primo, QStringLiteral("Zo"));
    const Pezzo secondo = componi(fonti.secondo, QStringLiteral("Mirel"));
    // Leaves 8 canvas pixels between the two words; 10 more follow the second, for strokes that
    // lean past their advance. With size2 = 33 the canvas is 86 high and the baseline at 64, so 22
    // remain below it.
    const qreal x_secondo = primo.larghezza + 8;
    const int larghezza = static_cast<int>(x_secondo + secondo.larghezza + 10);
    const int altezza = 2 * size2 + 20;
    const int linea_base = 2 * size2 - 2;

    QImage tela = tela_trasparente(larghezza, altezza);
    QPainter pittore(&tela);
    pittore.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    pittore.setPen(accento);
    pittore.drawGlyphRun(QPointF(0, linea_base), primo.glifi);
    pittore.setPen(colore(SCRIPT_C));
    pittore.drawGlyphRun(QPointF(x_secondo, linea_base), secondo.glifi);
    // Ended before the image is copied into the result, since copying a QImage that is still being
    // painted on makes a deep copy.
    pittore.end();
    return ImmagineToolkit{tela, QSize(larghezza / 2, altezza / 2)};
}

ImmagineToolkit _make_logo_image(QColor accento, int size1, int size2) {
    return disegna_logo(carica_fonti_logo(size1, size2, rp("Kalam-Bold.ttf")), accento, size2);
}

ImmagineToolkit _icona_upload(QColor accento, int size) {
    constexpr int s = 4;
    const int lato = size * s;
    // The integer division is exact because lato is a multiple of 4: size 34 gives 136 and a
    // centre of 68. The tray's columns, 10 to 24, are centred on 17, the middle of a 34 unit tile,
    // and do not follow size.
    const qreal cx = lato / 2;

    QImage tela = tela_trasparente(lato, lato);
    QPainter pittore(&tela);
    pittore.setRenderHint(QPainter::Antialiasing);
    riempi_arrotondato(pittore, riquadro(0, 0, lato - 1, lato - 1), 10 * s, colore("#EEF2FF"));

    // Flat caps stop at the end points, so the tray floor is drawn 4 further on each side, half of
    // this 8 wide pen, to reach the walls' outer edges.
    pittore.setPen(QPen(accento, 2 * s, Qt::SolidLine, Qt::FlatCap));
    const QLineF tratti[] = {
        {cx, 9 * s, cx, 20 * s},                   // shaft
        {cx, 9 * s, cx - 5 * s, 14 * s},           // head, left half
        {cx, 9 * s, cx + 5 * s, 14 * s},           // head, right half
        {10 * s, 22 * s, 10 * s, 25 * s},          // tray, left wall
        {10 * s - 4, 25 * s, 24 * s + 4, 25 * s},  // tray floor, over the walls' ends
        {24 * s, 25 * s, 24 * s, 22 * s},          // tray, right wall
    };
    for (const QLineF& tratto : tratti) {
        pittore.drawLine(QLineF(centro(tratto.p1()), centro(tratto.p2())));
    }
    pittore.end();
    return ImmagineToolkit{tela, QSize(size, size)};
}

std::vector<QPointF> punti_contorno_dz(int W, int H) {
    constexpr qreal r = RAGGIO_DZ;
    constexpr qreal pi = std::numbers::pi;
    // W and H are canvas pixels, already doubled. The corners are the same pixels as those of the
    // panel filled in _sfondo_dz, so the stroke is centred on its edge.
    const qreal x0 = MARGINE_DZ, y0 = MARGINE_DZ;
    const qreal x1 = W - MARGINE_DZ - 1, y1 = H - MARGINE_DZ - 1;
    std::vector<QPointF> punti;
    linea(punti, {x0 + r, y0}, {x1 - r, y0});
    arco(punti, {x1 - r, y0 + r}, r, -pi / 2, 0);
    linea(punti, {x1, y0 + r}, {x1, y1 - r});
    arco(punti, {x1 - r, y1 - r}, r, 0, pi / 2);
    linea(punti, {x1 - r, y1}, {x0 + r, y1});
    arco(punti, {x0 + r, y1 - r}, r, pi / 2, pi);
    linea(punti, {x0, y1 - r}, {x0, y0 + r});
    arco(punti, {x0 + r, y0 + r}, r, pi, 3 * pi / 2);
    return punti;
}

std::vector<std::pair<QPointF, QPointF>> segmenti_tratteggio(const std::vector<QPointF>& punti) {
    std::vector<std::pair<QPointF, QPointF>> segmenti;
    qreal distanza = 0;
    // Written as i + 1 < size so that an empty list does not wrap around below zero.
    for (std::size_t i = 0; i + 1 < punti.size(); ++i) {
        // With steps of 5, segments starting at 0, 5, 10 and 15 are drawn and those at 20 and 25
        // skipped; the next, at 30, is 2 into a new period and drawn. The distance also grows over
        // skipped segments.
        if (std::fmod(distanza, TRATTO_PERIODO) < TRATTO_PIENO) {
            segmenti.emplace_back(punti[i], punti[i + 1]);
        }
        distanza += QLineF(punti[i], punti[i + 1]).length();
    }
    return segmenti;
}

QImage _sfondo_dz(int w, int h, bool evidenziato, QColor accento) {
    const int W = std::max(w, LATO_MINIMO_DZ) * SCALA_DZ;
    const int H = std::max(h, LATO_MINIMO_DZ) * SCALA_DZ;
    QImage tela(W, H, QImage::Format_RGB32);
    tela.fill(colore("#FFFFFF"));
    const QColor interno = colore(evidenziato ? "#FFFFFF" : "#F4F7FF");
    const QColor bordo = evidenziato ? accento : colore("#C3CDEE");

    QPainter pittore(&tela);
    pittore.setRenderHint(QPainter::Antialiasing);
    const qreal m = MARGINE_DZ;
    riempi_arrotondato(pittore, riquadro(m, m, W - m - 1, H - m - 1), RAGGIO_DZ, interno);
    pittore.setPen(QPen(bordo, 2 * SCALA_DZ, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    // The brush of the panel is still set and would otherwise fill the area enclosed by each dash
    // run.
    pittore.setBrush(Qt::NoBrush);
    pittore.drawPath(tracciato(segmenti_tratteggio(punti_contorno_dz(W, H))));
    pittore.end();
    return tela;
}

bool dz_disegnabile(int w, int h) {
    return w >= LATO_MINIMO_DZ && h >= LATO_MINIMO_DZ;
}

QSize dimensione_mostrata(int w, int h, double fattore) {
    // A scaling factor that cannot be read counts as 1.0.
    if (!(fattore > 0) || !std::isfinite(fattore)) {
        fattore = 1.0;
    }
    // Fractions are dropped: 300 pixels at 1.5 give 200, and 301 give 200 too.
    return QSize(static_cast<int>(w / fattore), static_cast<int>(h / fattore));
}

}  // namespace zomirel
