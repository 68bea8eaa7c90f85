# Run at install time (see the top-level CMakeLists.txt): writes the desktop entry with the
# installed command in its Exec= key. The prefix is the one `cmake --install --prefix` was given;
# DESTDIR, when set, is where the files go, not where they will run from.
#
# Expects METERLY_SOURCE_DIR, METERLY_BINDIR and METERLY_DATADIR (relative to the prefix, or
# absolute).

foreach(dir IN ITEMS METERLY_BINDIR METERLY_DATADIR)
  if(NOT IS_ABSOLUTE "${${dir}}")
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
  endif()
endforeach()
set(program "${METERLY_BINDIR}/meterly")

# One Exec= argument as the Desktop Entry specification quotes it: plain when it holds only
# characters that need no quoting, else in double quotes with \ " ` $ escaped by a backslash;
# a literal % is %%. Then the file's own escapes of a string value (\\, \n, \t).
if(program MATCHES "^[-A-Za-z0-9_./+@,:=]+$")
  set(METERLY_EXEC "${program}")
else()
  set(quoted "${program}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  string(REPLACE "\"" "\\\"" quoted "${quoted}")
  string(REPLACE "`" "\\`" quoted "${quoted}")
  string(REPLACE "$" "\\$" quoted "${quoted}")
  string(REPLACE "%" "%%" quoted "${quoted}")
  set(quoted "\"${quoted}\"")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  string(REPLACE "\n" "\\n" quoted "${quoted}")
  string(REPLACE "\t" "\\t" quoted "${quoted}")
  set(METERLY_EXEC "${quoted}")
endif()

set(target "$ENV{DESTDIR}${METERLY_DATADIR}/applications/io.meterly.Meterly.desktop")
configure_file("${METERLY_SOURCE_DIR}/share/applications/io.meterly.Meterly.desktop.in" "${target}" @ONLY)
message(STATUS "Installing: ${target}")
