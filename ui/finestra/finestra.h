#pragma once
// ZoMirelApp: the main window. It holds the state that the interface's
// capabilities share (selection, held result, processing flag, language,
// accent) and leads from one view to the next: the drop zone, the progress
// view and the result view, each a class of its own; its widgets are its
// own business. Everything here runs on the UI thread; background threads
// reach the window only through its mailbox.
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "engine/classifica.h"
#include "engine/estrazione.h"
#include "services/aggiornamenti.h"
#include "services/preferenze.h"
#include "ui/aspetto/disegni.h"
#include "ui/contenuti/lingua.h"
#include "ui/contenuti/novita.h"
#include "ui/finestra/corsa.h"
#include "ui/finestra/risultato_tenuto.h"
#include "ui/finestra/scrivania.h"
#include "ui/finestra/selettori.h"

class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;

namespace zomirel {

class DialogoRecenti;
class DialogoTermini;
class EtichettaAvvolta;
class EtichettaCliccabile;
class Posta;
class SelettoreSegmentato;
class VistaAvanzamento;
class VistaRisultato;
class ZonaTrascinamento;

// The window is never lower than this, nor than its widgets need.
inline constexpr int ALTEZZA_MINIMA_FINESTRA = 700;

// Whether this build of the toolkit can deliver file drops at all.
bool trascinamento_disponibile();

// Ends the event loop, and with it the program.
void termina_programma();

// What the window takes from the outside world.
struct OpzioniFinestra {
    // File drops; false shows the hint to use the buttons instead.
    bool dnd = trascinamento_disponibile();
    // Where the start-up update check asks.
    OpzioniControllo aggiornamenti;
    Selettori selettori = selettori_di_sistema();
    Scrivania scrivania = scrivania_di_sistema();
    // The window scaling factor; 0 reads the window's own.
    double fattore_scala = 0;
    // The terms of use, or the what's-new check, 300 ms after start; off,
    // the window starts with neither.
    bool termini_e_novita = true;
    // What refusing the required terms does.
    std::function<void()> termina = termina_programma;
};

// A selection as an analysis carries it: the mode ("dir" or "files") with
// the folder or with a copy of the file list.
struct Selezione {
    std::optional<std::string> mode;
    std::optional<std::filesystem::path> dir;
    std::vector<std::filesystem::path> files;

    bool operator==(const Selezione&) const = default;
};

// "a · b · c" counts line of an analysis in `lang`, or the "nothing
// recognised" text when the selection holds no file.
std::string testo_analisi(const std::string& lang, const ConteggioTipi& conteggio);

// Where a dialog of w x h goes over a window whose frame starts at
// `origine` and whose size is `finestra`: centred, never off the top or the
// left edge of the screen.
QPoint posizione_dialogo(QPoint origine, QSize finestra, int w, int h);

class ZoMirelApp : public QWidget {
    Q_OBJECT
public:
    // Builds the window from the saved preferences, shows it, starts the
    // update check and schedules the terms or what's-new step.
    explicit ZoMirelApp(OpzioniFinestra opzioni = {});
    ~ZoMirelApp() override;

    // The text of `chiave` in the current language.
    const std::string& L(const std::string& chiave) const;

    // --- language, accent, status card, dialogs (finestra.cpp) ---
    // The language selector's command, with "IT" or "EN".
    void _on_lang(const QString& valore);
    // Every text-bearing widget gets its text in the current language.
    void _lang_apply();
    // The palette buttons' command.
    void _set_accent(int indice);
    // Hides the idle label, the progress view and the result view.
    void _clear_status();
    // Sizes and places a dialog over the window and makes it its transient.
    void _center_dialog(QWidget* dialogo, int w, int h);
    // Shows the update badge for `versione` (nothing when absent or empty);
    // the badge opens `indirizzo`, or the web site when that is empty.
    void _show_update(std::optional<std::string> versione, std::optional<std::string> indirizzo);

    // --- selection (selezione.cpp) ---
    void _browse_file();
    void _browse_cartella();
    void _set_dir(const std::filesystem::path& cartella);
    // `percorsi` must not be empty.
    void _set_files(const std::vector<std::filesystem::path>& percorsi);
    void _reset_status_idle();
    void _pulisci();
    // The clear button's state: usable while there is something to clear.
    void _aggiorna_pulisci();
    std::string _testo_analisi(const ConteggioTipi& conteggio) const;
    // Counts the current selection again, to show it in a new language.
    void _aggiorna_preview();
    // The answer of an analysis: shown only while `selezione` is still the
    // current selection.
    void _mostra_analisi(const Selezione& selezione, const ConteggioTipi& conteggio);

    // --- drags and drops (drop_zone.cpp) ---
    void _on_drag_enter(QDragEnterEvent* evento);
    void _on_drag_leave();
    void _on_drop(QDropEvent* evento);
    // Redraws the zone's background 60 ms after the last size change.
    void _on_dz_resize();
    // Redraws the zone's background, storing `evidenziato` first when given.
    void _aggiorna_dz(std::optional<bool> evidenziato = std::nullopt);

    // --- accessibility and keyboard (accessibilita.cpp) ---
    // Spoken names and descriptions in the current language.
    void _aggiorna_accessibilita();
    // The tab order from top to bottom and Enter as the start key; once, after the layout.
    void _prepara_tastiera();

    // --- launch with a path (precarica.cpp) ---
    // Takes the first argument after the program's name that does not begin
    // with "-" and selects it 700 ms later; `argomenti` as the process got them.
    void _precarica_da_argomenti(const QStringList& argomenti);
    // The file or folder `percorso` becomes the selection; nothing happens
    // when it is neither.
    void _precarica(const std::filesystem::path& percorso);

    // --- hooks of the run, the dialogs and the recent folders ---
    void _show_eula(bool required);
    void _mostra_novita_se_serve();
    void _aggiungi_recente(const std::filesystem::path& cartella);
    void _aggiorna_recenti_ui();
    void _show_result(const RisultatoEstrazione& risultato);
    void _go();
    void _annulla();
    void _apri_recenti();
    void _open_settings();

    // --- recent folders and dialogs (finestra_dialoghi.cpp) ---
    void _popola_recenti_dlg();
    // Selects the folder again, or forgets it when it is gone.
    void _scegli_recente(const std::string& percorso);
    void _rimuovi_recente(const std::string& percorso, bool aggiorna = true);
    void _pulisci_recenti();
    void _show_changelog(const std::vector<VoceNovita>& voci);
    // --- extraction run (corsa.cpp) ---
    // Locks (true) or unlocks the selection controls.
    void _blocca_controlli(bool blocca);
    // The progress view, reset.
    void _show_progress();
    // The worker thread's body: the batch, its log lines, the finishing
    // actions and the posts of its outcome. Runs off the UI thread.
    void _work(const ParametriCorsa& parametri);
    // The end step of a run.
    void _fine_elaborazione();

    // --- result view (vista_risultato.cpp) ---
    void _popola_docs(const RisultatoEstrazione& risultato);
    // Writes the invoice ledger of a run, on the worker thread; its path,
    // or none when it failed (logged).
    std::vector<std::filesystem::path> _scrivi_registro(const RisultatoEstrazione& risultato);
    // The result view with "⚠  {messaggio}" alone.
    void _show_error(const std::string& messaggio);
    // Writes and opens the PDF report, or the text report when that fails.
    void _apri_report_pdf(const RisultatoEstrazione& risultato);
    // The invoice's preview in the browser, or the XML itself on failure,
    // rendered on a thread of its own; `fine` runs on the UI thread after it.
    void _anteprima_fattura(const std::filesystem::path& xml_path, std::function<void()> fine);

    // --- state (the rest is private) ---
    const bool _prefs_esisteva;
    Preferenze _prefs;
    LinguaCorrente _lang;
    int _accent_idx = 0;
    std::string_view _accent, _accent_h;
    std::optional<std::string> _mode;
    std::optional<std::filesystem::path> _sel_dir;
    std::vector<std::filesystem::path> _sel_files;
    RisultatoTenuto _result;
    // The ledgers the held result's run wrote, listed with its documents.
    std::vector<std::filesystem::path> _registri;
    bool _elaborando = false;
    ImmagineToolkit _logo_ctk_img;
    std::string _update_url;

protected:
    // After each change of the widgets' sizes, the window's minimum height
    // follows what they need (layout.cpp).
    bool event(QEvent* evento) override;
    bool eventFilter(QObject* oggetto, QEvent* evento) override;
    // During a run: cancels it and closes once the file in progress is done.
    void closeEvent(QCloseEvent* evento) override;

private:
    // --- state that only the window reads ---
    const bool _DND;
    std::shared_ptr<std::atomic<bool>> _cancel_event;
    std::optional<ImmagineToolkit> _logo_img;
    QPointer<DialogoRecenti> _rec_dlg;
    QPointer<DialogoTermini> _eula_dlg;

    // --- widgets, each named after its member (objectName) but seg_lang ---
    // The palette buttons by index.
    std::map<int, QPushButton*> _color_btns;
    SelettoreSegmentato* seg_lang = nullptr;
    QPushButton* btn_set = nullptr;
    EtichettaCliccabile* lbl_brand = nullptr;
    EtichettaCliccabile* lbl_terms = nullptr;
    EtichettaCliccabile* lbl_sugg = nullptr;
    QFrame* status_card = nullptr;
    VistaAvanzamento* pf = nullptr;
    QWidget* rf = nullptr;
    QLabel* lbl_res = nullptr;
    QWidget* btn_row = nullptr;
    QScrollArea* docs_list = nullptr;
    QLabel* lbl_idle = nullptr;
    QLabel* lbl_logo = nullptr;
    QLabel* lbl_sub = nullptr;
    QPushButton* btn_update = nullptr;
    QLabel* lbl_step = nullptr;
    ZonaTrascinamento* dz = nullptr;
    EtichettaAvvolta* lbl_path = nullptr;
    QLabel* lbl_preview = nullptr;
    QPushButton* btn_file = nullptr;
    QPushButton* btn_dir = nullptr;
    QPushButton* btn_clear = nullptr;
    QPushButton* btn_rec = nullptr;
    QPushButton* btn_go = nullptr;
    QFrame* sel_card = nullptr;

    // --- layout (layout.cpp) ---
    void _build();
    QWidget* _build_footer();
    QFrame* _build_status_card();
    QWidget* _build_main();
    QWidget* _build_header();
    QFrame* _build_sel_card();
    QFrame* _build_drop_zone();
    void _registra_drop();

    // The accent's colours on every widget that wears them.
    void _colora_accento();
    double _fattore_scala() const;

    // The selection as an analysis carries it.
    Selezione _selezione_corrente() const;
    void _abilita_go();
    void _analisi_async(Selezione selezione);
    void _avvia_controllo_update();
    // Places, fixes the size of and shows a dialog; a modal one takes the input.
    void _apri_dialogo(QWidget* dialogo, int w, int h, bool modale);
    void _salva_recenti(const std::vector<std::string>& lista);

    // The output folder of a run from `out_mode`: "" for the engine's
    // default, nothing when the user cancelled the picker.
    std::optional<std::string> _cartella_uscita();
    // ZoMirel_pec.csv of a batch that extracted mail messages, its path or
    // failure logged (worker thread).
    void _scrivi_registro_pec(const RisultatoEstrazione& risultato);
    // The finishing actions of a batch that was not cancelled (worker thread).
    void _azioni_finali(const RisultatoEstrazione& risultato);
    // Cancels a run still under way and waits for its thread to return.
    void _attendi_corsa();
    // The result view over lbl_res, btn_row and docs_list, made when first shown.
    VistaRisultato& _vista_risultato();

    OpzioniFinestra _opzioni;
    std::shared_ptr<Posta> _posta;
    // The worker thread of the current or last run.
    FineCorsa _corsa;
    // The window closes when the cancelled run has ended.
    bool _chiudi_a_fine = false;
    std::unique_ptr<VistaRisultato> _vista;
};

}  // namespace zomirel
