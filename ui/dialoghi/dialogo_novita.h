#pragma once
// The what's-new dialog: the bullets of the entries not seen yet, oldest
// first, and one button that closes it.
#include <string>
#include <string_view>
#include <vector>

#include "ui/contenuti/novita.h"
#include "ui/dialoghi/dialogo.h"

class QPushButton;

namespace zomirel {

class DialogoNovita : public Dialogo {
    Q_OBJECT
public:
    static constexpr int LARGHEZZA = 480;
    // Taller bullets scroll.
    static constexpr int ALTEZZA_MASSIMA = 560;

    // Bullets in `lang` (or Italian where an entry has none in it), ticks
    // and the button in the accent pair.
    DialogoNovita(const std::vector<VoceNovita>& voci, const std::string& lang, std::string_view accento,
                  std::string_view accento_h);

    // Its height: that of the bullets as they wrap, up to ALTEZZA_MASSIMA.
    int altezza() const { return altezza_; }

    QPushButton* btn_ok = nullptr;

private:
    int altezza_;
};

}  // namespace zomirel
