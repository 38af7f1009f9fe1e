# Run by the install.layout test: installs BUILD_DIR into PREFIX and checks the files.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected bin/kestrup-cli${EXE_SUFFIX} share/kestrup/demo.shp share/kestrup/dusk.pal
    share/kestrup/README.md)
if(WITH_GUI)
  list(APPEND expected bin/kestrup${EXE_SUFFIX} share/kestrup/Kestrup.hlp
       share/applications/kestrup.desktop share/icons/hicolor/scalable/apps/kestrup.svg
       share/mime/packages/kestrup-shp.xml)
endif()
foreach(f IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "missing after install: ${f}")
  endif()
endforeach()

# The desktop entry is valid, starts the installed program by name with the chosen file, names
# the installed icon and declares the shp type, which the installed file type defines.
if(WITH_GUI)
  set(mime_type application/x-panzer-general-shp)
  file(STRINGS ${PREFIX}/share/applications/kestrup.desktop entry)
  foreach(line "Exec=kestrup %f" "Icon=kestrup" "Type=Application" "MimeType=${mime_type};")
    list(FIND entry "${line}" at)
    if(at LESS 0)
      message(FATAL_ERROR "kestrup.desktop lacks the line ${line}")
    endif()
  endforeach()
  foreach(tool desktop-file-validate update-mime-database)
    find_program(${tool}_path ${tool})
    if(NOT ${tool}_path)
      message(FATAL_ERROR "${tool} is missing (scripts/install-deps installs it)")
    endif()
  endforeach()
  execute_process(COMMAND ${desktop-file-validate_path} ${PREFIX}/share/applications/kestrup.desktop
                  RESULT_VARIABLE result OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT result EQUAL 0 OR NOT said STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate: ${said}")
  endif()
  # Builds the type database inside the scratch prefix, as a desktop does in its own.
  execute_process(COMMAND ${update-mime-database_path} ${PREFIX}/share/mime
                  RESULT_VARIABLE result OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "update-mime-database: ${said}")
  endif()
  file(READ ${PREFIX}/share/mime/globs2 globs)
  if(NOT globs MATCHES ":${mime_type}:\\*\\.shp")
    message(FATAL_ERROR "the installed file type gives *.shp no ${mime_type}: ${globs}")
  endif()
endif()
file(REMOVE_RECURSE ${PREFIX})
message(STATUS "installed layout checked: ${expected}")
