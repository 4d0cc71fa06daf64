# Writes one format of the extension: HEAD, the PIECES (a list of files separated by ,)
# and TAIL joined into OUTPUT, with the program's VERSION in place of
# @VIDURARA_VERSION@ and the D-Bus interface of the file INTERFACE in place of
# @VIDURARA_INTERFACE_XML@.
file(READ "${HEAD}" head)
set(core "")
string(REPLACE "," ";" pieces "${PIECES}")
foreach(piece IN LISTS pieces)
  file(READ "${piece}" text)
  string(APPEND core "\n${text}")
endforeach()
file(READ "${TAIL}" tail)
file(READ "${INTERFACE}" interface)
string(REPLACE "@VIDURARA_VERSION@" "${VERSION}" core "${core}")
string(REPLACE "@VIDURARA_INTERFACE_XML@" "${interface}" core "${core}")
file(WRITE "${OUTPUT}.tmp" "${head}${core}${tail}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
