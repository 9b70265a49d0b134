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
# Written in a folder of its own for each prefix: installs of one build to two prefixes at
# once (the install tests run side by side) would otherwise write and copy the same file.
string(MD5 prefix_key "${CMAKE_INSTALL_PREFIX}")
set(entry "${TROVINE_BINARY_DIR}/install/${prefix_key}/co.ferrow.Trovine.desktop")
configure_file("${TROVINE_SOURCE_DIR}/resources/co.ferrow.Trovine.desktop.in" "${entry}" @ONLY)
file(INSTALL "${entry}"
     DESTINATION "${CMAKE_INSTALL_PREFIX}/${TROVINE_INSTALL_DATADIR}/applications")
