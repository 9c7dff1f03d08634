#pragma once
// The settings dialog: where extracted files go and what happens at the
// end of a run. Every change is stored in the preferences record and saved
// at once; the dialog has nothing to confirm.
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "services/preferenze.h"
#include "ui/dialoghi/dialogo.h"

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace zomirel {

class Interruttore;

class DialogoImpostazioni : public Dialogo {
    Q_OBJECT
public:
    static constexpr int LARGHEZZA = 430;
    // 560 for the rows of the first version, and 24 for each switch row
    // added since: the integrity check, mail messages, detached signatures,
    // invoice attachments, the invoice ledger (and a little room).
    static constexpr int ALTEZZA = 698;

    // The folder chosen in a picker over the dialog with the given title;
    // empty when cancelled.
    using SceltaCartella = std::function<QString(QWidget* padre, const QString& titolo)>;

    // Edits `prefs`, which must outlive the dialog; texts in `lang`, marks
    // and headings in the accent pair.
    DialogoImpostazioni(Preferenze& prefs, const std::string& lang, std::string_view accento,
                        std::string_view accento_h, SceltaCartella scegli_cartella);

    // The radio button of an `out_mode` value, the switch of a key.
    std::map<std::string, QRadioButton*> radio;
    std::map<std::string, Interruttore*> interruttori;
    QLabel* lbl_dir = nullptr;
    QPushButton* btn_scegli = nullptr;
    QPushButton* btn_chiudi = nullptr;

private:
    void _sezione(const std::string& chiave_testo);
    void _switch(const std::string& chiave, const std::string& chiave_testo);
    void _radio(const std::string& valore, const std::string& chiave_testo);
    QWidget* _riga_cartella();
    void _mostra_dir();
    void _salva_out(const std::string& valore);
    void _scegli_dir();
    const std::string& L(const std::string& chiave) const;

    Preferenze& prefs_;
    std::string lang_;
    std::string_view accento_;
    SceltaCartella scegli_cartella_;
    QVBoxLayout* colonna_ = nullptr;
    QButtonGroup* gruppo_ = nullptr;
};

}  // namespace zomirel
