#pragma once
// What the window does its own way on each system.
#include <QString>

namespace zomirel {

// The face of the wordmark's first line: a bold sans-serif, the system's
// or the one the program carries.
QString percorso_font_primo();

// Makes the faces the program carries in its resource folder known to the
// toolkit, where the system may lack them: the symbols of the result line.
void carica_font_del_programma();

// The file dialog's pattern that shows every file.
QString modello_ogni_file();

}  // namespace zomirel
