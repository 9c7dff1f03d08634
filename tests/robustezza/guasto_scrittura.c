// Loaded with LD_PRELOAD into a program under test, makes the writes to the
// regular files below one folder fail the way a full or failing disk does,
// or makes those files fail or cut them short while the program reads them.
// Set by the environment:
//   ZOMIREL_GUASTO_CARTELLA  absolute, canonical folder whose files are hit
//   ZOMIREL_GUASTO_MODO      "scrittura": each file takes ZOMIREL_GUASTO_BYTE
//                            bytes through write or copy_file_range, the call
//                            that crosses the limit is cut short there and
//                            the next one fails;
//                            "sosta": the same, but the call that crosses
//                            the limit stops there and never returns, a
//                            program caught in the middle of a write;
//                            "copia": copy_file_range fails at once;
//                            "chiusura": close releases the file, then fails;
//                            "lettura": pread fails past the first
//                            ZOMIREL_GUASTO_BYTE bytes of each file;
//                            "taglio": mapping a file cuts it to
//                            ZOMIREL_GUASTO_BYTE bytes
//   ZOMIREL_GUASTO_ERRNO     the error of the failing calls (default EIO)
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

enum modo { NESSUNO, SCRITTURA, SOSTA, COPIA, CHIUSURA, LETTURA, TAGLIO };

#define MASSIMO_FD 65536

static enum modo modo_guasto = NESSUNO;
static char cartella[PATH_MAX];
static size_t lunghezza_cartella;
static long long limite_byte;
static int errore_guasto = EIO;
static long long scritti[MASSIMO_FD];  // bytes taken by each open file

static ssize_t (*vero_write)(int, const void*, size_t);
static ssize_t (*vero_pread)(int, void*, size_t, off_t);
static ssize_t (*vero_copy_file_range)(int, off64_t*, int, off64_t*, size_t, unsigned int);
static int (*vero_close)(int);

__attribute__((constructor)) static void configura(void) {
    // POSIX's way of turning dlsym's object pointer into a function pointer.
    *(void**)&vero_write = dlsym(RTLD_NEXT, "write");
    *(void**)&vero_pread = dlsym(RTLD_NEXT, "pread");
    *(void**)&vero_copy_file_range = dlsym(RTLD_NEXT, "copy_file_range");
    *(void**)&vero_close = dlsym(RTLD_NEXT, "close");
    const char* c = getenv("ZOMIREL_GUASTO_CARTELLA");
    const char* m = getenv("ZOMIREL_GUASTO_MODO");
    if (c == NULL || m == NULL || strlen(c) + 2 > sizeof cartella) return;
    snprintf(cartella, sizeof cartella, "%s/", c);
    lunghezza_cartella = strlen(cartella);
    if (strcmp(m, "scrittura") == 0) modo_guasto = SCRITTURA;
    if (strcmp(m, "sosta") == 0) modo_guasto = SOSTA;
    if (strcmp(m, "copia") == 0) modo_guasto = COPIA;
    if (strcmp(m, "chiusura") == 0) modo_guasto = CHIUSURA;
    if (strcmp(m, "lettura") == 0) modo_guasto = LETTURA;
    if (strcmp(m, "taglio") == 0) modo_guasto = TAGLIO;
    const char* b = getenv("ZOMIREL_GUASTO_BYTE");
    const char* e = getenv("ZOMIREL_GUASTO_ERRNO");
    limite_byte = b != NULL ? atoll(b) : 0;
    if (e != NULL) errore_guasto = atoi(e);
}

// Whether `fd` is a regular file below the folder (the files under test,
// not the program's standard streams or its other files); its path then
// goes to `destinazione`.
static int colpito_in(int fd, char destinazione[PATH_MAX]) {
    if (modo_guasto == NESSUNO || fd < 0 || fd >= MASSIMO_FD) return 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    char collegamento[64];
    snprintf(collegamento, sizeof collegamento, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(collegamento, destinazione, PATH_MAX - 1);
    if (n <= 0) return 0;
    destinazione[n] = '\0';
    return strncmp(destinazione, cartella, lunghezza_cartella) == 0;
}

static int colpito(int fd) {
    char destinazione[PATH_MAX];
    return colpito_in(fd, destinazione);
}

// How much of `quanti` bytes the file may still take; -1 (errno set) when none.
static ssize_t concessi(int fd, size_t quanti) {
    const long long resto = limite_byte - scritti[fd];
    while (resto <= 0 && modo_guasto == SOSTA) pause();
    if (resto <= 0) {
        errno = errore_guasto;
        return -1;
    }
    return (ssize_t)((long long)quanti < resto ? (long long)quanti : resto);
}

ssize_t write(int fd, const void* dati, size_t quanti) {
    const int limitata = modo_guasto == SCRITTURA || modo_guasto == SOSTA;
    if (!limitata || quanti == 0 || !colpito(fd)) return vero_write(fd, dati, quanti);
    const ssize_t ammessi = concessi(fd, quanti);
    if (ammessi < 0) return -1;
    const ssize_t n = vero_write(fd, dati, (size_t)ammessi);
    if (n > 0) scritti[fd] += n;
    return n;
}

ssize_t pread(int fd, void* dati, size_t quanti, off_t posizione) {
    if (modo_guasto != LETTURA || quanti == 0 || !colpito(fd)) return vero_pread(fd, dati, quanti, posizione);
    if (posizione >= limite_byte) {
        errno = errore_guasto;
        return -1;
    }
    const long long resto = limite_byte - posizione;
    return vero_pread(fd, dati, (long long)quanti < resto ? quanti : (size_t)resto, posizione);
}

ssize_t copy_file_range(int da, off64_t* pos_da, int a, off64_t* pos_a, size_t quanti, unsigned int flag) {
    if ((modo_guasto != SCRITTURA && modo_guasto != SOSTA && modo_guasto != COPIA) || quanti == 0 || !colpito(a)) {
        return vero_copy_file_range(da, pos_da, a, pos_a, quanti, flag);
    }
    if (modo_guasto == COPIA) {
        errno = errore_guasto;
        return -1;
    }
    const ssize_t ammessi = concessi(a, quanti);
    if (ammessi < 0) return -1;
    const ssize_t n = vero_copy_file_range(da, pos_da, a, pos_a, (size_t)ammessi, flag);
    if (n > 0) scritti[a] += n;
    return n;
}

int close(int fd) {
    const int fallisce = modo_guasto == CHIUSURA && colpito(fd);
    if (fd >= 0 && fd < MASSIMO_FD) scritti[fd] = 0;
    const int esito = vero_close(fd);
    if (esito != 0 || !fallisce) return esito;
    errno = errore_guasto;
    return -1;
}

// The system call itself: a sanitizer's runtime maps memory before this
// library's constructor has run.
void* mmap(void* indirizzo, size_t lunghezza, int protezione, int flag, int fd, off_t posizione) {
    void* esito = (void*)syscall(SYS_mmap, indirizzo, lunghezza, protezione, flag, fd, posizione);
    char percorso[PATH_MAX];
    if (modo_guasto == TAGLIO && esito != MAP_FAILED && colpito_in(fd, percorso)) truncate(percorso, limite_byte);
    return esito;
}
