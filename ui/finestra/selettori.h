#pragma once
// The file and folder pickers, behind a seam so that tests can answer them.
#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

class QWidget;

namespace zomirel {

// One filter of the multi-file picker: its name and its patterns.
struct FiltroFile {
    QString nome;
    QStringList modelli;
};

// The multi-file picker's filters, in order: signed files with invoices,
// signed files, invoices, every file.
std::vector<FiltroFile> filtri_file();

struct Selettori {
    // The files chosen in a multi-file picker over `padre` with this title
    // and these filters, in the order the picker returns them; empty when
    // cancelled.
    std::function<QStringList(QWidget* padre, const QString& titolo, const std::vector<FiltroFile>& filtri)> file;
    // The folder chosen in a folder picker over `padre`; empty when cancelled.
    std::function<QString(QWidget* padre)> cartella;
    // The folder chosen in a folder picker over `padre` with this title;
    // empty when cancelled.
    std::function<QString(QWidget* padre, const QString& titolo)> cartella_uscita;
};

// The toolkit's own dialogs.
Selettori selettori_di_sistema();

}  // namespace zomirel
