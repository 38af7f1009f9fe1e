# Fails, naming the file, when a source file under one of FOLDERS (';'-separated, under
# SOURCE_DIR) includes a Qt header: the core, the picture level and the app level build for every
# face, and for Windows, without a toolkit.
foreach(folder IN LISTS FOLDERS)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(f IN LISTS files)
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]|qt)")
    if(lines)
      message(SEND_ERROR "${f} includes a Qt header: ${lines}")
    endif()
  endforeach()
endforeach()
