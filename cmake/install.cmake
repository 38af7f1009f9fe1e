# What `cmake --install` puts in place: both programs, the help document in the data folder
# (where the help viewer looks), a desktop entry with its icon and the shp file type, and the demo
# files.
include(GNUInstallDirs)

install(TARGETS kestrup-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# kestrup-cli's man page (made from its help at build time) and its bash completion.
if(KESTRUP_MAN_PAGE)
  install(FILES ${KESTRUP_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/completion/kestrup-cli
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  set(_kestrup_install_man ON)
else()
  set(_kestrup_install_man OFF)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/samples/demo.shp ${PROJECT_SOURCE_DIR}/samples/dusk.pal
              ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrup)

if(TARGET kestrup)
  # The GUI and its help document are installed by src/gui; the desktop belongs with them.
  install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/kestrup.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/kestrup.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  # The file type the desktop entry declares, for file managers (update-mime-database reads it).
  install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/kestrup-shp.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
endif()

# Installs into a scratch prefix and checks that every file arrives where it belongs.
if(KESTRUP_TESTS)
  if(TARGET kestrup)
    set(_kestrup_install_gui ON)
  else()
    set(_kestrup_install_gui OFF)
  endif()
  add_test(NAME install.layout
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
                   -DPREFIX=${CMAKE_BINARY_DIR}/install-check -DWITH_GUI=${_kestrup_install_gui}
                   -DWITH_MAN=${_kestrup_install_man}
                   -DEXE_SUFFIX=${CMAKE_EXECUTABLE_SUFFIX} -DVERSION=${KESTRUP_VERSION}
                   -P ${CMAKE_CURRENT_LIST_DIR}/check_install.cmake)
  set_tests_properties(install.layout PROPERTIES LABELS install RESOURCE_LOCK install)
endif()
