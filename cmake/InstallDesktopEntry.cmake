# Install-time step (install(CODE) in src/CMakeLists.txt): writes the desktop entry for the
# program at <prefix>/<bindir>/trovine and installs it in <prefix>/<datadir>/applications.
#
# The Exec value follows the Desktop Entry rules: the path is quoted when it holds a reserved
# character, with ", `, $ and \ escaped inside the quotes; then every backslash is doubled for
# the file's own string escapes, and "%" is doubled (a field code otherwise).
set(program "${CMAKE_INSTALL_PREFIX}/${TROVINE_INSTALL_BINDIR}/trovine")
set(TROVINE_DESKTOP_TRY_EXEC "${program}")
set(TROVINE_DESKTOP_EXEC "${program}")
string(REGEX MATCH "[][ \t\n\"'\\\\><~|&;$*?#()`]" reserved "${program}")
if(reserved)
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" TROVINE_DESKTOP_EXEC "${program}")
    set(TROVINE_DESKTOP_EXEC "\"${TROVINE_DESKTOP_EXEC}\"")
endif()
string(REPLACE "\\" "\\\\" TROVINE_DESKTOP_EXEC "${TROVINE_DESKTOP_EXEC}")
string(REPLACE "%" "%%" TROVINE_DESKTOP_EXEC "${TROVINE_DESKTOP_EXEC}")
configure_file("${TROVINE_SOURCE_DIR}/resources/co.ferrow.Trovine.desktop.in"
               "${TROVINE_BINARY_DIR}/install/co.ferrow.Trovine.desktop" @ONLY)
file(INSTALL "${TROVINE_BINARY_DIR}/install/co.ferrow.Trovine.desktop"
     DESTINATION "${CMAKE_INSTALL_PREFIX}/${TROVINE_INSTALL_DATADIR}/applications")
