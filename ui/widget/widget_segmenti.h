#pragma once
// A row of joined segments of which one is selected, such as the IT/EN
// language selector.
#include <string_view>
#include <vector>

#include <QFrame>
#include <QString>
#include <QStringList>

class QPushButton;

namespace zomirel {

class SelettoreSegmentato : public QFrame {
    Q_OBJECT
public:
    // `valori` left to right, none selected; the whole selector is
    // `larghezza` x `altezza`.
    SelettoreSegmentato(const QStringList& valori, int larghezza, int altezza, QWidget* padre = nullptr);

    // Selects `valore` without emitting `comando`.
    void set(const QString& valore);
    QString get() const;

    // The selected segment's fill and its fill under the pointer.
    void imposta_colori_scelti(std::string_view colore, std::string_view hover);

    QPushButton* segmento(int indice) const { return segmenti_.at(static_cast<std::size_t>(indice)); }

signals:
    // A segment was pressed; also when it was selected already.
    void comando(const QString& valore);

private:
    void aggiorna_aspetto();

    std::vector<QPushButton*> segmenti_;
    QString scelto_;
    std::string_view colore_scelto_, hover_scelto_;
};

}  // namespace zomirel
