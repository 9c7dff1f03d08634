; What the installer and the uninstaller both name: the program's file type,
; the command Explorer runs with the chosen file or folder as its one
; argument, and the extensions of the signed files.
!ifndef ZOMIREL_COMUNE
!define ZOMIREL_COMUNE
!include LogicLib.nsh

!define ZOMIREL_TIPO "ZoMirel.File"
!define ZOMIREL_CLASSI "Software\Classes"
!define ZOMIREL_COMANDO '"$INSTDIR\bin\zomirel.exe" "%1"'
!define ZOMIREL_ICONA '$INSTDIR\share\zomirel\zomirel.ico'

; Runs the macro named AZIONE once for each extension.
!macro ZoMirelPerOgniEstensione AZIONE
  !insertmacro ${AZIONE} ".p7m"
  !insertmacro ${AZIONE} ".m7m"
  !insertmacro ${AZIONE} ".tsd"
!macroend

; Explorer reads file associations again.
!macro ZoMirelAvvisaExplorer
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
!macroend

!endif
