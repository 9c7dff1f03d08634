; Explorer integration, taken away by the uninstaller: ZoMirel's own keys,
; its name in each extension's OpenWithProgids, and an extension's default
; program only while that is still ZoMirel. A shared key it leaves empty
; goes too, but only when nothing at all is left in it: DeleteRegKey
; /ifempty looks at subkeys alone and would take with it the values other
; programs keep there (their own OpenWithProgids, a PerceivedType).
!include "${__FILEDIR__}/comune.nsh"

; The root key SHCTX stands for, as SHDeleteEmptyKeyW takes it.
${If} ${ShellVarContextAll}
  StrCpy $R9 0x80000002
${Else}
  StrCpy $R9 0x80000001
${EndIf}

!macro ZoMirelCancellaSeVuota CHIAVE
  System::Call 'shlwapi::SHDeleteEmptyKeyW(p R9, w "${ZOMIREL_CLASSI}\${CHIAVE}") i'
!macroend

!macro ZoMirelCancellaEstensione ESTENSIONE
  DeleteRegValue SHCTX "${ZOMIREL_CLASSI}\${ESTENSIONE}\OpenWithProgids" "${ZOMIREL_TIPO}"
  ReadRegStr $0 SHCTX "${ZOMIREL_CLASSI}\${ESTENSIONE}" ""
  ${If} $0 == "${ZOMIREL_TIPO}"
    DeleteRegValue SHCTX "${ZOMIREL_CLASSI}\${ESTENSIONE}" ""
  ${EndIf}
  DeleteRegKey SHCTX "${ZOMIREL_CLASSI}\SystemFileAssociations\${ESTENSIONE}\shell\ZoMirel"
  !insertmacro ZoMirelCancellaSeVuota "${ESTENSIONE}\OpenWithProgids"
  !insertmacro ZoMirelCancellaSeVuota "${ESTENSIONE}"
  !insertmacro ZoMirelCancellaSeVuota "SystemFileAssociations\${ESTENSIONE}\shell"
  !insertmacro ZoMirelCancellaSeVuota "SystemFileAssociations\${ESTENSIONE}"
!macroend

!insertmacro ZoMirelPerOgniEstensione ZoMirelCancellaEstensione
DeleteRegKey SHCTX "${ZOMIREL_CLASSI}\Directory\shell\ZoMirel"
DeleteRegKey SHCTX "${ZOMIREL_CLASSI}\${ZOMIREL_TIPO}"
!insertmacro ZoMirelAvvisaExplorer
