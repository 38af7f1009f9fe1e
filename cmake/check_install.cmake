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
  list(APPEND expected bin/kestrup${EXE_SUFFIX} bin/Kestrup.hlp
       share/applications/kestrup.desktop share/icons/hicolor/scalable/apps/kestrup.svg)
endif()
foreach(f IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "missing after install: ${f}")
  endif()
endforeach()

# The desktop entry starts the installed program by name and names the installed icon.
if(WITH_GUI)
  file(STRINGS ${PREFIX}/share/applications/kestrup.desktop entry)
  foreach(line "Exec=kestrup" "Icon=kestrup" "Type=Application")
    list(FIND entry "${line}" at)
    if(at LESS 0)
      message(FATAL_ERROR "kestrup.desktop lacks the line ${line}")
    endif()
  endforeach()
endif()
file(REMOVE_RECURSE ${PREFIX})
message(STATUS "installed layout checked: ${expected}")
