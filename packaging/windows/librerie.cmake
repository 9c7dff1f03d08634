# What the Windows programs load at run time, laid out beside them: the
# compiler's run-time, the DLLs of GLib, GMime and Qt, Qt's plugins (the
# platform, the style, the image formats), and the fonts the window
# carries (ui/aspetto/piattaforma_ui_windows.cpp), with their licences.
set(prefisso ${ZOMIREL_WINDOWS_PREFISSO})
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE percorso OUTPUT_STRIP_TRAILING_WHITESPACE)
  install(FILES ${percorso} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

file(GLOB dll_librerie ${prefisso}/bin/*.dll)
install(FILES ${dll_librerie} DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(modulo Core Gui Widgets)
  install(FILES ${prefisso}/qt/bin/Qt6${modulo}.dll DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()
install(FILES ${prefisso}/qt/plugins/platforms/qwindows.dll DESTINATION ${CMAKE_INSTALL_BINDIR}/platforms)
install(FILES ${prefisso}/qt/plugins/styles/qwindowsvistastyle.dll DESTINATION ${CMAKE_INSTALL_BINDIR}/styles)
file(GLOB formati_immagine ${prefisso}/qt/plugins/imageformats/*.dll)
install(FILES ${formati_immagine} DESTINATION ${CMAKE_INSTALL_BINDIR}/imageformats)

install(FILES
  /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
  DESTINATION ${cartella_dati})
install(FILES /usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf DESTINATION ${cartella_dati} RENAME Symbola.ttf)
install(FILES /usr/share/doc/fonts-dejavu-core/copyright DESTINATION ${cartella_dati} RENAME DejaVu-licenza.txt)
install(FILES /usr/share/doc/fonts-symbola/copyright DESTINATION ${cartella_dati} RENAME Symbola-licenza.txt)

# The installed programs and the compiler's run-time keep their symbol
# tables and lose only their debugging information (CPack's own stripping
# would remove both): the "Errore UI" trace then still names the program's
# functions, and the module and offset it gives for each call find the
# file and line in the build's own copy (addr2line). That costs about
# 2 MB of the window's 9.5 MB; the debugging information would cost 64 MB.
set(da_alleggerire zomirel-estrai.exe zomirel-anteprima.exe libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
if(TARGET zomirel)
  list(APPEND da_alleggerire zomirel.exe)
endif()
install(CODE "
  foreach(file ${da_alleggerire})
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --strip-debug
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${file}\" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()")
