# A path as one argument of a desktop entry's Exec line, as the launchers
# split it: as it stands where it holds no character the line reserves, else
# in double quotes with " ` $ and \ escaped by a backslash; then every
# backslash doubled, since the entry's string values escape it first, and
# every % doubled, which Exec would read as a field code. So that
# `make install PREFIX="$HOME/my apps"` gives an entry that runs that prefix's
# programs. (A path with a newline cannot be one argument there.)
function(desktop_exec_argument variable path)
  if(path MATCHES "[ \t\"'\\\\<>~|&;$*?#()`]")
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" path "${path}")
    set(path "\"${path}\"")
  endif()
  string(REPLACE "\\" "\\\\" path "${path}")
  string(REPLACE "%" "%%" path "${path}")
  set(${variable} "${path}" PARENT_SCOPE)
endfunction()
