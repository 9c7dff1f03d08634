; Explorer integration, taken away by the uninstaller: ZoMirel's own keys,
; its name in each extension's OpenWithProgids, and an extension's default
; program only while that is still ZoMirel. Keys left empty go too.
!include "${__FILEDIR__}/comune.nsh"

!macro ZoMirelCancellaEstensione ESTENSIONE
  DeleteRegValue SHCTX "${ZOMIREL_CLASSI}\${ESTENSIONE}\OpenWithProgids" "${ZOMIREL_TIPO}"
  DeleteRegKey /ifempty SHCTX "${ZOMIREL_CLASSI}\${ESTENSIONE}\OpenWithProgids"
  ReadRegStr $0 SHCTX "${ZOMIREL_CLASSI}\${ESTENSIONE}" ""
  ${If} $0 == "${ZOMIREL_TIPO}"
    DeleteRegValue SHCTX "${ZOMIREL_CLASSI}\${ESTENSIONE}" ""
  ${EndIf}
  DeleteRegKey /ifempty SHCTX "${ZOMIREL_CLASSI}\${ESTENSIONE}"
  DeleteRegKey SHCTX "${ZOMIREL_CLASSI}\SystemFileAssociations\${ESTENSIONE}\shell\ZoMirel"
  DeleteRegKey /ifempty SHCTX "${ZOMIREL_CLASSI}\SystemFileAssociations\${ESTENSIONE}\shell"
  DeleteRegKey /ifempty SHCTX "${ZOMIREL_CLASSI}\SystemFileAssociations\${ESTENSIONE}"
!macroend

!insertmacro ZoMirelPerOgniEstensione ZoMirelCancellaEstensione
DeleteRegKey SHCTX "${ZOMIREL_CLASSI}\Directory\shell\ZoMirel"
DeleteRegKey SHCTX "${ZOMIREL_CLASSI}\${ZOMIREL_TIPO}"
!insertmacro ZoMirelAvvisaExplorer
