# Run by `cmake --install`: writes share/applications/orvexa.desktop with Exec naming the program
# in the prefix being installed to.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(program "${prefix}/lib/orvexa/orvexa")
if(program MATCHES "[\"`$\\\\]")
    message(FATAL_ERROR "The install prefix ${prefix} holds a character a desktop entry's Exec "
                        "cannot name plainly (\", `, $ or \\).")
endif()
string(REPLACE "%" "%%" ORVEXA_DESKTOP_EXEC "${program}")
if(ORVEXA_DESKTOP_EXEC MATCHES "[ \t]")
    set(ORVEXA_DESKTOP_EXEC "\"${ORVEXA_DESKTOP_EXEC}\"")
endif()
set(entry "$ENV{DESTDIR}${prefix}/share/applications/orvexa.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${ORVEXA_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
