// Draws the application's icon and logo: a blue tile with an opened
// envelope, a document rising from it and a round seal with a tick.
// Writes zomirel_logo_app.png (256 x 256) and zomirel.ico (16 to 256, PNG
// entries) into the folder given on the command line.
//
// Usage: genera_artwork <resources folder>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>

namespace {

constexpr int ICO_SIZES[] = {16, 24, 32, 48, 64, 128, 256};

// The design is laid out on a 256-unit grid; `dettaglio` drops the fine
// parts that would only blur at small sizes and thickens what remains.
enum class Dettaglio { minimo, medio, pieno };

Dettaglio dettaglio_per(int lato) {
    if (lato <= 16) return Dettaglio::minimo;
    if (lato <= 48) return Dettaglio::medio;
    return Dettaglio::pieno;
}

void disegna_tile(QPainter& p, Dettaglio d) {
    const qreal margine = d == Dettaglio::minimo ? 0 : 8;
    const QRectF tile(margine, margine, 256 - 2 * margine, 256 - 2 * margine);
    QLinearGradient sfumatura(tile.topLeft(), tile.bottomRight());
    sfumatura.setColorAt(0, QColor("#5470F7"));
    sfumatura.setColorAt(1, QColor("#3150E0"));
    p.setPen(Qt::NoPen);
    p.setBrush(sfumatura);
    p.drawRoundedRect(tile, 56, 56);
}

void disegna_busta_retro(QPainter& p) {
    // The open flap and the inside of the envelope, behind the document.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#B9C7FF"));
    p.drawPolygon(QPolygonF({{40, 124}, {128, 62}, {216, 124}, {216, 206}, {40, 206}}));
}

void disegna_documento(QPainter& p, Dettaglio d) {
    // Taller than what shows: its foot stays hidden in the pocket.
    const QRectF foglio(76, 44, 104, 150);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#FFFFFF"));
    p.drawRoundedRect(foglio, 10, 10);
    // Text lines; at the smallest size two bold bars read better than four.
    p.setBrush(QColor("#9FB0F0"));
    if (d == Dettaglio::minimo) {
        p.drawRect(QRectF(96, 70, 64, 20));
        return;
    }
    const qreal spessore = d == Dettaglio::medio ? 12 : 9;
    const qreal passo = d == Dettaglio::medio ? 24 : 20;
    const int righe = d == Dettaglio::medio ? 2 : 3;
    for (int i = 0; i < righe; ++i) {
        const qreal lunghezza = i == righe - 1 ? 44 : 64;
        p.drawRoundedRect(QRectF(96, 68 + i * passo, lunghezza, spessore), spessore / 2, spessore / 2);
    }
}

void disegna_busta_fronte(QPainter& p, Dettaglio d) {
    // The pocket in front of the document: two side flaps meeting low in
    // the middle, and the bottom flap.
    QPainterPath tasca;
    tasca.moveTo(40, 124);
    tasca.lineTo(128, 176);
    tasca.lineTo(216, 124);
    tasca.lineTo(216, 194);
    tasca.quadTo(216, 210, 200, 210);
    tasca.lineTo(56, 210);
    tasca.quadTo(40, 210, 40, 194);
    tasca.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#FFFFFF"));
    p.drawPath(tasca);
    if (d == Dettaglio::minimo) {
        return;
    }
    // The side flaps a shade darker than the bottom one.
    p.setBrush(QColor("#E4EAFF"));
    p.drawPolygon(QPolygonF({{40, 124}, {118, 170}, {40, 210}}));
    p.drawPolygon(QPolygonF({{216, 124}, {138, 170}, {216, 210}}));
}

void disegna_sigillo(QPainter& p, Dettaglio d) {
    const QPointF centro(186, 186);
    const qreal raggio = d == Dettaglio::minimo ? 46 : 42;
    // A ring in the tile's colour keeps the seal apart from the envelope.
    p.setPen(QPen(QColor("#3150E0"), d == Dettaglio::minimo ? 12 : 10));
    p.setBrush(QColor("#2DB87A"));
    p.drawEllipse(centro, raggio, raggio);
    if (d == Dettaglio::minimo) {
        return;  // a tick of two pixels would only read as noise
    }
    const qreal tratto = d == Dettaglio::medio ? 15 : 12;
    p.setPen(QPen(QColor("#FFFFFF"), tratto, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const qreal k = raggio / 42;
    p.drawPolyline(QPolygonF({centro + QPointF(-18, 1) * k, centro + QPointF(-5, 14) * k,
                              centro + QPointF(19, -12) * k}));
}

QImage disegna(int lato) {
    QImage tela(lato, lato, QImage::Format_ARGB32);
    tela.fill(Qt::transparent);
    QPainter p(&tela);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(lato / 256.0, lato / 256.0);
    const Dettaglio d = dettaglio_per(lato);
    disegna_tile(p, d);
    disegna_busta_retro(p);
    disegna_documento(p, d);
    disegna_busta_fronte(p, d);
    disegna_sigillo(p, d);
    p.end();
    return tela;
}

QByteArray png(const QImage& immagine) {
    QByteArray dati;
    QBuffer buffer(&dati);
    buffer.open(QIODevice::WriteOnly);
    immagine.save(&buffer, "PNG");
    return dati;
}

void aggiungi_le(QByteArray& dati, std::uint32_t valore, int byte) {
    for (int i = 0; i < byte; ++i) {
        dati.append(static_cast<char>((valore >> (8 * i)) & 0xFF));
    }
}

// ICONDIR, one ICONDIRENTRY per image (a size of 256 is written as 0), then
// the PNG streams in the same order.
QByteArray ico(const std::vector<QByteArray>& immagini, const std::vector<int>& lati) {
    QByteArray dati;
    aggiungi_le(dati, 0, 2);
    aggiungi_le(dati, 1, 2);
    aggiungi_le(dati, static_cast<std::uint32_t>(immagini.size()), 2);
    std::uint32_t scostamento = 6 + 16 * static_cast<std::uint32_t>(immagini.size());
    for (std::size_t i = 0; i < immagini.size(); ++i) {
        const std::uint32_t lato = lati[i] >= 256 ? 0 : static_cast<std::uint32_t>(lati[i]);
        aggiungi_le(dati, lato, 1);
        aggiungi_le(dati, lato, 1);
        aggiungi_le(dati, 0, 1);   // no palette
        aggiungi_le(dati, 0, 1);   // reserved
        aggiungi_le(dati, 1, 2);   // colour planes
        aggiungi_le(dati, 32, 2);  // bits per pixel
        aggiungi_le(dati, static_cast<std::uint32_t>(immagini[i].size()), 4);
        aggiungi_le(dati, scostamento, 4);
        scostamento += static_cast<std::uint32_t>(immagini[i].size());
    }
    for (const QByteArray& immagine : immagini) {
        dati.append(immagine);
    }
    return dati;
}

bool scrivi(const QString& percorso, const QByteArray& dati) {
    QFile file(percorso);
    if (!file.open(QIODevice::WriteOnly) || file.write(dati) != dati.size() || !file.flush()) {
        std::fprintf(stderr, "Impossibile scrivere %s\n", qPrintable(percorso));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "Uso: genera_artwork <cartella resources>\n");
        return 2;
    }
    const QString cartella = QString::fromLocal8Bit(argv[1]);
    std::vector<QByteArray> immagini;
    std::vector<int> lati;
    for (const int lato : ICO_SIZES) {
        immagini.push_back(png(disegna(lato)));
        lati.push_back(lato);
    }
    const bool ok = scrivi(cartella + "/zomirel_logo_app.png", png(disegna(256))) &&
                    scrivi(cartella + "/zomirel.ico", ico(immagini, lati));
    return ok ? 0 : 1;
}
