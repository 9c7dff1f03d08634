# Read by CPack while it packages (CPACK_PROJECT_CONFIG_FILE): the Windows
# installer. The Explorer integration is NSIS code in files of its own,
# included by path, so that it needs no escaping here.
if(CPACK_GENERATOR STREQUAL "NSIS")
  # The installation lightens the programs itself (windows/librerie.cmake).
  set(CPACK_STRIP_FILES OFF)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  # A 64-bit installer, for a 64-bit program: it runs where the program runs.
  set(CPACK_NSIS_DEFINES "Target amd64-unicode")
  set(CPACK_PACKAGE_INSTALL_DIRECTORY ZoMirel)
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY ZoMirel)
  set(CPACK_NSIS_PACKAGE_NAME ZoMirel)
  set(CPACK_NSIS_DISPLAY_NAME ZoMirel)
  # The Start-menu entry "ZoMirel" for bin\zomirel.exe; the uninstaller removes it.
  set(CPACK_PACKAGE_EXECUTABLES zomirel ZoMirel)
  set(CPACK_NSIS_MUI_ICON "${CMAKE_CURRENT_LIST_DIR}/../../resources/zomirel.ico")
  set(CPACK_NSIS_MUI_UNIICON "${CPACK_NSIS_MUI_ICON}")
  set(CPACK_NSIS_INSTALLED_ICON_NAME "share\\zomirel\\zomirel.ico")
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
  set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "!include \"${CMAKE_CURRENT_LIST_DIR}/registra.nsh\"")
  set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "!include \"${CMAKE_CURRENT_LIST_DIR}/cancella.nsh\"")
endif()
