#pragma once
// The recent-folders dialog: a list of folders, each with its remove
// button, the clear-history button and the close button. What a choice, a
// removal or the clearing does is the window's: the dialog only signals.
#include <string>
#include <string_view>
#include <vector>

#include "ui/dialoghi/dialogo.h"

class QPushButton;
class QScrollArea;

namespace zomirel {

class DialogoRecenti : public Dialogo {
    Q_OBJECT
public:
    static constexpr int LARGHEZZA = 470;
    static constexpr int ALTEZZA = 330;

    // Texts in `lang`; the close button in the accent pair.
    DialogoRecenti(const std::string& lang, std::string_view accento, std::string_view accento_h);

    // The list's rows again, one per path in order, or the empty notice.
    void popola(const std::vector<std::string>& percorsi);

    QScrollArea* lista = nullptr;
    QPushButton* btn_pulisci = nullptr;
    QPushButton* btn_chiudi = nullptr;

signals:
    void scelto(const std::string& percorso);
    void rimosso(const std::string& percorso);
    void pulisci();

private:
    QWidget* riga(const std::string& percorso);

    std::string lang_;
};

}  // namespace zomirel
