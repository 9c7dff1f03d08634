#pragma once
// The terms-of-use dialog. Required, it is modal, its button accepts and
// closing it any other way refuses; for information, its button only
// closes it.
#include <functional>
#include <string>
#include <string_view>

#include "ui/dialoghi/dialogo.h"

class QPushButton;

namespace zomirel {

class DialogoTermini : public Dialogo {
    Q_OBJECT
public:
    static constexpr int LARGHEZZA = 560;
    static constexpr int ALTEZZA = 640;

    // Texts in `lang`, section titles and the accept button in the accent pair.
    DialogoTermini(const std::string& lang, std::string_view accento, std::string_view accento_h, bool richiesto);

    // Accept when required, close otherwise.
    QPushButton* bottone = nullptr;

signals:
    void accettati();
    // A required dialog closed without accepting.
    void rifiutati();

protected:
    void closeEvent(QCloseEvent* evento) override;

private:
    void aggiungi_pulsante(const std::string& lang, std::string_view accento, std::string_view accento_h);

    bool richiesto_;
    bool accettati_ = false;
};

}  // namespace zomirel
