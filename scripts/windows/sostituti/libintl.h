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
char *gettext(const char *messaggio);
char *dgettext(const char *dominio, const char *messaggio);
char *dcgettext(const char *dominio, const char *messaggio, int categoria);
char *ngettext(const char *singolare, const char *plurale, unsigned long n);
char *dngettext(const char *dominio, const char *singolare, const char *plurale, unsigned long n);
char *dcngettext(const char *dominio, const char *singolare, const char *plurale, unsigned long n, int categoria);
char *textdomain(const char *dominio);
char *bindtextdomain(const char *dominio, const char *cartella);
char *bind_textdomain_codeset(const char *dominio, const char *codifica);
#ifdef __cplusplus
}
#endif
#endif
