#pragma once
// The images drawn at run time: the wordmark logo, the upload icon and the
// drop zone's dashed background; and the shipped application logo.
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRawFont>
#include <QSize>

namespace zomirel {

// A raster and the size, in logical units, at which it is shown. Rasters are
// drawn larger than that and scaled down when painted.
struct ImmagineToolkit {
    QImage raster;
    QSize mostrata;
};

// The shipped logo, "zomirel_logo_app.png" of the resource directory, or
// "zomirel.ico" when the former is missing, as RGBA shown at size x size.
// Nothing when neither loads.
std::optional<ImmagineToolkit> _load_logo_image(int size = 44);
// The same rule over the files of `cartella`.
std::optional<ImmagineToolkit> carica_logo(const std::filesystem::path& cartella, int size);

// The two faces of the wordmark at twice the given sizes: the first a bold
// system face (the default font when none loads), the second the script
// face at `percorso_script` (the first face when that does not load). A
// face that cannot be had at all is left invalid, and its piece empty.
struct FontiLogo {
    QRawFont primo, secondo;
};
FontiLogo carica_fonti_logo(int size1, int size2, const std::filesystem::path& percorso_script);

// "Zo" in `accento` and "Mirel" in SCRIPT_C on one baseline, on a
// transparent RGBA canvas; shown at half the canvas size.
ImmagineToolkit disegna_logo(const FontiLogo& fonti, QColor accento, int size2);
// disegna_logo with the system face and the resource directory's Kalam-Bold.ttf.
ImmagineToolkit _make_logo_image(QColor accento, int size1 = 30, int size2 = 33);

// An upward arrow over an open tray in `accento` on a rounded tile, drawn
// at four times `size`, shown at size x size.
ImmagineToolkit _icona_upload(QColor accento, int size = 34);

// The drop zone's background for a zone of w x h physical pixels: an opaque
// RGB canvas of twice max(w, 40) x max(h, 40), white, with a filled rounded
// panel and a dashed outline (in `accento` when highlighted).
QImage _sfondo_dz(int w, int h, bool evidenziato, QColor accento);

// The sample points of the panel's outline on a W x H canvas, clockwise
// from the left end of the top edge: eight pieces (four edges, four quarter
// arcs), each joint listed twice.
std::vector<QPointF> punti_contorno_dz(int W, int H);

// The segments between consecutive `punti` that the dash pattern draws:
// each whole, when the running distance at its start is in the pattern's
// on part.
std::vector<std::pair<QPointF, QPointF>> segmenti_tratteggio(const std::vector<QPointF>& punti);

// Whether a zone of w x h physical pixels gets a background at all.
bool dz_disegnabile(int w, int h);

// The shown size of the background of a w x h pixel zone at scaling
// `fattore`, so that it covers the zone pixel for pixel.
QSize dimensione_mostrata(int w, int h, double fattore);

}  // namespace zomirel
