# Writes the AppStream metainfo file from its template, with one <release> for
# each entry of the Debian changelog, newest first as there, so that the
# releases are written down once. Run at build time as
#   cmake -DAPPSTREAM_ID=... -DTEMPLATE=... -DCHANGELOG=... -DOUTPUT=... -P metainfo.cmake

# CMake's lists are split at semicolons: the changelog's own stand in for
# them while its lines are read, and return in the items' text.
file(READ "${CHANGELOG}" changelog)
string(REPLACE ";" "_SEMICOLON_" changelog "${changelog}")
string(REPLACE "\n" ";" lines "${changelog}")

# Appends the item in `item`, as XML text, to `items`.
macro(add_item)
  if(NOT item STREQUAL "")
    string(REPLACE "&" "&amp;" item "${item}")
    string(REPLACE "<" "&lt;" item "${item}")
    string(REPLACE ">" "&gt;" item "${item}")
    string(REPLACE "_SEMICOLON_" ";" item "${item}")
    string(APPEND items "          <li>${item}</li>\n")
  endif()
endmacro()

set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(releases "")
set(version "")
set(items "")
set(item "")
foreach(line IN LISTS lines)
  if(line MATCHES "^brantivo \\(([^)]+)\\) ")
    set(version "${CMAKE_MATCH_1}")
    set(items "")
  elseif(line MATCHES "^  \\* (.*)$")
    add_item()
    set(item "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^    +(.*)$" AND NOT item STREQUAL "")
    string(APPEND item " ${CMAKE_MATCH_1}")
  elseif(line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    set(day "${CMAKE_MATCH_1}")
    set(year "${CMAKE_MATCH_3}")
    list(FIND months "${CMAKE_MATCH_2}" month)
    if(NOT version OR month LESS 0)
      message(FATAL_ERROR "${CHANGELOG}: cannot read the entry that ends in: ${line}")
    endif()
    math(EXPR month "${month} + 1")
    if(month LESS 10)
      set(month "0${month}")
    endif()
    if(day MATCHES "^[0-9]$")
      set(day "0${day}")
    endif()
    add_item()
    string(APPEND releases
      "    <release version=\"${version}\" date=\"${year}-${month}-${day}\">\n"
      "      <description>\n"
      "        <ul>\n"
      "${items}"
      "        </ul>\n"
      "      </description>\n"
      "    </release>\n")
    set(version "")
    set(item "")
  endif()
endforeach()
if(NOT releases)
  message(FATAL_ERROR "${CHANGELOG}: no entry found")
endif()
string(REGEX REPLACE "\n$" "" RELEASES "${releases}")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
