/* The messages' translation as GLib calls it, without translations: every
   function gives back the message it was given. */
#ifndef LIBINTL_H
#define LIBINTL_H
#include <locale.h>
/* The category gettext adds where the C library has none. */
#ifndef LC_MESSAGES
#define LC_MESSAGES 1729
#endif
#ifdef __cplusplus
extern "C" {
#endif
/* The result is a format string when the message is one (format_arg),
   as with gettext's own header. */
#define INTL_MESSAGGIO(n) __attribute__((__format_arg__(n)))
char *gettext(const char *messaggio) INTL_MESSAGGIO(1);
char *dgettext(const char *dominio, const char *messaggio) INTL_MESSAGGIO(2);
char *dcgettext(const char *dominio, const char *messaggio, int categoria) INTL_MESSAGGIO(2);
char *ngettext(const char *singolare, const char *plurale, unsigned long n) INTL_MESSAGGIO(1) INTL_MESSAGGIO(2);
char *dngettext(const char *dominio, const char *singolare, const char *plurale, unsigned long n)
    INTL_MESSAGGIO(2) INTL_MESSAGGIO(3);
char *dcngettext(const char *dominio, const char *singolare, const char *plurale, unsigned long n, int categoria)
    INTL_MESSAGGIO(2) INTL_MESSAGGIO(3);
char *textdomain(const char *dominio);
char *bindtextdomain(const char *dominio, const char *cartella);
char *bind_textdomain_codeset(const char *dominio, const char *codifica);
#ifdef __cplusplus
}
#endif
#endif
