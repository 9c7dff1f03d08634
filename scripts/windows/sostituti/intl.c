/*
 * Stands in for gettext without catalogues or state: lookups hand back the caller's own pointer,
 * so nothing is allocated or to be freed.
 */
#include "libintl.h"

/* The cast only matches gettext's signature; the text may be a literal and must not be written to. */
char *gettext(const char *messaggio) { return (char *)messaggio; }
char *dgettext(const char *dominio, const char *messaggio) { (void)dominio; return (char *)messaggio; }
char *dcgettext(const char *dominio, const char *messaggio, int categoria) {
  (void)dominio; (void)categoria; return (char *)messaggio;
}
/* The English rule: 1 takes the singular, 0 and the rest the plural. */
char *ngettext(const char *singolare, const char *plurale, unsigned long n) {
  return (char *)(n == 1 ? singolare : plurale);
}
char *dngettext(const char *dominio, const char *singolare, const char *plurale, unsigned long n) {
  (void)dominio; return ngettext(singolare, plurale, n);
}
char *dcngettext(const char *dominio, const char *singolare, const char *plurale, unsigned long n, int categoria) {
  (void)dominio; (void)categoria; return ngettext(singolare, plurale, n);
}
/* Null asks for the current domain, answered with gettext's default name; a name given is echoed
   but not remembered. */
char *textdomain(const char *dominio) { return (char *)(dominio ? dominio : "messages"); }
char *bindtextdomain(const char *dominio, const char *cartella) { (void)dominio; return (char *)cartella; }
char *bind_textdomain_codeset(const char *dominio, const char *codifica) { (void)dominio; return (char *)codifica; }
