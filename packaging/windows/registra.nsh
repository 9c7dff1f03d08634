; Explorer integration, written by the installer. Keys of other programs are
; never changed: ZoMirel adds its own file type, its name to each
; extension's OpenWithProgids, its "Estrai con ZoMirel" verb under
; SystemFileAssociations and for folders, and becomes an extension's
; default program only where that extension has none.
!include "${__FILEDIR__}/comune.nsh"

!macro ZoMirelRegistraEstensione ESTENSIONE
  WriteRegStr SHCTX "${ZOMIREL_CLASSI}\${ESTENSIONE}\OpenWithProgids" "${ZOMIREL_TIPO}" ""
  ReadRegStr $0 HKCR "${ESTENSIONE}" ""
  ${If} $0 == ""
    WriteRegStr SHCTX "${ZOMIREL_CLASSI}\${ESTENSIONE}" "" "${ZOMIREL_TIPO}"
  ${EndIf}
  WriteRegStr SHCTX "${ZOMIREL_CLASSI}\SystemFileAssociations\${ESTENSIONE}\shell\ZoMirel" "" "Estrai con ZoMirel"
  WriteRegStr SHCTX "${ZOMIREL_CLASSI}\SystemFileAssociations\${ESTENSIONE}\shell\ZoMirel" "Icon" '${ZOMIREL_ICONA}'
  WriteRegStr SHCTX "${ZOMIREL_CLASSI}\SystemFileAssociations\${ESTENSIONE}\shell\ZoMirel\command" "" '${ZOMIREL_COMANDO}'
!macroend

WriteRegStr SHCTX "${ZOMIREL_CLASSI}\${ZOMIREL_TIPO}" "" "File firmato digitalmente"
WriteRegStr SHCTX "${ZOMIREL_CLASSI}\${ZOMIREL_TIPO}\DefaultIcon" "" '${ZOMIREL_ICONA}'
WriteRegStr SHCTX "${ZOMIREL_CLASSI}\${ZOMIREL_TIPO}\shell\open\command" "" '${ZOMIREL_COMANDO}'
!insertmacro ZoMirelPerOgniEstensione ZoMirelRegistraEstensione
WriteRegStr SHCTX "${ZOMIREL_CLASSI}\Directory\shell\ZoMirel" "" "Estrai con ZoMirel"
WriteRegStr SHCTX "${ZOMIREL_CLASSI}\Directory\shell\ZoMirel" "Icon" '${ZOMIREL_ICONA}'
WriteRegStr SHCTX "${ZOMIREL_CLASSI}\Directory\shell\ZoMirel\command" "" '${ZOMIREL_COMANDO}'
!insertmacro ZoMirelAvvisaExplorer
